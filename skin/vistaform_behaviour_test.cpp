// Mouse, window and tray behaviour of the title bar, through synthetic events and a fake tray.
#include "skin/faketray.h"
#include "skin/gdi.h"
#include "skin/vistaform.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace skin {
namespace {

// Drives a VistaForm through mouse events sent straight to its widgets, then checks window state,
// geometry, cursor shape and what the fake tray recorded. The fixture builds the window, hands the
// bar a FakeTray and keeps a plain pointer to it for looking inside. Tests fill a PropertyStore
// and call load, which reads the properties before the window is shown, because the first show is
// the load. Closing deletes the window only when deferred deletes are sent, so tests that close it
// watch it through a QPointer. The last part checks window opacity and the length limit of the
// tray tip.
void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
  // The global position is computed from where the widget is now. A drag that moves or resizes the
  // window therefore fixes its target in global pixels and maps it back with mapFromGlobal just
  // before each event.
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, Qt::NoModifier);
  // sendEvent delivers at once, so its effects can be checked on the next line without running an
  // event loop.
  QApplication::sendEvent(w, &e);
}
void move(QWidget* w, QPoint local, Qt::MouseButtons held = Qt::NoButton) {
  mouse(w, QEvent::MouseMove, local, Qt::NoButton, held);
}
// Qt reports the buttons as they are after the event: a press already counts the left button as
// held, a release no longer does.
void press(QWidget* w, QPoint local) { mouse(w, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton); }
void release(QWidget* w, QPoint local) { mouse(w, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton); }
// The move goes first so that the bar has seen the pointer over the glyph before the button goes
// down, as with a real mouse.
void click(QWidget* w, QPoint local) {
  move(w, local);
  press(w, local);
  release(w, local);
}

class TitleBarBehaviour : public testing::Test {
 protected:
  void SetUp() override {
    window_ = new QWidget;
    // With this attribute close() only schedules the deletion. The object lives until a
    // DeferredDelete event is sent.
    window_->setAttribute(Qt::WA_DeleteOnClose);
    // Left 100 plus width 463 puts the right edge at 563, and the bottom is at 415. The expected
    // rectangles in the drag tests follow from these.
    window_->setGeometry(100, 100, 463, 315);
    auto tray = std::make_unique<FakeTray>();
    // The pointer is taken before the move because the bar owns the tray afterwards. tray_ must
    // not be used once the bar is gone.
    tray_ = tray.get();
    bar_ = new VistaForm(window_, "VistaForm1", std::move(tray));
  }
  void TearDown() override {
    // If a test has closed the window and let it be deleted, the QPointer is null and this delete
    // does nothing.
    delete window_.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void load(PropertyStore s = {}) {
    // Tests get style 1 unless they store another one. The store is passed by value, so the
    // caller's copy stays as it was.
    if (!s.contains("Style")) s.write("Style", 1);
    bar_->ReadProperties(s);
    window_->show();
  }
  int w() const { return window_->width(); }
  // Glyphs keep their distance to the right edge, so the points are worked out from the current
  // width: at 463 pixels they are x 383, 421 and 443.
  QPoint minGlyph() const { return {w() - 80, 10}; }
  QPoint maxGlyph() const { return {w() - 42, 10}; }
  QPoint closeGlyph() const { return {w() - 20, 10}; }
  QColor at(QPoint p) const { return pixel(bar_->barImage(), p.x(), p.y()); }

  QPointer<QWidget> window_;
  FakeTray* tray_ = nullptr;
  VistaForm* bar_ = nullptr;
};

TEST_F(TitleBarBehaviour, ControlsAddedAfterReadingShowWithTheWindowAndLoadComesOnce) {
  PropertyStore s;
  s.write("ShowSytemTrayIcon", true);
  bar_->ReadProperties(s);
  // Qt shows a child along with its parent, but a child added to a visible parent stays hidden.
  // This control would stay hidden if ReadProperties had already shown the window.
  auto* later = new QWidget(window_);
  EXPECT_EQ(tray_->adds, 0);  // the load is the first show
  window_->show();
  EXPECT_TRUE(later->isVisible());
  EXPECT_EQ(tray_->adds, 1);
  // A second show is not a second load, so the count of added icons must stay at one.
  window_->hide();
  window_->show();
  EXPECT_EQ(tray_->adds, 1);
}

TEST_F(TitleBarBehaviour, GlyphClicksMinimiseMaximiseAndRestore) {
  load();
  click(bar_->bar(), minGlyph());
  EXPECT_TRUE(window_->isMinimized());
  window_->showNormal();
  click(bar_->bar(), maxGlyph());
  EXPECT_TRUE(window_->isMaximized());
  click(bar_->bar(), {window_->width() - 42, 10});
  EXPECT_FALSE(window_->isMaximized());
  EXPECT_EQ(window_->size(), QSize(463, 315));
}

TEST_F(TitleBarBehaviour, PressedGlyphReleasedElsewhereDoesNothingAndLooksNormalAgain) {
  load();
  move(bar_->bar(), closeGlyph());
  press(bar_->bar(), closeGlyph());
  // Ten pixels from the right edge lies on the close box's face, clear of its symbol, and row 7
  // has one flat colour for each look.
  const QPoint face(w() - 10, 7);
  EXPECT_EQ(at(face), QColor(191, 143, 118));  // pressed look
  move(bar_->bar(), {200, 10}, Qt::LeftButton);
  release(bar_->bar(), {200, 10});
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(bar_->isClosing());
  // This is the normal face. The hover look would be (252, 185, 173), so the release must clear
  // both the pressed and the hover state.
  EXPECT_EQ(at(face), QColor(228, 159, 146));
}

TEST_F(TitleBarBehaviour, HoverLookComesWithTheTimerWhileTheCursorIsOverTheBar) {
  load();
  // The real cursor is placed as well as the event sent, because the look has to follow the
  // cursor's position when the timer ticks.
  QCursor::setPos(bar_->bar()->mapToGlobal(minGlyph()));
  move(bar_->bar(), minGlyph());
  // The tick is called by hand, so the test does not wait for the timer.
  bar_->HoverTick();
  const QPoint face(w() - 75, 7);
  if (QApplication::widgetAt(QCursor::pos()) != bar_->bar()) GTEST_SKIP() << "no cursor on this platform";
  EXPECT_EQ(at(face), QColor(196, 202, 209));
  // Row 200 is inside the window but below the 26-pixel bar, so the next tick has to drop the
  // hover look.
  QCursor::setPos(window_->mapToGlobal(QPoint(200, 200)));
  bar_->HoverTick();
  EXPECT_EQ(at(face), QColor(184, 189, 192));
}

// The first two flags are the setup, the rest what is expected. In the closing case only closing
// is looked at, since the window no longer exists to be asked.
struct CloseCase {
  const char* name;
  bool trayFlag, trayAvailable;
  bool visible, minimised, closing, trayShown;
};

class CloseGlyph : public TitleBarBehaviour, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseGlyph, HidesMinimisesOrUnloads) {
  const CloseCase& c = GetParam();
  // This has to be set before load, which is when the bar tries to add its icon.
  tray_->available = c.trayAvailable;
  PropertyStore s;
  s.write("ShowSytemTrayIcon", c.trayFlag);
  load(s);
  tray_->shown = true;  // an icon added by hand is removed as well
  // bar_ is a plain pointer and would dangle after the deletion, so a QPointer tells whether the
  // control is gone.
  const QPointer<VistaForm> bar(bar_);
  click(bar_->bar(), closeGlyph());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (c.closing) {
    EXPECT_TRUE(window_.isNull());  // closed and deleted later, nothing touched it after
    EXPECT_TRUE(bar.isNull());
    return;
  }
  ASSERT_FALSE(window_.isNull());
  EXPECT_EQ(window_->isVisible(), c.visible);
  EXPECT_EQ(window_->isMinimized(), c.minimised);
  EXPECT_EQ(bar_->isClosing(), c.closing);
  EXPECT_EQ(tray_->shown, c.trayShown);
}

// With the tray property on, closing hides the window when a notification area exists and
// minimises it otherwise. With the property off it unloads. Qt counts a minimised window as
// visible, hence visible and minimised together in the second case.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseGlyph,
    testing::Values(CloseCase{"TrayIconShownHides", true, true, false, false, false, true},
                    CloseCase{"NoNotificationAreaMinimises", true, false, true, true, false, true},
                    CloseCase{"NoTrayIconUnloads", false, true, false, false, true, false}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(TitleBarBehaviour, ClosingWithoutTrayIconRemovesTheIconBeforeUnloading) {
  load();
  tray_->shown = true;
  // Starts as true so that the test also fails if no Close event arrives.
  bool shownAtClose = true;
  struct Watch : QObject {
    FakeTray* t;
    bool* seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Close) *seen = t->shown;
      return false;
    }
  } watch;
  watch.t = tray_;
  watch.seen = &shownAtClose;
  // Qt calls the filter installed last first, so Watch sees the Close event before earlier filters
  // on the window. The icon must already be gone when the close is sent.
  window_->installEventFilter(&watch);
  click(bar_->bar(), closeGlyph());
  EXPECT_FALSE(shownAtClose);
}

TEST_F(TitleBarBehaviour, DoubleClickMaximisesOnlyWithTheMaximiseButton) {
  PropertyStore s;
  s.write("ShowMaximiseButton", false);
  load(s);
  mouse(bar_->bar(), QEvent::MouseButtonDblClick, {200, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(window_->isMaximized());
  bar_->SetShowMaximiseButton(true);
  mouse(bar_->bar(), QEvent::MouseButtonDblClick, {200, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(window_->isMaximized());
  mouse(bar_->bar(), QEvent::MouseButtonDblClick, {200, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(window_->isMaximized());
}

TEST_F(TitleBarBehaviour, MaximumWidthIsTheMaximisedSize) {
  PropertyStore s;
  s.write("MaxWidth", 7500);  // 500 pixels
  load(s);
  EXPECT_EQ(window_->width(), 500);  // set when the window loads
  EXPECT_EQ(window_->height(), 315);
  // The load has set the width to 500, so the window is made narrower to let the click show a
  // change.
  window_->resize(450, 315);
  click(bar_->bar(), maxGlyph());
  EXPECT_FALSE(window_->isMaximized());
  EXPECT_EQ(window_->width(), 500);
}

struct LimitCase {
  const char* key;
  int twips;
  QPoint grab;     // on the window, at an edge
  QPoint dragBy;   // pixels
  QSize expected;  // after the drag
};

class ResizeLimit : public TitleBarBehaviour, public testing::WithParamInterface<LimitCase> {};

TEST_P(ResizeLimit, PastTheLimitSnapsToItAndEndsTheResize) {
  const LimitCase& c = GetParam();
  PropertyStore s;
  // For the two maximum cases the load already brings the window to its limit, 7500 / 15 = 500
  // wide or 5250 / 15 = 350 high. That is why their grab points are at 498 and 348.
  s.write(c.key, c.twips);
  load(s);
  const QPoint g0 = window_->mapToGlobal(c.grab);
  press(window_, c.grab);
  move(window_, window_->mapFromGlobal(g0 + c.dragBy), Qt::LeftButton);
  EXPECT_EQ(window_->size(), c.expected);
  move(window_, window_->mapFromGlobal(g0 + 2 * c.dragBy), Qt::LeftButton);  // the resize has ended
  EXPECT_EQ(window_->size(), c.expected);
  release(window_, window_->mapFromGlobal(g0 + 2 * c.dragBy));
}

// MinWidth 6000 is 400 pixels: dragging the right edge by -83 asks for 380 and gives 400.
// MinHeight 4200 is 280: 315 - 40 asks for 275 and gives 280.
INSTANTIATE_TEST_SUITE_P(Cases, ResizeLimit,
                         testing::Values(LimitCase{"MinWidth", 6000, {461, 150}, {-83, 0}, {400, 315}},
                                         LimitCase{"MinHeight", 4200, {200, 313}, {0, -40}, {463, 280}},
                                         LimitCase{"MaxWidth", 7500, {498, 150}, {60, 0}, {500, 315}},
                                         LimitCase{"MaxHeight", 5250, {200, 348}, {0, 30}, {463, 350}}),
                         [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.key); });

TEST_F(TitleBarBehaviour, EdgesResizeFromTheirSide) {
  load();
  const QPoint leftEdge(1, 150), g0 = window_->mapToGlobal(leftEdge);
  press(window_, leftEdge);
  move(window_, window_->mapFromGlobal(g0 + QPoint(-20, 0)), Qt::LeftButton);
  release(window_, window_->mapFromGlobal(g0 + QPoint(-20, 0)));
  // The press put the cursor on the edge (x 100), so the drag starts from there.
  EXPECT_EQ(window_->geometry(), QRect(81, 100, 482, 315));

  // The pointer ends at global (571, 418). Measured from the window's origin (81, 100) that gives
  // 490 by 318, so the edges follow the pointer itself and not the distance of 10 and 5.
  const QPoint corner(480, 313), g1 = window_->mapToGlobal(corner);  // right and bottom at once
  press(window_, corner);
  move(window_, window_->mapFromGlobal(g1 + QPoint(10, 5)), Qt::LeftButton);
  release(window_, window_->mapFromGlobal(g1 + QPoint(10, 5)));
  EXPECT_EQ(window_->geometry(), QRect(81, 100, 490, 318));
}

TEST_F(TitleBarBehaviour, TopTwoPixelsGrabTheEdgeAndTheRestOfTheBarMoves) {
  load();
  const QPoint top(200, 1), g0 = bar_->bar()->mapToGlobal(top);
  press(bar_->bar(), top);
  move(bar_->bar(), bar_->bar()->mapFromGlobal(g0 + QPoint(0, -10)), Qt::LeftButton);
  release(bar_->bar(), bar_->bar()->mapFromGlobal(g0 + QPoint(0, -10)));
  EXPECT_EQ(window_->geometry(), QRect(100, 91, 463, 324));  // from the edge the press put the cursor on

  // A move applies the full distance: (100, 91) plus (30, 20) gives (130, 111), and the size
  // stays.
  const QPoint inside(200, 10), g1 = bar_->bar()->mapToGlobal(inside);
  press(bar_->bar(), inside);
  move(bar_->bar(), bar_->bar()->mapFromGlobal(g1 + QPoint(30, 20)), Qt::LeftButton);
  release(bar_->bar(), bar_->bar()->mapFromGlobal(g1 + QPoint(30, 20)));
  EXPECT_EQ(window_->geometry(), QRect(130, 111, 463, 324));
}

TEST_F(TitleBarBehaviour, PointerShapesFollowTheEdges) {
  load();
  struct Case { QPoint p; Qt::CursorShape shape; } cases[] = {
      {{1, 150}, Qt::SizeHorCursor},    {{455, 150}, Qt::SizeHorCursor},  // right zone is 10 pixels
      {{200, 312}, Qt::SizeVerCursor},  {{200, 150}, Qt::ArrowCursor},
      {{460, 313}, Qt::SizeFDiagCursor}, {{1, 313}, Qt::SizeBDiagCursor},
  };
  for (const auto& c : cases) {
    move(window_, c.p);
    EXPECT_EQ(window_->cursor().shape(), c.shape) << c.p.x() << "," << c.p.y();
  }
  // The bar covers the window's top edge, so it receives these moves, yet the shape is set on the
  // window.
  move(bar_->bar(), {200, 1});
  EXPECT_EQ(window_->cursor().shape(), Qt::SizeVerCursor);
  move(bar_->bar(), {200, 10});
  EXPECT_EQ(window_->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TitleBarBehaviour, TrayIconMenuAndExecute) {
  PropertyStore s;
  s.write("Caption", QString("Halvio 语音呼叫系统服务端"));
  s.write("ShowSytemTrayIcon", true);
  load(s);
  EXPECT_EQ(tray_->adds, 1);
  EXPECT_EQ(tray_->tip, "Halvio 语音呼叫系统服务端");

  bar_->AddSysTrayItem(1, "隐藏界面");
  bar_->AddSysTrayItem(2, "显示界面", false, true);
  // A caption of a single dash makes a separator.
  bar_->AddSysTrayItem(3, "-");
  bar_->AddSysTrayItem(4, "退出程序", true);
  bar_->AddSysTrayItem(5, "灰", false, false, 2);
  bar_->AddSysTrayItem(6, "不可选", false, false, 1);
  const auto& items = bar_->trayMenu()->items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_FALSE(items[0].checked);
  EXPECT_TRUE(items[1].checked);
  EXPECT_TRUE(items[2].separator);
  EXPECT_TRUE(items[3].isDefault);
  EXPECT_EQ(items[4].state, TrayItemGreyed);
  EXPECT_EQ(items[5].state, TrayItemInert);

  bar_->AmendSysTrayItem(1, false, false, 0);  // stays without a check mark
  // State 7 is none of the known states and ends up as enabled.
  bar_->AmendSysTrayItem(4, false, true, 7);
  EXPECT_FALSE(items[0].checked);
  EXPECT_TRUE(items[3].checked);
  EXPECT_FALSE(items[3].isDefault);
  EXPECT_EQ(items[3].state, TrayItemEnabled);

  QSignalSpy spy(bar_, &VistaForm::Execute);
  // Zero stands for a menu closed without a choice. Execute is still emitted, with id 0.
  tray_->choice = 0;
  tray_->fire(TrayActivation::RightButtonUp);
  tray_->choice = 4;
  tray_->fire(TrayActivation::RightButtonUp);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][0].toInt(), 0);
  EXPECT_EQ(spy[1][0].toInt(), 4);
  EXPECT_EQ(tray_->lastMenu.items().size(), 6u);

  tray_->fire(TrayActivation::LeftDoubleClick);
  EXPECT_FALSE(window_->isVisible());
  // The minimised state is kept while the window is hidden, so the next double-click has to undo
  // both.
  EXPECT_TRUE(window_->windowState() & Qt::WindowMinimized);
  tray_->fire(TrayActivation::LeftDoubleClick);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());

  bar_->DeleteIconFromTray();
  EXPECT_FALSE(tray_->shown);
  bar_->DeleteIconFromTray();  // harmless twice
  EXPECT_EQ(tray_->removes, 1);
}

TEST_F(TitleBarBehaviour, WindowClosedFromTheTrayMenuIsNotTouchedAfterwards) {
  PropertyStore s;
  s.write("ShowSytemTrayIcon", true);
  load(s);
  bar_->AddSysTrayItem(4, "退出程序", true);
  QObject::connect(bar_, &VistaForm::Execute, window_, [this](int id) {
    if (id != 4) return;
    bar_->DeleteIconFromTray();
    // The window closes while the bar is still handling the tray event. The deletion waits for the
    // deferred event, so the bar survives until fire returns.
    window_->close();
  });
  tray_->choice = 4;
  const QPointer<VistaForm> bar(bar_);
  tray_->fire(TrayActivation::RightButtonUp);
  ASSERT_FALSE(bar.isNull());
  EXPECT_TRUE(bar_->isClosing());  // the unload with a tray menu marks the control closing
  EXPECT_EQ(bar_->trayMenu(), nullptr);
  EXPECT_FALSE(tray_->shown);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window_.isNull());
}

TEST(TitleBarTransparency, ResultsAndOpacity) {
  // The opacity is a whole step of 255: 15 percent leaves 216.75, rounded to 217, and 50 percent
  // leaves 127.5, rounded to 128. Rows with result 1 do not use their opacity.
  QWidget w;
  struct Case { std::int16_t perc; int result; double opacity; } cases[] = {
      {15, 0, 217 / 255.0}, {0, 0, 1.0}, {100, 0, 0.0}, {150, 1, 0.0}, {-1, 1, 0.0}, {50, 0, 128 / 255.0},
  };
  for (const auto& c : cases) {
    // Every case starts from 0.5, so a refused percentage shows as an unchanged opacity.
    w.setWindowOpacity(0.5);
    EXPECT_EQ(VistaForm::MakeSemiTransparent(&w, c.perc), c.result) << c.perc;
    // The tolerance is about half of one 1/255 step, so a level that is one step off fails.
    EXPECT_NEAR(w.windowOpacity(), c.result == 0 ? c.opacity : 0.5, 0.002) << c.perc;
  }
  EXPECT_EQ(VistaForm::MakeSemiTransparent(nullptr, 15), 2);
}

TEST_F(TitleBarBehaviour, TransparencyPropertyAppliesTheLevelToTheWindow) {
  PropertyStore s;
  s.write("Transparency", true);
  s.write("TransparencyLevel", 40);
  load(s);
  // 40 percent transparent leaves 255 * 0.6 = 153.
  EXPECT_NEAR(window_->windowOpacity(), 153 / 255.0, 0.002);
}

}  // namespace
}  // namespace skin

namespace skin {
namespace {

TEST(TrayTip, KeepsWhatSixtyThreeBytesOfTheCodePageHold) {
  EXPECT_EQ(trayTip("Halvio 语音呼叫系统服务端"), "Halvio 语音呼叫系统服务端");
  const QString long32 = QString(32, QChar(0x8BED));  // 64 bytes: one character too many
  // Each of these characters takes two bytes. 31 of them fill 62 bytes, and the 63rd stays unused
  // instead of holding half a character.
  EXPECT_EQ(trayTip(long32), QString(31, QChar(0x8BED)));
  EXPECT_EQ(trayTip(QString(70, 'a')), QString(63, 'a'));
  // One byte plus 31 times two is exactly 63, so nothing is cut.
  EXPECT_EQ(trayTip("a" + QString(31, QChar(0x8BED))), "a" + QString(31, QChar(0x8BED)));
}

}  // namespace
}  // namespace skin
