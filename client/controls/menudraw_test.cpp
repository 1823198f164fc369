// The service menu drawn offscreen: probe points in the popup's client area for each preset
// and each item state.
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include "cmenu.h"
#include "menudraw.h"
#include "testprobe.h"

namespace controls {
namespace {

using skin::rgb;

constexpr Colour kMenu = skin::rgb(212, 208, 200);  // the system's menu colour
constexpr Colour kRed = skin::rgb(255, 0, 0);
constexpr Colour kWhite = skin::rgb(255, 255, 255);
constexpr Colour kShadow = skin::rgb(128, 128, 128);

QImage RedIcon() {
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(QColor(255, 0, 0));
  return icon;
}

// Items, 93 pixels wide (81 measured and 12 for the check mark): 0 text at y 0-18, 1 separator 19-24, 2 disabled 25-43, 3 radio with
// an icon, unchecked, 44-62, 4 text with an icon 63-81; the bar is 82 high.
void Fill(cMenu& m, int style) {
  m.CreateMenu();
  m.SetStyle(style);
  m.AddItem("drink", {}, "需要饮料", 0, 0);
  m.AddItem("sep", {}, "", kMftSeparator, 0);
  m.AddItem("off", {}, "停用", 0, kMfsDisabled);
  m.AddItem("radio", RedIcon(), "单选", kMftRadioCheck, 0);
  m.AddItem("icon", RedIcon(), "图标", 0, 0);
}

// The client area of the open popup with the item of this id highlighted (-1: none).
QImage Render(cMenu& m, int active) {
  QMenu* menu = m.menu();
  menu->popup(QPoint(40, 40));
  QAction* a = nullptr;
  for (QAction* x : menu->actions())
    if (x->data().toInt() == active) a = x;
  menu->setActiveAction(a);
  const QImage img = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
  menu->hide();
  const int fw = kMenuFrameWidth;
  return img.copy(fw, fw, img.width() - 2 * fw, img.height() - 2 * fw);
}

using test::At;
using test::HasColour;

struct Probe {
  int style, active, x, y;
  Colour want;
  const char* what;
};

TEST(MenuDraw, ProbePointsPerPresetAndState) {
  const Probe probes[] = {
      // Preset 1: a top-to-bottom bar in one colour, 19 columns wide (x 0-18): its lines stop
      // before the bar rectangle's right edge, which is the bar width less one.
      {1, -1, 0, 0, rgb(80, 80, 80), "bar top left"},
      {1, -1, 18, 81, rgb(80, 80, 80), "bar last row"},
      {1, -1, 19, 5, kMenu, "column after the bar"},
      {1, -1, 30, 2, kMenu, "item back colour"},
      {1, -1, 24, 21, rgb(192, 192, 192), "separator starts 5 right of the bar, 2 down"},
      {1, -1, 92, 21, rgb(192, 192, 192), "separator end"},
      {1, -1, 23, 21, kMenu, "before the separator"},
      {1, -1, 30, 20, kMenu, "above the separator line"},
      {1, -1, 30, 22, kMenu, "below the separator line"},
      {1, -1, 23, 65, kRed, "icon top left at the icon column + 2"},
      {1, -1, 38, 80, kRed, "icon bottom right"},
      {1, -1, 39, 65, kMenu, "right of the icon"},
      {1, -1, 23, 46, kMenu, "unchecked radio shows no icon"},
      // Preset 1 highlighted: outline from the icon column, fill inside.
      {1, 0, 21, 0, rgb(49, 106, 197), "highlight outline top left"},
      {1, 0, 92, 10, rgb(49, 106, 197), "highlight outline right"},
      {1, 0, 40, 18, rgb(49, 106, 197), "highlight outline bottom"},
      {1, 0, 22, 1, rgb(180, 195, 210), "highlight fill"},
      {1, 0, 91, 17, rgb(180, 195, 210), "highlight fill bottom right"},
      {1, 0, 20, 5, kMenu, "left of the highlight"},
      {1, 0, 18, 5, rgb(80, 80, 80), "bar beside the highlight"},
      {1, 4, 22, 64, kRed, "lifted icon one up and left"},
      {1, 4, 39, 70, kShadow, "its shadow two right"},
      {1, 4, 23, 80, kRed, "the plain icon drawn first"},
      {1, 4, 22, 80, rgb(180, 195, 210), "fill below the lifted icon"},
      {1, 2, 22, 27, kMenu, "a disabled item is not highlighted"},
      {1, 3, 21, 44, rgb(49, 106, 197), "radio item highlighted from the icon column"},
      {1, 3, 23, 46, rgb(180, 195, 210), "unchecked radio: still no icon"},
      // Preset 0: no bar, etched separator, solid highlight over the whole item.
      {0, -1, 0, 5, kMenu, "no bar"},
      {0, -1, 24, 21, kShadow, "etched separator: shadow line"},
      {0, -1, 25, 22, kWhite, "etched separator: highlight line"},
      {0, 0, 0, 0, rgb(10, 36, 106), "highlight outline from the item's left edge"},
      {0, 0, 1, 1, rgb(10, 36, 106), "highlight fill"},
      // Preset 2: black-to-white bar, no outline, left-to-right fill.
      {2, -1, 5, 0, rgb(0, 0, 0), "bar first row"},
      {2, -1, 5, 81, rgb(251, 251, 251), "bar last row: 81/82 of the way"},
      {2, 0, 21, 5, kMenu, "no highlight outline"},
      {2, 0, 22, 5, rgb(0, 0, 0), "fill starts at the start colour"},
      {2, 0, 91, 5, rgb(247, 247, 247), "fill ends at 69/71 of the way"},
      // Preset 3: highlight from 2 left of the text, sunken edge, no fill; raised icon frame.
      {3, 4, 21, 63, kShadow, "sunken edge top left"},
      {3, 4, 92, 81, kWhite, "sunken edge bottom right"},
      {3, 4, 22, 70, kMenu, "no fill"},
      {3, 4, 0, 63, kWhite, "raised icon frame top left"},
      {3, 4, 19, 81, kShadow, "raised icon frame bottom right"},
      {3, 0, 0, 0, kShadow, "no icon: edge from the icon column"},
      // Preset 4: no owner picture, so no bar; dotted outline, top-to-bottom fill.
      {4, -1, 5, 5, kMenu, "no picture: the bar area keeps the menu colour"},
      {4, -1, 19, 5, rgb(230, 230, 255), "item back colour"},
      {4, -1, 24, 21, rgb(255, 0, 255), "dash-dot-dot separator starts with a dash"},
      {4, 0, 21, 0, rgb(0, 0, 0), "dotted outline starts with a dot"},
      {4, 0, 30, 1, rgb(255, 255, 0), "fill first row"},
  };
  for (int style = 0; style <= 4; ++style) {
    cMenu m;
    Fill(m, style);
    for (int active = -1; active <= 4; ++active) {
      QImage img;
      for (const Probe& p : probes) {
        if (p.style != style || p.active != active) continue;
        if (img.isNull()) img = Render(m, active);
        ASSERT_EQ(img.size(), QSize(93, 82));
        EXPECT_EQ(At(img, p.x, p.y), p.want)
            << "preset " << style << ", item " << active << " highlighted, (" << p.x << ", "
            << p.y << "): " << p.what;
      }
    }
  }
}

TEST(MenuDraw, BarPictureIsCopiedFromItsCornerOverTheBarHeight) {
  cMenu m;
  QImage picture(40, 200, QImage::Format_RGB32);
  picture.fill(QColor(0, 128, 0));
  m.SetOwnerPicture(picture);
  Fill(m, 4);
  const QImage img = Render(m, -1);
  EXPECT_EQ(At(img, 0, 0), rgb(0, 128, 0));
  EXPECT_EQ(At(img, 18, 80), rgb(0, 128, 0));
  EXPECT_EQ(At(img, 5, 81), kMenu) << "the bar rectangle ends one row above the total";
}

TEST(MenuDraw, TextColoursPerState) {
  struct Case {
    int style, item, active;
    Colour colour;
  } cases[] = {
      {1, 0, -1, rgb(0, 0, 0)},       // enabled: menu text
      {1, 2, -1, kShadow},            // disabled: grey text
      {0, 0, 0, kWhite},              // highlighted: highlight text
      {3, 0, 0, rgb(0, 0, 255)},
      {4, 0, -1, rgb(0, 0, 255)},
  };
  const int tops[] = {0, 19, 25, 44, 63};
  for (const Case& c : cases) {
    cMenu m;
    Fill(m, c.style);
    const QImage img = Render(m, c.active);
    const int top = tops[c.item];
    // The text starts 23 right of the icon column.
    const int textLeft = (c.style == 0 || c.style == 3 ? 0 : 21) + 23;
    EXPECT_TRUE(HasColour(img, QRect(textLeft, top, 81 - textLeft, 19), c.colour))
        << "preset " << c.style << " item " << c.item;
    EXPECT_FALSE(HasColour(img, QRect(textLeft - 20, top + 1, 18, 17), c.colour))
        << "preset " << c.style << " item " << c.item << ": text left of its rectangle";
  }
}

}  // namespace
}  // namespace controls
