// Data of the owner-drawn service menu: its entries, its appearance with the five presets,
// and the measuring rule. Free of any window: the popup in cmenu.h builds on it.
#pragma once
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "skin/gdi.h"
#include "skin/syscolor.h"

namespace controls {

using skin::Colour;

// Pen styles of the edge and separator properties, by their platform numbers; 7 is the
// raised edge of the highlight.
constexpr std::int32_t kPsSolid = int(skin::PenStyle::Solid);
constexpr std::int32_t kPsDot = int(skin::PenStyle::Dot);
constexpr std::int32_t kPsDashDotDot = int(skin::PenStyle::DashDotDot);
constexpr std::int32_t kPsNull = int(skin::PenStyle::Null);
constexpr std::int32_t kPsInsideFrame = int(skin::PenStyle::InsideFrame);
constexpr std::int32_t kEdgeRaised = 7;

// Item types and state bits, as the platform's menus number them.
constexpr std::uint32_t kMftRadioCheck = 512;
constexpr std::uint32_t kMftSeparator = 2048;
constexpr std::uint32_t kMfsDisabled = 2;
constexpr std::uint32_t kMfsChecked = 8;

struct MenuItemEntry {
  QImage icon;  // a null image draws nothing
  QString alias;
  QString text;
  std::uint32_t type = 0;
  std::uint32_t state = 0;

  bool isSeparator() const { return type & kMftSeparator; }
  bool isRadio() const { return type & kMftRadioCheck; }
  bool isDisabled() const { return state & kMfsDisabled; }
  bool isChecked() const { return state & kMfsChecked; }
};

struct MenuAppearance {
  std::int32_t leftBarWidth = 0;
  std::int32_t leftBarStyle = 0;  // 0 none, 1 solid, 2 left-right, 3 top-bottom, 4 picture
  QImage leftBarImage;
  Colour leftBarStartColor = 0;
  Colour leftBarEndColor = 0;
  std::int32_t itemSelectScope = 0;  // bit 2 icon column, bit 1 text - 2, otherwise item edge
  Colour itemTextEnabledColor = 0;
  Colour itemTextDisabledColor = 0;
  Colour itemTextSelectColor = 0;
  std::int32_t itemIconStyle = 0;  // 0 plain, 1 sunken, 2 raised, 3 lifted with a shadow
  std::int32_t itemSelectEdgeStyle = 0;
  Colour itemSelectEdgeColor = 0;
  std::int32_t itemSelectFillStyle = 0;  // 0 none, 1 solid, 2 left-right, 3 top-bottom
  Colour itemSelectFillStartColor = 0;
  Colour itemSelectFillEndColor = 0;
  Colour backColor = 0;
  std::int32_t separatorStyle = 0;
  Colour separatorColor = 0;
  std::int32_t style = 0;
};

// Stores the number and, for 0 to 4, applies that preset. ownerPicture is the bar picture
// of preset 4.
void ApplyMenuPreset(MenuAppearance& a, std::int32_t style, const QImage& ownerPicture = {});

struct MenuItemSize {
  int width = 0;
  int height = 0;
  bool operator==(const MenuItemSize&) const = default;
};

// textBytes: the item text's length in code-page-936 bytes; menuBarHeight: the system's
// menu-bar height metric.
MenuItemSize MeasureMenuItem(std::size_t textBytes, bool separator, int menuBarHeight,
                             int leftBarWidth);

// The system's menu-bar height in pixels (the classic metric at 96 dots per inch).
constexpr int kMenuBarHeight = 19;

}  // namespace controls
