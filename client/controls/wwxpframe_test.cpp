/*
 * Drives the frame control through its setters and compares single pixels, or colours found
 * somewhere in a rectangle, with exact expected values. The drawing tests share a fixture that
 * sizes the frame and measures a short caption, and they place their probes from those
 * measurements, since the font differs between machines. The image has to be up to date as soon as
 * a setter returns, because the widget is not shown and no event loop runs. The remaining tests
 * cover access keys, the property store and mouse input, which is sent straight to the widget and
 * logged as text.
 */
#include "wwxpframe.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controlerror.h"
#include "testprobe.h"

namespace controls {
namespace {

using skin::rgb;

constexpr Colour kFace = rgb(212, 208, 200);  // the system's button face
// The gradient expectations depend on this size: column 100 and row 50 lie exactly halfway.
constexpr int kW = 200, kH = 100;

Colour At(const WwXpFrame& f, int x, int y) { return test::At(f.image(), x, y); }
bool HasColour(const WwXpFrame& f, QRect r, Colour c) { return test::HasColour(f.image(), r, c); }

// One expected pixel. Coordinates counted from the far edge keep the tables readable: with a 200
// by 100 image, (-1, -2) resolves to (199, 98).
struct Probe {
  int x, y;  // negative: from the right or bottom edge (-1 is the last column or row)
  Colour want;
  const char* what;
};

// Compares the image with a table of probes. The size is asserted first so that no probe reads
// outside the image; that failure leaves this function only, and the calling test goes on.
void Check(const WwXpFrame& f, const std::vector<Probe>& probes, const char* name) {
  ASSERT_EQ(f.image().size(), QSize(kW, kH));
  for (const Probe& p : probes) {
    const int x = p.x < 0 ? kW + p.x : p.x, y = p.y < 0 ? kH + p.y : p.y;
    EXPECT_EQ(At(f, x, y), p.want) << name << " (" << x << ", " << y << "): " << p.what;
  }
}

// Holds a frame with the caption "Ab" and its measurements. h2 and cw are taken once, so a test
// that changes the caption must measure again or set "Ab" back before using them.
class FrameTest : public testing::Test {
 protected:
  void SetUp() override {
    f.resize(kW, kH);
    f.SetCaption("Ab");
    h2 = f.captionHeight() / 2;
    cw = f.captionWidth();
    // The probes need a caption of real size to tell the line, the gap and the space above apart.
    // A fatal failure here keeps the test body from running.
    ASSERT_GT(f.captionHeight(), 8);
    ASSERT_GT(cw, 4);
  }
  WwXpFrame f;
  int h2 = 0, cw = 0;
};

// Type 3 draws its outline in FrameColor. With a caption 16 high, h2 is 8: the top line lies in
// row 10, the sides run from row 12 to row 97, and row 98 is already background at the outer
// columns, because the corners are single pixels set one step inwards.
TEST_F(FrameTest, RoundedFrameInFrameColourWithCaptionGap) {
  const Colour grey = rgb(128, 128, 128), back = rgb(239, 231, 214);
  f.SetFrameType(3);
  f.SetFrameColor(grey);
  f.SetBackColor(back);
  f.SetForeColor(rgb(0, 0, 192));
  Check(f,
        {{0, h2 + 4, grey, "left side starts 4 below the top line"},
         {0, h2 + 3, back, "above the left side"},
         {0, -3, grey, "left side ends"},
         {0, -2, back, "left side excludes its end point"},
         {-1, h2 + 4, grey, "right side"},
         {2, h2 + 2, grey, "top line starts"},
         {7, h2 + 2, grey, "top line before the caption"},
         {cw + 8, h2 + 2, grey, "top line after the caption"},
         {-3, h2 + 2, grey, "top line end and top right corner"},
         {-2, h2 + 2, back, "top line excludes W - 2"},
         {2, -1, grey, "bottom line"},
         {1, -1, back, "bottom line excludes x = 1"},
         {1, h2 + 3, grey, "top left corner"},
         {-2, h2 + 4, grey, "top right corner"},
         {-2, -2, grey, "bottom right corner"},
         {-2, -3, grey, "bottom right corner"},
         {1, -2, grey, "bottom left corner"},
         {0, -1, back, "outside the bottom left corner"},
         {0, 0, back, "background"},
         {100, 50, back, "background"}},
        "type 3");
  // Searches a rectangle instead of probing one pixel, since the glyph shapes depend on the font.
  EXPECT_TRUE(HasColour(f, QRect(8, 3, cw + 2, f.captionHeight()), rgb(0, 0, 192)));
  // Columns 0 to 7 must stay free of the text colour, which pins the caption's left edge at x = 8.
  EXPECT_FALSE(HasColour(f, QRect(0, 0, 8, kH), rgb(0, 0, 192)));
  // Blanks draw no glyph pixels, so the whole gap shows.
  f.SetCaption("    ");
  // cw still belongs to "Ab", so the gap is checked with the new width. If the blanks measure 12,
  // the gap covers columns 8 to 19 and the line resumes at column 20.
  const int blanks = f.captionWidth();
  Check(f,
        {{7, h2 + 2, grey, "top line before the caption"},
         {8, h2 + 2, back, "gap from x = 8"},
         {blanks + 7, h2 + 2, back, "gap ends before captionWidth + 8"},
         {blanks + 8, h2 + 2, grey, "top line after the caption"}},
        "type 3, blank caption");
}

// Type 2 takes its line colour from the scheme number instead of FrameColor. Scheme 7 also fills
// with white, and a disabled frame uses grey for both line and caption, whatever the scheme.
TEST_F(FrameTest, ThemedSchemesAndDisabledColours) {
  struct Case {
    std::int32_t xp;
    bool enabled;
    Colour line, fill, caption;
  } cases[] = {
      {1, true, rgb(191, 184, 191), rgb(1, 2, 3), rgb(0, 0, 0)},
      {2, true, rgb(209, 208, 190), rgb(1, 2, 3), rgb(0, 0, 0)},
      {3, true, rgb(209, 208, 190), rgb(1, 2, 3), rgb(0, 0, 0)},
      {7, true, rgb(191, 184, 191), rgb(255, 255, 255), rgb(0, 0, 0)},
      {2, false, rgb(128, 128, 128), rgb(1, 2, 3), rgb(180, 180, 180)},
      {2, true, rgb(209, 208, 190), rgb(1, 2, 3), rgb(0, 0, 0)},  // enabled again
  };
  // Set once for all cases: the fill returns to this colour after scheme 7, so the scheme's white
  // must not overwrite the property.
  f.SetBackColor(rgb(1, 2, 3));
  // A new frame is already type 2, so the test does not set it.
  EXPECT_EQ(f.FrameType(), 2);
  // The cases run in order on the same frame. The last one repeats the second to show that
  // disabling leaves no colour behind.
  for (const Case& c : cases) {
    f.SetXpFrameType(c.xp);
    f.SetEnabled(c.enabled);
    const std::string name = "scheme " + std::to_string(c.xp) + (c.enabled ? "" : " disabled");
    Check(f, {{0, h2 + 4, c.line, "left side"}, {-2, -2, c.line, "corner"}, {50, 50, c.fill, "fill"}},
          name.c_str());
    EXPECT_TRUE(HasColour(f, QRect(8, 3, cw + 2, f.captionHeight()), c.caption)) << name;
  }
}

// The etched frame is a grey outline with a white one beside it, one pixel further right and down.
// Grey therefore ends at W - 2 and white at W - 1.
TEST_F(FrameTest, EtchedFrame) {
  const Colour white = rgb(255, 255, 255), grey = rgb(128, 128, 128);
  f.SetFrameType(1);
  // Choosing type 1 also changes the BackColor property to the button face, so a background wanted
  // with this type has to be set afterwards.
  EXPECT_EQ(f.BackColor(), kFace);
  // The grey top line runs through the middle of the caption: a height of 16 gives row 10, with
  // the white line in row 11.
  const int t = h2 + 2;
  Check(f,
        {{0, t + 5, grey, "grey left"},
         {1, t + 5, white, "white left"},
         {-2, t + 5, grey, "grey right at W - 2"},
         {-1, t + 5, white, "white right at W - 1"},
         {-1, t, white, "single white pixel at (W - 1, t)"},
         {0, -1, white, "single white pixel at (0, H - 1)"},
         {5, -2, grey, "grey bottom"},
         {5, -1, white, "white bottom"},
         {cw + 15, t, grey, "grey top"},
         {cw + 15, t + 1, white, "white top"},
         {9, t, kFace, "the caption area covers the top line"},
         {5, t - 1, kFace, "above the frame"}},
        "type 1 with caption");
  // Without a caption the top line no longer follows the font and sits at the fixed row 6.
  f.SetCaption("");
  Check(f, {{20, 6, grey, "grey top 6 below the top"}, {20, 7, white, "white top"},
            {20, 5, kFace, "above"}},
        "type 1 without caption");
  // Restores the caption that cw was measured for.
  f.SetCaption("Ab");
  f.SetEnabled(false);
  // A disabled caption is drawn twice, in grey and in white one pixel right and down, hence the
  // second rectangle shifted by one.
  EXPECT_TRUE(HasColour(f, QRect(9, 2, cw + 2, f.captionHeight()), grey));
  EXPECT_TRUE(HasColour(f, QRect(10, 3, cw + 2, f.captionHeight()), white));
}

TEST_F(FrameTest, Backgrounds) {
  f.SetFrameType(0);  // background only
  f.SetBackColor(rgb(0, 0, 0));
  f.SetBKEndColor(rgb(255, 200, 100));
  f.SetGradientDirection(1);
  EXPECT_EQ(At(f, 0, 50), rgb(0, 0, 0));
  // Halfway from black to (255, 200, 100) is (127.5, 100, 50), and the fraction is cut off.
  EXPECT_EQ(At(f, 100, 50), rgb(127, 100, 50));
  EXPECT_EQ(At(f, 100, 40), At(f, 100, 60)) << "horizontal gradient: columns are plain";
  f.SetGradientDirection(2);
  EXPECT_EQ(At(f, 50, 0), rgb(0, 0, 0));
  // Row 50 of 100 is halfway down, so the vertical gradient gives the same mixture as the
  // horizontal one.
  EXPECT_EQ(At(f, 50, 50), rgb(127, 100, 50));
  EXPECT_EQ(At(f, 40, 50), At(f, 60, 50));
  f.SetGradientDirection(3);
  EXPECT_EQ(At(f, 50, 50), kFace) << "no background is painted";
  // System colours are translated first.
  f.SetBackColor(skin::sys::Highlight);
  // Direction 0 is the plain fill, so the pixel shows BackColor alone and the end colour plays no
  // part.
  f.SetGradientDirection(0);
  EXPECT_EQ(At(f, 50, 50), rgb(10, 36, 106));
}

TEST_F(FrameTest, Caption3DAddsADarkerCopyOneDownAndRight) {
  f.SetForeColor(rgb(100, 50, 200));
  f.SetCaption3D(true);
  // The copy is 63 darker in each channel and stops at zero: 100 gives 37, 50 gives 0 and 200
  // gives 137.
  EXPECT_TRUE(HasColour(f, QRect(8, 3, cw + 2, f.captionHeight()), rgb(37, 0, 137)));
  // The caption itself keeps ForeColor; its rectangle starts one pixel left of and above that of
  // the copy.
  EXPECT_TRUE(HasColour(f, QRect(7, 2, cw + 2, f.captionHeight()), rgb(100, 50, 200)));
}

// A doubled ampersand is not simply skipped: "A&&b" gives 'a', yet "a&&b&&c" gives none. In
// "A&&&b" the third ampersand marks the 'b', and one at the very end marks nothing.
TEST(FrameAccessKey, FromTheCaption) {
  struct Case {
    const char* caption;
    char key;  // 0: none
  } cases[] = {
      {"A&b", 'b'}, {"&Hello", 'h'}, {"A&&b", 'a'}, {"x&&y&Z", 'z'}, {"a&&b&&c", 0},
      {"ab&", 0},   {"&", 0},        {"&&", 0},     {"a", 0},         {"", 0},
      {"no key", 0}, {"A&&&b", 'b'},
  };
  for (const Case& c : cases) {
    const QChar got = CaptionAccessKey(c.caption);
    // The zero in the table stands for a null QChar, which is what a caption without a key
    // returns.
    EXPECT_EQ(got, c.key ? QChar(c.key) : QChar()) << c.caption;
  }
  WwXpFrame f;
  f.SetCaption(" 提示&X信息");
  // Goes through the setter to show that the stored key follows the caption, is lower-cased and is
  // found between non-Latin characters.
  EXPECT_EQ(f.AccessKey(), QChar('x'));
}

// Writes a fully changed frame to a store and reads it into another one. Only values that differ
// from the defaults are written, so each property is changed first.
TEST(FrameProperties, StoreKeysOrderAndDefaults) {
  WwXpFrame f(nullptr, "Frame7");
  EXPECT_EQ(f.Caption(), "Frame7");
  skin::PropertyStore empty;
  f.WriteProperties(empty);
  EXPECT_EQ(empty.keys(), QStringList{"Caption"}) << "only the name differs from the defaults";

  std::vector<QString> told;
  f.SetPropertyListener([&](const QString& name) { told.push_back(name); });
  f.SetBackColor(rgb(1, 2, 3));
  f.SetForeColor(rgb(4, 5, 6));
  f.SetFrameColor(rgb(7, 8, 9));
  f.SetEnabled(false);
  f.SetCaption3D(true);
  f.SetBKEndColor(rgb(10, 11, 12));
  QFont font = f.Font();
  // Made relative to the current size, so the font differs from the default on any machine.
  font.setPointSize(font.pointSize() + 5);
  f.SetFont(font);
  f.SetFrameType(3);
  f.SetXpFrameType(2);
  f.SetGradientDirection(2);
  f.SetCaption("Box");
  // Eleven setters were called with new values, and each has to notify the listener once.
  EXPECT_EQ(told.size(), 11u);

  skin::PropertyStore store;
  f.WriteProperties(store);
  EXPECT_EQ(store.keys(), (QStringList{"BackColor", "ForeColor", "FrameColor", "Enabled", "Caption3D",
                                       "BKEndColor", "Font", "FrameType", "XpFrameType",
                                       "GradientDirection", "Caption"}));

  WwXpFrame g;
  g.ReadProperties(store);
  // Reading has an order of its own and asks for hWnd, which is not among the written keys.
  EXPECT_EQ(store.readLog(),
            (QStringList{"BackColor", "ForeColor", "Framecolor", "Enabled", "Font", "hWnd", "FrameType",
                         "XpFrameType", "GradientDirection", "Caption", "Caption3D", "BKEndColor"}));
  EXPECT_EQ(g.BackColor(), rgb(1, 2, 3));
  EXPECT_EQ(g.FrameColor(), rgb(7, 8, 9)) << "written \"FrameColor\", read \"Framecolor\"";
  EXPECT_FALSE(g.Enabled());
  // The property also has to reach QWidget's own enabled state, not just the stored flag.
  EXPECT_FALSE(g.isEnabled());
  EXPECT_TRUE(g.Caption3D());
  EXPECT_EQ(g.Font().pointSize(), font.pointSize());
  EXPECT_EQ(g.FrameType(), 3);
  EXPECT_EQ(g.Caption(), "Box");
  EXPECT_EQ(g.lineColor(), rgb(128, 128, 128)) << "disabled";
  // Disabling only replaces the colour in use; the FrameColor that was read comes back on
  // enabling.
  g.SetEnabled(true);
  EXPECT_EQ(g.lineColor(), rgb(7, 8, 9));

  // Nothing stored: the defaults, and "WwXpFrame" as the caption; an unreadable value keeps
  // what the control had.
  skin::PropertyStore odd;
  // The lower-case key must still be found. If it were missed, FrameType would fall back to the
  // default 2 instead of keeping the 3 checked below.
  odd.write("frametype", QVariant("not a number"));
  g.ReadProperties(odd);
  EXPECT_EQ(g.Caption(), "WwXpFrame");
  EXPECT_EQ(g.BackColor(), rgb(255, 255, 255));
  EXPECT_EQ(g.FrameColor(), rgb(191, 184, 191));
  EXPECT_TRUE(g.Enabled());
  EXPECT_EQ(g.FrameType(), 3);
}

// The error code depends on the design mode, so both modes are tried, and the refused value must
// leave hwnd at 0.
TEST(FrameProperties, HwndRefusesToBeSet) {
  WwXpFrame f;
  for (bool design : {false, true}) {
    f.SetDesignMode(design);
    try {
      f.SetHwnd(5);
      ADD_FAILURE() << "accepted";
    } catch (const ControlError& e) {
      EXPECT_EQ(e.Code(), design ? 387u : 382u);
    }
    EXPECT_EQ(f.hwnd(), 0);
  }
}

// Records the signals as text, for example "down 1 0 9,9" for button, shift state and position.
// The connected lambdas keep a pointer to this object, so it must stay in place while the frame
// can still raise events.
struct MouseLog {
  std::vector<std::string> events;
  void attach(WwXpFrame& f) {
    // Builds one handler per signal name, since the three mouse signals share the same parameters.
    auto rec = [this](const char* n) {
      return [this, n](short b, short s, float x, float y) {
        events.push_back(std::string(n) + " " + std::to_string(b) + " " + std::to_string(s) + " " +
                         std::to_string(int(x)) + "," + std::to_string(int(y)));
      };
    };
    QObject::connect(&f, &WwXpFrame::MouseDown, rec("down"));
    QObject::connect(&f, &WwXpFrame::MouseMove, rec("move"));
    QObject::connect(&f, &WwXpFrame::MouseUp, rec("up"));
    QObject::connect(&f, &WwXpFrame::Click, [this] { events.push_back("click"); });
  }
};

// Delivers the event synchronously, so the log is complete on return. As in Qt, a move has no
// button of its own, and the held set includes the button on a press but no longer on its release.
void Send(QWidget& w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held,
          Qt::KeyboardModifiers m = Qt::NoModifier) {
  QMouseEvent e(t, QPointF(p), QPointF(w.mapToGlobal(p)), b, held, m);
  QApplication::sendEvent(&w, &e);
}

TEST(FrameMouse, EventsAsReported) {
  using E = QEvent;
  struct Step {
    E::Type type;
    QPoint at;
    Qt::MouseButton button;
    Qt::MouseButtons held;
    Qt::KeyboardModifiers mods;
  };
  // In the double-click case the second press is reported as "down 1 1 1,1", although the event
  // lies at 9,9 without modifiers, and the release after it raises no second click.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> want;
  } cases[] = {
      {"right button raises nothing",
       {{E::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton, {}},
        {E::MouseMove, {6, 6}, Qt::NoButton, Qt::RightButton, {}},
        {E::MouseButtonRelease, {6, 6}, Qt::RightButton, Qt::NoButton, {}}},
       {}},
      {"left click with shift",
       {{E::MouseButtonPress, {5, 7}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier},
        {E::MouseMove, {6, 8}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier},
        {E::MouseButtonRelease, {6, 8}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier}},
       {"down 1 1 5,7", "move 1 1 6,8", "up 1 1 6,8", "click"}},
      {"moves outside the control or with another button are not reported",
       {{E::MouseMove, {30, 30}, Qt::NoButton, Qt::NoButton, {}},
        {E::MouseMove, {120, 30}, Qt::NoButton, Qt::LeftButton, {}},
        {E::MouseMove, {30, 30}, Qt::NoButton, Qt::MiddleButton, {}}},
       {"move 0 0 30,30"}},
      {"middle button: no click",
       {{E::MouseButtonPress, {5, 5}, Qt::MiddleButton, Qt::MiddleButton, {}},
        {E::MouseButtonRelease, {5, 5}, Qt::MiddleButton, Qt::NoButton, {}}},
       {"down 4 0 5,5", "up 4 0 5,5"}},
      {"double-click",
       {{E::MouseButtonPress, {9, 9}, Qt::LeftButton, Qt::LeftButton, {}},
        {E::MouseButtonRelease, {9, 9}, Qt::LeftButton, Qt::NoButton, {}},
        {E::MouseButtonDblClick, {9, 9}, Qt::LeftButton, Qt::LeftButton, {}},
        {E::MouseButtonRelease, {9, 9}, Qt::LeftButton, Qt::NoButton, {}}},
       {"down 1 0 9,9", "up 1 0 9,9", "click", "down 1 1 1,1", "up 1 0 9,9"}},
  };
  for (const Case& c : cases) {
    WwXpFrame f;
    // At 100 by 50, the move to x = 120 falls outside while 30,30 is inside.
    f.resize(100, 50);
    MouseLog log;
    log.attach(f);
    for (const Step& s : c.steps) Send(f, s.type, s.at, s.button, s.held, s.mods);
    EXPECT_EQ(log.events, c.want) << c.name;
  }
  // Sent directly to the widget, these events still get no further, because QWidget ignores mouse
  // events while it is disabled.
  WwXpFrame off;
  off.resize(100, 50);
  off.SetEnabled(false);
  MouseLog log;
  log.attach(off);
  Send(off, E::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  Send(off, E::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(log.events.empty()) << "a disabled frame raises nothing";
}

}  // namespace
}  // namespace controls
