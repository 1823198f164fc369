/*
 * Turns a preset number into a full set of appearance values and works out an item's size from its
 * text length, both as plain calculations on the data passed in.
 */
#include "menumodel.h"

#include <cmath>

namespace controls {

namespace sys = skin::sys;
using skin::rgb;

void ApplyMenuPreset(MenuAppearance& a, std::int32_t style, const QImage& ownerPicture) {
  a.style = style;
  // Another number is still recorded in style but leaves the rest of the appearance as it was; the
  // check also guards the table index below.
  if (style < 0 || style > 4) return;
  struct Preset {
    std::int32_t barStyle;
    Colour barStart, barEnd;
    std::int32_t scope;
    Colour textEnabled, textDisabled, textSelect;
    std::int32_t iconStyle, edgeStyle;
    Colour edgeColor;
    std::int32_t fillStyle;
    Colour fillStart, fillEnd, back;
    std::int32_t sepStyle;
    Colour sepColor;
  };
  // Indexed by style, with values in the order of Preset's fields. Many neighbours share a type,
  // so a swapped pair would compile unnoticed.
  static const Preset kPresets[5] = {
      {0, sys::Menu, sys::Menu, 2, sys::MenuText, sys::GrayText, sys::HighlightText, 0, kPsSolid,
       sys::Highlight, 1, sys::Highlight, sys::Highlight, sys::Menu, kPsInsideFrame, sys::GrayText},
      {3, rgb(80, 80, 80), rgb(80, 80, 80), 2, sys::MenuText, sys::GrayText, sys::MenuText, 3,
       kPsSolid, rgb(49, 106, 197), 1, rgb(180, 195, 210), rgb(180, 195, 210), sys::Menu, kPsSolid,
       rgb(192, 192, 192)},
      {3, rgb(0, 0, 0), rgb(255, 255, 255), 2, sys::MenuText, sys::GrayText, sys::HighlightText, 0,
       kPsNull, sys::Highlight, 2, rgb(0, 0, 0), rgb(255, 255, 255), sys::Menu, kPsInsideFrame,
       sys::GrayText},
      {0, sys::Menu, sys::Menu, 1, sys::MenuText, sys::GrayText, rgb(0, 0, 255), 2, kPsInsideFrame,
       sys::Highlight, 0, sys::Highlight, sys::Highlight, sys::Menu, kPsInsideFrame, sys::GrayText},
      {4, sys::Menu, sys::Menu, 2, rgb(0, 0, 255), rgb(49, 106, 197), rgb(255, 0, 0), 0, kPsDot,
       rgb(0, 0, 0), 3, rgb(255, 255, 0), rgb(0, 255, 0), rgb(230, 230, 255), kPsDashDotDot,
       rgb(255, 0, 255)},
  };
  const Preset& p = kPresets[style];
  a.leftBarWidth = 20;
  a.leftBarStyle = p.barStyle;
  // The other presets drop a picture that preset 4 may have left.
  a.leftBarImage = style == 4 ? ownerPicture : QImage();
  a.leftBarStartColor = p.barStart;
  a.leftBarEndColor = p.barEnd;
  a.itemSelectScope = p.scope;
  a.itemTextEnabledColor = p.textEnabled;
  a.itemTextDisabledColor = p.textDisabled;
  a.itemTextSelectColor = p.textSelect;
  a.itemIconStyle = p.iconStyle;
  a.itemSelectEdgeStyle = p.edgeStyle;
  a.itemSelectEdgeColor = p.edgeColor;
  a.itemSelectFillStyle = p.fillStyle;
  a.itemSelectFillStartColor = p.fillStart;
  a.itemSelectFillEndColor = p.fillEnd;
  a.backColor = p.back;
  a.separatorStyle = p.sepStyle;
  a.separatorColor = p.sepColor;
}

// A byte is taken as menuBarHeight / 2.5 pixels wide. Eight bytes at height 19 with a 20-pixel bar
// give 8 * 7.6 + 20 = 80.8, so 81. The bar width counts even in presets that draw no bar.
MenuItemSize MeasureMenuItem(std::size_t textBytes, bool separator, int menuBarHeight,
                             int leftBarWidth) {
  // Nearest whole number, halves to the even neighbour (the default rounding mode of rint).
  const double w = static_cast<double>(textBytes) * (menuBarHeight / 2.5) + leftBarWidth;
  return {static_cast<int>(std::rint(w)), separator ? 6 : menuBarHeight};
}

}  // namespace controls
