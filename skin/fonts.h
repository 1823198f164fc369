// Font names the windows were designed with, mapped onto fonts this system has.
#pragma once

namespace skin {

// Lets "宋体" and the other CJK face names of the designs resolve to an installed CJK font
// (WenQuanYi Zen Hei first). Safe to call any number of times; needs a QGuiApplication.
void installFontSubstitutes();

}  // namespace skin
