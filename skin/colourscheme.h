// The two colour schemes of the skinned title bar: 0 light, 1 dark.
#pragma once

#include <QColor>
#include <array>

namespace skin {

using Shades = std::array<QColor, 7>;  // top to bottom

struct ColourScheme {
  QColor text, titleTop, titleBottom, frameLight, frameMid, frameOuter;
  QColor buttonBorder, buttonInner, buttonFace, buttonHover, buttonPressed;
  Shades buttonFaceShades, buttonHoverShades, buttonPressedShades;
  QColor closeBorder, closeInner, closeFace, closeHover, closePressed;
  Shades closeFaceShades, closeHoverShades, closePressedShades;
};

// Loads the scheme of style 0 or 1; any other style leaves every slot as it was (false).
bool loadColourScheme(int style, ColourScheme& scheme);

// Fixed glyph colours.
namespace glyph {
inline const QColor kOutline(83, 86, 102);
inline const QColor kOuterBox(145, 170, 196);   // style 0 only
inline const QColor kShadow(124, 138, 158);     // style 0 only
inline const QColor kCloseCorner(160, 166, 188);  // style 0 only
inline const QColor kFill0(255, 255, 255), kFill1(233, 233, 233), kFill2(226, 226, 226),
    kFill3(220, 220, 220), kFill4(215, 215, 215);
inline const QColor kCornerKey(255, 0, 255);
}  // namespace glyph

}  // namespace skin
