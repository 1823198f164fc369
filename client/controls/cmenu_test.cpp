/*
 * Checks the popup menu from its text measure up to real key and mouse choices. Most tests call
 * the menu directly and read back its entries, its actions and the ids a Recorder collects. The
 * last test opens the popup for real; since PopupMenu blocks until it closes, a timer started
 * beforehand does the acting from inside the popup's own event loop.
 */
#include "cmenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "controlerror.h"
#include "cp936len.h"

namespace controls {
namespace {

// The widths fit 0.4 of the menu bar height for each byte, plus the bar width, rounded to nearest.
// At height 18 a byte takes 7.2, so 7 bytes and a bar of 20 give 70.4, hence 70.
TEST(MenuMeasure, WidthFromCodePageBytesAndMenuBarHeight) {
  struct Case {
    std::size_t bytes;
    bool separator;
    int menuBar, barWidth;
    MenuItemSize want;
  } cases[] = {
      {8, false, 19, 20, {81, 19}},  // 8 x 7.6 + 20 = 80.8
      {0, false, 19, 20, {20, 19}},
      {1, false, 19, 20, {28, 19}},  // 27.6
      {3, false, 19, 20, {43, 19}},  // 42.8
      {7, false, 18, 20, {70, 18}},  // 70.4
      {2, false, 20, 0, {16, 20}},
      {4, true, 19, 20, {50, 6}},  // 50.4; a separator is 6 high whatever the metric
  };
  for (const Case& c : cases)
    EXPECT_EQ(MeasureMenuItem(c.bytes, c.separator, c.menuBar, c.barWidth), c.want)
        << c.bytes << " bytes, menu bar " << c.menuBar;
}

// A Chinese character counts two bytes and an ASCII one counts one, so "12号机需要饮料" is 2 + 6 x 2 =
// 14. The "&" of an access key is counted too. The last case is two UTF-16 units in a QString, yet
// only one byte.
TEST(MenuMeasure, TextLengthInCodePage936Bytes) {
  struct Case {
    const char* text;
    std::size_t bytes;
  } cases[] = {
      {"", 0}, {"abc", 3}, {"需要饮料", 8}, {"12号机需要饮料", 14}, {"&Exit 退出", 10},
      {"\xF0\x9F\x98\x80", 1},  // outside the code page: one "?"
  };
  for (const Case& c : cases) EXPECT_EQ(Cp936ByteLength(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

// The handlers keep a pointer to this object, so it must be alive whenever the menu runs a
// command. The exit handler also replaces the default, which would close every top-level window of
// the test program.
struct Recorder {
  std::vector<std::int32_t> bought;
  int exits = 0;
  void attach(cMenu& m) {
    m.SetSendBuy([this](std::int32_t id) { bought.push_back(id); });
    m.SetExitHandler([this] { ++exits; });
  }
};

TEST(MenuItems, IdsFollowAddOrderAndChoicesReachSendBuy) {
  cMenu m;
  Recorder r;
  r.attach(m);
  m.CreateMenu();
  m.AddItem("12号机需要饮料", {}, "12号机需要饮料", 0, 0);
  m.AddItem("12号机需要打印", {}, "12号机需要打印", 0, 0);
  m.AddItem("blank", {}, "", 0, 0);
  m.AddItem("exit", {}, "退出", 0, 0);
  ASSERT_EQ(m.menu()->actions().size(), 4);
  // The id sits in the action's data, which is how a choice finds its entry.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.menu()->actions()[i]->data().toInt(), i);
  m.Command(1);
  m.Command(2);  // no text: nothing is sent
  m.Command(3);  // "exit" closes the windows instead of sending
  m.Command(0);
  EXPECT_EQ(r.bought, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(r.exits, 1);
}

// Each row gets a fresh menu, since a refusal destroys the one it happens in. "A" beside "a" is
// accepted because aliases are compared with case.
TEST(MenuItems, RepeatedOrEmptyAliasRaisesAndEndsTheMenu) {
  struct Case {
    const char* first;
    const char* second;
    bool refused;
  } cases[] = {{"a", "a", true}, {"a", "A", false}, {"a", "", true}, {"a", "b", false}};
  for (const Case& c : cases) {
    cMenu m;
    m.CreateMenu();
    m.AddItem(c.first, {}, "one", 0, 0);
    try {
      m.AddItem(c.second, {}, "two", 0, 0);
      EXPECT_FALSE(c.refused) << c.second;
      EXPECT_EQ(m.entries().size(), 2u);
    } catch (const ControlError& e) {
      EXPECT_TRUE(c.refused) << c.second;
      EXPECT_EQ(e.Code(), 0x80040201u);
      EXPECT_EQ(e.Source(), "cMenu");
      EXPECT_STREQ(e.what(), "菜单项别名相同.");
      EXPECT_EQ(m.menu(), nullptr);
      EXPECT_EQ(m.hwnd(), 0u);
      EXPECT_TRUE(m.entries().empty());
      m.PopupMenu(10, 10);  // no menu: shows nothing, returns at once
    }
  }
}

TEST(MenuItems, AccessorsActOnFirstEntryWithTheAlias) {
  cMenu m;
  m.CreateMenu();
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  m.AddItem("a", icon, "A text", 0, 0);
  m.AddItem("b", {}, "B text", 0, 0);
  m.SetItemText("b", "B new");
  EXPECT_EQ(m.GetItemText("b"), "B new");
  // The new text must reach both the table, which is drawn, and the action, which supplies the
  // access key.
  EXPECT_EQ(m.menu()->actions()[1]->text(), "B new");
  EXPECT_FALSE(m.GetItemIcon("a").isNull());
  EXPECT_TRUE(m.GetItemIcon("b").isNull());

  // Unknown aliases change nothing and read as nothing.
  m.SetItemText("zz", "x");
  m.SetItemState("zz", 2);
  EXPECT_EQ(m.GetItemText("zz"), "");
  EXPECT_EQ(m.GetItemState("zz"), 0u);
  EXPECT_TRUE(m.GetItemIcon("zz").isNull());

  // The entry's state is replaced; the popup item keeps every bit it was given.
  m.SetItemState("a", kMfsDisabled);
  m.SetItemState("a", 0);
  EXPECT_EQ(m.GetItemState("a"), 0u);
  EXPECT_FALSE(m.menu()->actions()[0]->isEnabled());

  // Deleting takes the item out of the popup only.
  m.DeleteItem("a");
  ASSERT_EQ(m.menu()->actions().size(), 1);
  // The remaining item is now first in the popup but still carries id 1.
  EXPECT_EQ(m.menu()->actions()[0]->data().toInt(), 1);
  EXPECT_EQ(m.GetItemText("a"), "A text");
}

TEST(MenuItems, RadioItemTogglesOnEveryChoice) {
  cMenu m;
  Recorder r;
  r.attach(m);
  m.CreateMenu();
  m.AddItem("r", {}, "radio", kMftRadioCheck, 0);
  m.AddItem("r2", {}, "radio2", kMftRadioCheck, kMfsChecked | kMfsDisabled);
  std::vector<std::uint32_t> seen;
  // The state starts at 0 and goes to 8, back to 0 and to 8 again, and each choice is reported as
  // well as toggled.
  for (int i = 0; i < 3; ++i) {
    m.Command(0);
    seen.push_back(m.GetItemState("r"));
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{8, 0, 8}));
  m.Command(1);  // 10 is not exactly 8: it becomes 8
  EXPECT_EQ(m.GetItemState("r2"), 8u);
  // The disabled second item is reported too: Command does not look at the disabled bit, which
  // only stops a choice made in the popup.
  EXPECT_EQ(r.bought, (std::vector<std::int32_t>{0, 0, 0, 1}));
}

TEST(MenuProperties, SettersIgnoreWhatTheyRefuse) {
  cMenu m;
  m.CreateMenu();
  EXPECT_EQ(m.Style(), 0);
  m.SetStyle(1);
  EXPECT_EQ(m.LeftBarStyle(), 3);
  EXPECT_EQ(m.LeftBarWidth(), 20);
  m.SetLeftBarWidth(-1);
  m.SetLeftBarStyle(5);
  m.SetLeftBarStyle(-1);
  // SetHwnd has an empty body, so the handle below is still the popup's own address.
  m.SetHwnd(1234);
  EXPECT_EQ(m.LeftBarWidth(), 20);
  EXPECT_EQ(m.LeftBarStyle(), 3);
  EXPECT_EQ(m.hwnd(), reinterpret_cast<quintptr>(m.menu()));
  // Set to a value of its own before the unknown preset, to show that SetStyle(9) leaves the other
  // settings alone.
  m.SetItemSelectScope(4);
  m.SetStyle(9);  // outside the presets: only the number is stored
  EXPECT_EQ(m.Style(), 9);
  EXPECT_EQ(m.ItemSelectScope(), 4);
  EXPECT_EQ(m.ItemSelectFillStartColor(), skin::rgb(180, 195, 210));
}

// The text items need 8 x 7.6 + 20 = 80.8 and 2 x 7.6 + 20 = 35.2 pixels. The widest sets the
// width for all, and each item starts where the one above ends.
TEST(MenuPopup, SizesComeFromTheMeasure) {
  cMenu m;
  m.CreateMenu();
  m.SetStyle(1);
  m.AddItem("a", {}, "需要饮料", 0, 0);  // 81 wide
  m.AddItem("s", {}, "", kMftSeparator, 0);
  m.AddItem("b", {}, "ab", 0, 0);  // 35 wide
  QMenu* menu = m.menu();
  const auto actions = menu->actions();
  // The widest measure and the platform's check-mark room, inside a 3-pixel border.
  EXPECT_EQ(menu->actionGeometry(actions[0]), QRect(3, 3, 81 + 12, 19));
  EXPECT_EQ(menu->actionGeometry(actions[1]), QRect(3, 22, 81 + 12, 6));
  EXPECT_EQ(menu->actionGeometry(actions[2]), QRect(3, 28, 81 + 12, 19));
  // The outer 6 is the 3-pixel border on both sides: 99 wide and 50 high in all.
  EXPECT_EQ(menu->sizeHint(), QSize(81 + 12 + 6, 19 + 6 + 19 + 6));
  EXPECT_EQ(m.lastItemHeight(), 19);
  // Changing the bar width or the metric measures again.
  m.SetLeftBarWidth(30);
  // At height 20 a byte takes 8 pixels, so the widest text is 8 x 8 = 64 before the bar of 30 and
  // the check-mark room.
  m.SetMenuBarHeight(20);
  EXPECT_EQ(menu->actionGeometry(actions[0]), QRect(3, 3, 64 + 30 + 12, 20));
}

// Runs the popup and, once it shows, hands it to act; closes it if it never shows or act
// leaves it open.
std::optional<QPoint> PopupAndAct(cMenu& m, int x, int y, std::uint32_t align,
                                  const std::function<void(QMenu*)>& act) {
  // Stays empty if the popup never shows, so a comparison with an expected point fails.
  std::optional<QPoint> shownAt;
  QTimer poll;
  int tries = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup || !popup->isVisible()) {
      // Gives up after 200 polls of 5 ms, about a second. Closing the menu lets PopupMenu return,
      // where the test would otherwise hang.
      if (++tries > 200) m.menu()->close();
      return;
    }
    // Stopped before act runs, so that a later tick cannot act on the popup a second time.
    poll.stop();
    shownAt = popup->pos();
    act(popup);
    if (popup->isVisible()) popup->close();
  });
  // Must start before PopupMenu, which does not return until the popup has closed.
  poll.start(5);
  m.PopupMenu(x, y, align);
  return shownAt;
}

std::optional<QPoint> PopupWithKeys(cMenu& m, int x, int y, std::uint32_t align,
                                    std::vector<int> keys) {
  return PopupAndAct(m, x, y, align, [&](QMenu* popup) {
    for (int k : keys) {
      // QMenu acts on the press, so no release events are needed.
      QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
      QApplication::sendEvent(popup, &press);
    }
  });
}

// The index is the position in the popup, not the id. The move comes first to make the item
// current, as a real pointer would; the release makes the choice, so it must come last.
void ClickItem(QMenu* popup, int index) {
  const QPoint at = popup->actionGeometry(popup->actions().at(index)).center();
  for (QEvent::Type t : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const bool release = t == QEvent::MouseButtonRelease;
    // The fourth argument is the button that caused the event, the fifth the buttons still held:
    // left and left for the press, left and none for the release.
    QMouseEvent e(t, QPointF(at), QPointF(popup->mapToGlobal(at)),
                  t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  release || t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &e);
  }
}

TEST(MenuPopup, ShowsAtThePointAndReportsTheChoice) {
  cMenu m;
  Recorder r;
  r.attach(m);
  m.CreateMenu();
  m.SetStyle(1);
  m.AddItem("a", {}, "需要饮料", 0, 0);
  m.AddItem("off", {}, "停用", 0, kMfsDisabled);
  m.AddItem("b", {}, "需要打印", 0, 0);
  // Taken before showing, to work out where the aligned popup should appear.
  const QSize size = m.menu()->sizeHint();

  // The first Down selects the first item, so Return reports id 0.
  EXPECT_EQ(PopupWithKeys(m, 100, 80, 0, {Qt::Key_Down, Qt::Key_Return}), QPoint(100, 80));
  EXPECT_EQ(PopupWithKeys(m, 300, 200, kAlignRight | kAlignBottom, {Qt::Key_Escape}),
            QPoint(300 - size.width(), 200 - size.height()));
  // The disabled item can be passed over but not chosen.
  PopupWithKeys(m, 100, 80, 0, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
  // A third Down moves past the disabled item to the one with id 2.
  PopupWithKeys(m, 100, 80, 0, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
  PopupAndAct(m, 100, 80, 0, [](QMenu* popup) { ClickItem(popup, 2); });
  PopupAndAct(m, 100, 80, 0, [](QMenu* popup) { ClickItem(popup, 1); });  // disabled
  // The first key choice gives 0, and the later key choice and the click on the last item give 2
  // each. Escape and both tries at the disabled item add nothing.
  EXPECT_EQ(r.bought, (std::vector<std::int32_t>{0, 2, 2}));
}

}  // namespace
}  // namespace controls
