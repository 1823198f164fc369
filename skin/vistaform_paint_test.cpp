// Drawing of the title bar: probe tables on the rendered images and the window region.
#include "skin/faketray.h"
#include "skin/gdi.h"
#include "skin/titlepaint.h"
#include "skin/vistaform.h"

#include <gtest/gtest.h>

#include <memory>

namespace skin {
namespace {

// Checks the drawing by comparing single pixels and region points with exact colours and
// memberships. The first tests call the gradient, glyph and region routines on small images of
// their own. The later ones build a VistaForm on a window and read its bar image, window image and
// mask, which ReadProperties fills without the window being shown. Gradient colours are compared
// after a round trip through 16 bits, so they differ slightly from the scheme's values. The last
// tests cover how properties are read, written and announced.
struct Probe {
  int x, y;
  QColor colour;
};

// Uses EXPECT, so one run reports every wrong pixel with its coordinates instead of stopping at
// the first.
void expectProbes(const QImage& img, std::initializer_list<Probe> probes, const char* what) {
  for (const Probe& p : probes)
    EXPECT_EQ(pixel(img, p.x, p.y), p.colour) << what << " at (" << p.x << ", " << p.y << ")";
}

TEST(TitleGradient, RoundsHalfEvenAndReadsBackFromSixteenBits) {
  // The step is taken over height - 1 rows, so row 25 lands on the bottom colour. Red on row 1 is
  // 148 - 112 / 25 = 143.52, which rounds to 144 and reads back from five bits as 148. Cutting it
  // to 143 would give 140.
  const QImage g = gradientPicture(10, 26, QColor(148, 151, 158), QColor(36, 38, 50));
  ASSERT_EQ(g.height(), 26);
  expectProbes(g, {{0, 0, QColor(148, 150, 156)},   // the top colour, through RGB565
                   {9, 1, QColor(148, 146, 156)},   // (143.52, 146.48, 153.68) rounded first
                   {5, 25, QColor(33, 36, 49)}},    // the bottom colour
               "style 1 gradient");
  // A bar one pixel high takes the top colour instead of dividing by zero.
  const QImage one = gradientPicture(4, 1, QColor(152, 180, 208), QColor(185, 209, 234));
  EXPECT_EQ(pixel(one, 3, 0), through16bpp(QColor(152, 180, 208)));
  // An empty size gives a null image, not an error.
  EXPECT_TRUE(gradientPicture(0, 26, Qt::black, Qt::white).isNull());
}

// Glyph faces on a 200-pixel bar: probe columns inside each box's face rows, clear of the
// symbols; rows 7 (a flat row), 13 (shade 1) and 19 (shade 7).
TEST(TitleGlyphs, FaceRowsFollowTheLookInEachBox) {
  // A colour that no glyph uses, so a pixel that still has it was not drawn on.
  const QColor marker(1, 2, 3);
  struct Case {
    const char* name;
    int glyph;  // 0 minimise, 1 maximise, 2 close
    // The first flag says the pointer is over the glyph, the second that it was pressed there.
    GlyphFlags flags;
    QColor flat, shade1, shade7;  // invalid: untouched
  };
  // A default QColor is invalid. The checks below turn it into the marker, meaning the face must
  // be left as it was.
  const QColor none;
  const Case cases[] = {
      {"min normal", 0, {false, false}, QColor(184, 189, 192), QColor(53, 62, 67), QColor(57, 62, 66)},
      {"min hover", 0, {true, false}, QColor(196, 202, 209), QColor(91, 105, 123), QColor(151, 170, 186)},
      {"min pressed", 0, {true, true}, QColor(77, 77, 77), QColor(43, 43, 43), QColor(102, 102, 102)},
      {"min pressed away", 0, {false, true}, none, none, none},
      {"max normal", 1, {false, false}, QColor(184, 189, 192), QColor(53, 62, 67), QColor(57, 62, 66)},
      {"max hover", 1, {true, false}, QColor(196, 202, 209), QColor(91, 105, 123), QColor(151, 170, 186)},
      {"max pressed", 1, {true, true}, QColor(77, 77, 77), QColor(43, 43, 43), QColor(102, 102, 102)},
      {"max pressed away", 1, {false, true}, none, none, none},
      {"close normal", 2, {false, false}, QColor(228, 159, 146), QColor(184, 67, 44), QColor(213, 133, 118)},
      {"close hover", 2, {true, false}, QColor(252, 185, 173), QColor(210, 35, 2), QColor(232, 160, 86)},
      {"close pressed", 2, {true, true}, QColor(191, 143, 118), QColor(131, 24, 0), QColor(193, 147, 74)},
      {"close pressed away", 2, {false, true}, none, none, none},
  };
  ColourScheme s;
  ASSERT_TRUE(loadColourScheme(1, s));
  const BarGeometry g{200, 26, 15, 15};
  // These columns are 75, 42 and 10 pixels from the right edge, one on the face of each box.
  const int probeX[] = {125, 158, 190};
  for (const Case& c : cases) {
    // Each case gets a fresh image, so nothing drawn by an earlier look can pass for this one.
    QImage bar(200, 26, QImage::Format_RGB32);
    bar.fill(marker);
    if (c.glyph == 0) drawMinimiseGlyph(bar, g, s, 1, c.flags);
    if (c.glyph == 1) drawMaximiseGlyph(bar, g, s, 1, c.flags, false);
    if (c.glyph == 2) drawCloseGlyph(bar, g, s, 1, c.flags);
    const int x = probeX[c.glyph];
    EXPECT_EQ(pixel(bar, x, 7), c.flat.isValid() ? c.flat : marker) << c.name;
    EXPECT_EQ(pixel(bar, x, 13), c.shade1.isValid() ? c.shade1 : marker) << c.name;
    EXPECT_EQ(pixel(bar, x, 19), c.shade7.isValid() ? c.shade7 : marker) << c.name;
    // Box outline and inner highlight are drawn in every look.
    const QColor border = c.glyph == 2 ? QColor(67, 20, 34) : QColor(36, 38, 50);
    // Rows 5 and 21 are the top and bottom of the outline. They are checked for the pressed-away
    // look too, where only the face is skipped.
    EXPECT_EQ(pixel(bar, x, 5), border) << c.name;
    EXPECT_EQ(pixel(bar, x, 21), border) << c.name;
  }
}

TEST(TitleGlyphs, LightStyleAddsItsOuterLinesShadowsAndCorners) {
  ColourScheme s;
  ASSERT_TRUE(loadColourScheme(0, s));
  const BarGeometry g{200, 26, 15, 15};
  QImage bar(200, 26, QImage::Format_RGB32);
  // Black stands out from the light lines expected here, so an outer line or corner that was not
  // drawn is noticed.
  bar.fill(Qt::black);
  drawMinimiseGlyph(bar, g, s, 0, {});
  drawCloseGlyph(bar, g, s, 0, {});
  // The minimise face differs from style 1, (193, 211, 231) instead of (184, 189, 192) on row 7,
  // while the normal close face has the same colour there in both styles.
  expectProbes(bar,
               {{101, 5, QColor(145, 170, 196)},   // outer line left of the minimise outline
                {125, 7, QColor(193, 211, 231)},   // light face
                {125, 13, QColor(152, 177, 204)},
                {111, 13, QColor(83, 86, 102)},    // symbol outline at 195
                {111, 14, QColor(255, 255, 255)},  // symbol fill rows
                {111, 15, QColor(220, 220, 220)},
                {165, 5, QColor(160, 166, 188)},   // close-box corner pixels
                {193, 21, QColor(160, 166, 188)},
                {190, 7, QColor(228, 159, 146)}},
               "style 0 glyphs");
}

TEST(TitleGlyphs, MaximiseBoxShowsRestoreSymbolWhileMaximised) {
  ColourScheme s;
  ASSERT_TRUE(loadColourScheme(1, s));
  const BarGeometry g{200, 26, 15, 15};
  QImage normal(200, 26, QImage::Format_RGB32), maximised(200, 26, QImage::Format_RGB32);
  normal.fill(Qt::black);
  maximised.fill(Qt::black);
  drawMaximiseGlyph(normal, g, s, 1, {}, false);
  drawMaximiseGlyph(maximised, g, s, 1, {}, true);
  // The same two pixels are read in both images. The maximise symbol covers them with its fill and
  // outline, while the restore symbol leaves them showing the plain face. Only the last argument
  // of the two calls differs.
  expectProbes(normal, {{149, 10, QColor(255, 255, 255)}, {144, 9, QColor(83, 86, 102)}}, "maximise symbol");
  expectProbes(maximised, {{149, 10, QColor(53, 62, 67)}, {144, 9, QColor(184, 189, 192)}}, "restore symbol");
}

TEST(TitleRegion, KeyPixelsLeaveTheRegionOnceEvenOnNarrowWindows) {
  // Eight columns are fewer than two five-pixel corners side by side, so a pixel can belong to
  // both. It must be out of the region all the same.
  QImage pic(8, 6, QImage::Format_RGB32);
  pic.fill(Qt::white);
  for (int x = 0; x < 8; ++x) setPixel(pic, x, 0, QColor(255, 0, 255));
  setPixel(pic, 7, 5, QColor(255, 0, 255));  // row 5 is never tested
  const QRegion r = regionFromPicture(pic, 8, 6, QColor(255, 0, 255));
  for (int x = 0; x < 8; ++x) EXPECT_FALSE(r.contains(QPoint(x, 0))) << x;
  EXPECT_TRUE(r.contains(QPoint(7, 5)));
  EXPECT_TRUE(r.contains(QPoint(4, 1)));
  // A window wider than its picture: columns past the picture stay in.
  EXPECT_TRUE(regionFromPicture(pic, 12, 6, QColor(255, 0, 255)).contains(QPoint(11, 0)));
}

// Holds a window of 463 by 315 that is not shown unless a test does so. The window owns the bar,
// and the bar owns the tray.
class TitleBarWindow : public testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(463, 315);
    auto tray = std::make_unique<FakeTray>();
    tray_ = tray.get();
    bar_ = new VistaForm(window_.get(), "VistaForm1", std::move(tray));
  }
  void read(PropertyStore s) { bar_->ReadProperties(s); }
  // Style 1 with a white caption. An H begins with a full upright stem, which gives textStart a
  // clear first column to find.
  PropertyStore dark() {
    PropertyStore s;
    s.write("Style", 1);
    s.write("ForeColor", 0xFFFFFF);
    s.write("Caption", QString("HHHH"));
    return s;
  }
  // Leftmost column from x0 in rows 7..18 that differs clearly from the bar's gradient.
  int textStart(int x0) const {
    const QImage& img = bar_->barImage();
    // The plain gradient is rebuilt from the colours of style 1, so this helper only works for
    // bars in that style.
    const QImage grad = gradientPicture(img.width(), img.height(), QColor(148, 151, 158), QColor(36, 38, 50));
    // The scan ends at column 120, far from the caption buttons, which would otherwise count as
    // text.
    for (int x = x0; x < 120; ++x)
      for (int y = 7; y < 19; ++y) {
        const QColor a = pixel(img, x, y), b = pixel(grad, x, y);
        // The three channel differences are added up and must exceed 90, so the faint edge pixels
        // of smoothed text are not taken for its start.
        if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 90)
          return x;
      }
    // No text found. The callers expect a lower bound of 6 or more, so -1 fails them.
    return -1;
  }
  std::unique_ptr<QWidget> window_;
  FakeTray* tray_ = nullptr;
  VistaForm* bar_ = nullptr;
};

TEST_F(TitleBarWindow, DarkBarFrameAndCutCorners) {
  read(dark());
  const QImage& b = bar_->barImage();
  ASSERT_EQ(b.width(), 463);
  ASSERT_EQ(b.height(), 26);
  const QColor black(0, 0, 0), key(255, 0, 255), light(224, 224, 224), mid(180, 184, 185);
  // The key colour marks the pixels to be cut from the window. The right corner mirrors the left:
  // column x on one side is column 462 - x on the other.
  expectProbes(b,
               {{300, 1, QColor(148, 146, 156)}, {300, 25, QColor(33, 36, 49)},  // gradient rows
                {300, 0, black}, {0, 12, black}, {1, 12, light}, {462, 12, black}, {461, 12, mid},
                {0, 0, key}, {4, 0, key}, {2, 1, key}, {1, 2, key}, {0, 3, key}, {0, 4, key},
                {3, 1, black}, {4, 1, black}, {2, 2, black}, {1, 3, black}, {1, 4, black}, {5, 0, black},
                {462, 0, key}, {458, 0, key}, {460, 1, key}, {461, 2, key}, {462, 3, key}, {462, 4, key},
                {458, 1, black}, {459, 1, black}, {460, 2, black}, {461, 3, black}, {461, 4, black}},
               "dark bar");
  const QImage& w = bar_->windowImage();
  // The background is taken from the palette, as its colour depends on the platform's style.
  const QColor bottom(36, 38, 50), back = window_->palette().color(window_->backgroundRole());
  // From the outside in, the frame is one black line, one light or mid line and two lines in the
  // gradient's bottom colour. The left side has the light line, the right and bottom sides the mid
  // one. The fifth pixel is already background.
  expectProbes(w,
               {{0, 100, black}, {1, 100, light}, {2, 100, bottom}, {3, 100, bottom}, {4, 100, back},
                {462, 100, black}, {461, 100, mid}, {460, 100, bottom}, {459, 100, bottom}, {458, 100, back},
                {200, 314, black}, {200, 313, mid}, {200, 312, bottom}, {200, 311, bottom}, {200, 310, back},
                {462, 314, black},
                {300, 25, QColor(33, 36, 49)}},  // the bar is the window's background picture too
               "window frame");

  // Each top corner loses five pixels in row 0, three in row 1, two in row 2 and one each in rows
  // 3 and 4. These are the key-coloured pixels of the bar. The bottom corners stay square, and
  // column 463 is already outside the window.
  struct MaskCase { int x, y; bool in; } mask[] = {
      {0, 0, false}, {4, 0, false}, {5, 0, true}, {2, 1, false}, {3, 1, true}, {1, 2, false}, {2, 2, true},
      {0, 3, false}, {1, 3, true}, {0, 4, false}, {1, 4, true}, {0, 5, true},
      {462, 0, false}, {458, 0, false}, {457, 0, true}, {460, 1, false}, {459, 1, true}, {461, 2, false},
      {460, 2, true}, {462, 3, false}, {461, 3, true}, {462, 4, false}, {461, 4, true}, {462, 5, true},
      {462, 314, true}, {0, 314, true}, {463, 100, false}};
  for (const auto& m : mask)
    EXPECT_EQ(window_->mask().contains(QPoint(m.x, m.y)), m.in) << "mask (" << m.x << ", " << m.y << ")";
}

TEST_F(TitleBarWindow, MaximisedKeepsSquareCornersUntilRestored) {
  read(dark());
  window_->showMaximized();
  ASSERT_TRUE(window_->isMaximized());
  const int w = window_->width();
  // All of these points except the last lie in a corner cut of a normal window, as does the last,
  // (w - 1, 4), on the right side.
  for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(1, 1), QPoint(w - 1, 4)})
    EXPECT_TRUE(window_->mask().contains(p)) << p.x() << "," << p.y();
  EXPECT_NE(pixel(bar_->barImage(), 0, 0), QColor(255, 0, 255));
  // 51 pixels from the right edge is column 149 on a bar of 200, the pixel that tells the two
  // symbols apart in the glyph test.
  EXPECT_EQ(pixel(bar_->barImage(), w - 51, 10), QColor(53, 62, 67));  // restore symbol
  window_->showNormal();
  EXPECT_FALSE(window_->mask().contains(QPoint(0, 0)));
  EXPECT_EQ(pixel(bar_->barImage(), 0, 0), QColor(255, 0, 255));
  // The width is read again, because restoring the window has moved the glyph.
  EXPECT_EQ(pixel(bar_->barImage(), window_->width() - 51, 10), QColor(255, 255, 255));
}

TEST_F(TitleBarWindow, HiddenButtonsLeaveOnlyTheCloseBoxAtItsPlace) {
  PropertyStore s = dark();
  s.write("ShowMinimiseButton", false);
  s.write("ShowMaximiseButton", false);
  read(s);
  const QImage& b = bar_->barImage();
  // The gradient only changes from row to row, so column 0 stands for any column.
  const QImage grad = gradientPicture(463, 26, QColor(148, 151, 158), QColor(36, 38, 50));
  EXPECT_EQ(pixel(b, 463 - 75, 7), pixel(grad, 0, 7));   // no minimise face
  EXPECT_EQ(pixel(b, 463 - 42, 13), pixel(grad, 0, 13)); // no maximise face
  // The close box keeps its distance to the right edge and does not depend on the other two being
  // shown.
  EXPECT_EQ(pixel(b, 463 - 10, 7), QColor(228, 159, 146));
}

TEST_F(TitleBarWindow, CaptionStartsAfterTheIconOnlyWhenThereIsOne) {
  read(dark());
  // The search starts at column 4 because the frame lines at the left edge also differ from the
  // gradient.
  const int plain = textStart(4);
  EXPECT_GE(plain, 6);
  EXPECT_LE(plain, 8);
  bar_->SetDisplayIcon(true);  // no picture: as without an icon
  EXPECT_EQ(textStart(4), plain);
  QPixmap icon(16, 16);
  icon.fill(QColor(255, 255, 0));
  bar_->SetIcon(QIcon(icon));
  EXPECT_TRUE(bar_->DisplayIcon());
  EXPECT_EQ(pixel(bar_->barImage(), 10, 10), QColor(255, 255, 0));
  // Column 21 is past the icon, so the icon is not mistaken for text. The expected 22 to 24 is the
  // plain start of 6 to 8 moved by the icon's 16 pixels.
  const int after = textStart(21);
  EXPECT_GE(after, 22);
  EXPECT_LE(after, 24);
}

TEST_F(TitleBarWindow, ChineseCaptionIsDrawnFromItsStart) {
  PropertyStore s = dark();
  s.write("Caption", QString("Halvio 语音呼叫系统服务端"));
  QFont f(QStringLiteral("宋体"));
  f.setPointSize(9);
  // The font is set on the window before reading, as the store holds no font of its own.
  window_->setFont(f);
  read(s);
  const int start = textStart(4);
  EXPECT_GE(start, 6);
  EXPECT_LE(start, 8);
  // The Chinese part ends well right of the Latin word: the characters have glyphs.
  int last = -1;
  const QImage grad = gradientPicture(463, 26, QColor(148, 151, 158), QColor(36, 38, 50));
  // The scan stops at column 359, short of the minimise box, whose light symbol would count as
  // text.
  for (int x = 6; x < 360; ++x)
    for (int y = 7; y < 19; ++y)
      if (pixel(bar_->barImage(), x, y).lightness() > pixel(grad, x, y).lightness() + 60) last = x;
  EXPECT_GT(last, 130);
}

TEST_F(TitleBarWindow, StyleResetsTheTextColourAndUnknownStylesKeepTheScheme) {
  read(dark());
  bar_->SetForeColor(rgb(255, 0, 0));
  bar_->SetStyle(0);
  // The red set just before is gone: choosing a known style replaces the text colour, black for
  // style 0 and white for style 1.
  EXPECT_EQ(bar_->ForeColor(), 0u);
  EXPECT_EQ(pixel(bar_->barImage(), 300, 25), through16bpp(QColor(185, 209, 234)));
  bar_->SetStyle(1);
  EXPECT_EQ(bar_->ForeColor(), 0xFFFFFFu);
  bar_->SetStyle(7);
  // The unknown number is stored, but text colour and gradient stay those of style 1.
  EXPECT_EQ(bar_->Style(), 7);
  EXPECT_EQ(bar_->ForeColor(), 0xFFFFFFu);
  EXPECT_EQ(pixel(bar_->barImage(), 300, 25), QColor(33, 36, 49));
}

TEST_F(TitleBarWindow, ReadsStoredKeysWithDefaultsAndKeepsUnreadableOnes) {
  PropertyStore s;
  // Keys are found whatever their case, here in all small and all capital letters.
  s.write("style", 1);
  s.write("SHOWSYTEMTRAYICON", true);  // the stored key keeps its old spelling
  s.write("MaxWidth", QString("wide"));  // unreadable: the field keeps its value
  s.write("TransparencyLevel", 40);
  s.write("FontBold", true);
  // Set before reading, so the test can tell a kept value from the default of 0.
  bar_->SetMaxWidth(900);
  bar_->ReadProperties(s);
  EXPECT_EQ(bar_->Style(), 1);
  EXPECT_TRUE(bar_->ShowSystemTrayIcon());
  EXPECT_EQ(bar_->MaxWidth(), 900);
  EXPECT_EQ(bar_->Caption(), "VistaForm1");
  EXPECT_EQ(bar_->TransparencyLevel(), "40");
  EXPECT_TRUE(bar_->Font().bold());
  EXPECT_TRUE(bar_->ShowCloseButton());
  EXPECT_FALSE(window_->isVisible());  // a window being built is shown by its own code
  EXPECT_FALSE(window_->windowFlags().testFlag(Qt::Tool));  // it has a taskbar button
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::FramelessWindowHint));
  // The log also names keys the store does not hold, as each is asked for with a default. Style
  // comes before ForeColor, so a stored text colour is read after the style that would reset it.
  const QStringList order{"Style", "Caption", "DisplayIcon", "Font", "FontBold", "FontItalic", "FontSize",
                          "FontStrikeThru", "FontUnderline", "ForeColor", "Icon", "MaxHeight", "MaxWidth",
                          "MinHeight", "MinWidth", "ShowCloseButton", "ShowMinimiseButton",
                          "ShowMaximiseButton", "ShowSytemTrayIcon", "Transparency", "TransparencyLevel"};
  EXPECT_EQ(s.readLog(), order);
}

TEST_F(TitleBarWindow, WritesInOrderLeavingDefaultsOutButFontAttributes) {
  read(PropertyStore());
  PropertyStore out;
  bar_->WriteProperties(out);
  // The font attributes are written even at their defaults. Everything else is left out while it
  // has its default value.
  EXPECT_EQ(out.keys(), (QStringList{"Font", "FontBold", "FontItalic", "FontSize", "FontStrikethru", "FontUnderline"}));

  bar_->SetCaption("服务端");
  bar_->SetStyle(1);
  bar_->SetShowSystemTrayIcon(true);
  ASSERT_TRUE(bar_->SetTransparencyLevel("30"));
  PropertyStore out2;
  bar_->WriteProperties(out2);
  // ForeColor is written although no test line sets it: SetStyle(1) made it white, which is not
  // the default.
  EXPECT_EQ(out2.keys(), (QStringList{"Caption", "Font", "FontBold", "ForeColor", "FontItalic", "FontSize", "FontStrikethru",
                                      "FontUnderline", "ShowSytemTrayIcon", "Style", "TransparencyLevel"}));
  EXPECT_EQ(out2.value("TransparencyLevel")->typeId(), QMetaType::Short);
  EXPECT_EQ(out2.value("FontSize")->toDouble(), 8.0);

  // What was written reads back the same.
  VistaForm copy(window_.get(), "VistaForm1", std::make_unique<FakeTray>());
  // The strike-through key is written with a small t and read with a capital one, which works
  // because keys ignore case. The copy is a local child of the same window and is destroyed before
  // it.
  copy.ReadProperties(out2);
  EXPECT_EQ(copy.Caption(), "服务端");
  EXPECT_EQ(copy.ForeColor(), 0xFFFFFFu);
  EXPECT_EQ(copy.TransparencyLevel(), "30");
}

TEST_F(TitleBarWindow, SettersTellTheContainerAndRefuseBadLevels) {
  read(PropertyStore());
  QStringList heard;
  // The listener is added after reading, so the list holds only what the setters announce.
  bar_->SetPropertyListener([&](const QString& n) { heard << n; });
  bar_->SetCaption("x");
  bar_->SetMinWidth(3000);
  EXPECT_FALSE(bar_->SetTransparencyLevel("abc"));
  // 40000 is a whole number but above 32767, the largest 16-bit value.
  EXPECT_FALSE(bar_->SetTransparencyLevel("40000"));
  EXPECT_EQ(bar_->TransparencyLevel(), "15");
  EXPECT_TRUE(bar_->SetTransparencyLevel("12.5"));  // rounds half to even
  EXPECT_EQ(bar_->TransparencyLevel(), "12");
  // One name for each accepted change, in order. The two refused levels announce nothing.
  EXPECT_EQ(heard, (QStringList{"Caption", "MinWidth", "TransparencyLevel"}));
}

}  // namespace
}  // namespace skin
