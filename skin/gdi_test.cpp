/*
 * Pins down the exact pixels the drawing routines produce, on canvases small enough to list by
 * hand. The line and rectangle tests mostly start from a white image, draw, and compare the set of
 * non-white pixels with the expected set, so a stray pixel fails as surely as a missing one. The
 * gradient, edge and 16-bit tests compare single colours instead, and the last test covers the
 * rounding helpers. No state passes between tests, so their order does not matter.
 */
#include "skin/gdi.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace skin {
namespace {

using Points = std::set<std::pair<int, int>>;

QImage blank(int w = 12, int h = 12) {
  // A new QImage holds undefined pixels, so the fill is needed before inked can take white to mean
  // untouched.
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// The pixels that are not white.
Points inked(const QImage& img) {
  // A set ignores the order of drawing and pixels drawn twice; only the final image counts.
  Points out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != qRgb(255, 255, 255)) out.insert({x, y});
  return out;
}

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  PenStyle style;
  Points expected;
};

TEST(GdiLine, ExcludesEndPointAndFollowsPen) {
  // In the steep case x moves 1 over 2 rows, so at row 4 the ideal x is 2.5 and the tie goes to 2.
  // The dot case covers x = 0 to 8: three on, three off, three on.
  const LineCase cases[] = {
      {"horizontal", 1, 2, 5, 2, PenStyle::Solid, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
      {"leftwards", 5, 2, 1, 2, PenStyle::Solid, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
      {"vertical", 3, 0, 3, 3, PenStyle::Solid, {{3, 0}, {3, 1}, {3, 2}}},
      {"zero length", 4, 4, 4, 4, PenStyle::Solid, {}},
      {"steep, tie towards the start", 2, 3, 3, 5, PenStyle::Solid, {{2, 3}, {2, 4}}},
      {"diagonal", 0, 0, 3, 3, PenStyle::Solid, {{0, 0}, {1, 1}, {2, 2}}},
      {"null pen", 0, 0, 5, 0, PenStyle::Null, {}},
      {"inside frame is solid", 0, 1, 2, 1, PenStyle::InsideFrame, {{0, 1}, {1, 1}}},
      {"dot 3 on 3 off", 0, 0, 9, 0, PenStyle::Dot, {{0, 0}, {1, 0}, {2, 0}, {6, 0}, {7, 0}, {8, 0}}},
      {"clipped", -2, 0, 2, 0, PenStyle::Solid, {{0, 0}, {1, 0}}},
  };
  for (const auto& c : cases) {
    QImage img = blank();
    drawLine(img, c.x1, c.y1, c.x2, c.y2, Qt::black, c.style);
    EXPECT_EQ(inked(img), c.expected) << c.name;
  }
}

TEST(GdiRect, FillFrameAndRectangleExcludeRightAndBottom) {
  QImage img = blank();
  // The four numbers are edges, not a size: columns 1 to 2 and rows 1 to 3, six pixels.
  fillRect(img, {1, 1, 3, 4}, Qt::red);
  EXPECT_EQ(inked(img), (Points{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}));

  img = blank();
  frameRect(img, {0, 0, 4, 3}, Qt::black);
  // Ten of the twelve pixels; the missing (1, 1) and (2, 1) are the interior.
  EXPECT_EQ(inked(img), (Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}));

  // Outline in the pen, interior in the brush.
  img = blank();
  rectangle(img, {0, 0, 4, 4}, Qt::black, PenStyle::Solid, Qt::green);
  EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(Qt::green));
  EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(Qt::green));
  // Column and row 3 are the last inside the rectangle, so (3, 3) is outline and (4, 4) is
  // untouched.
  EXPECT_EQ(QColor(img.pixel(3, 3)), QColor(Qt::black));
  EXPECT_EQ(QColor(img.pixel(4, 4)), QColor(Qt::white));

  // One pixel high: a single run, no doubling back.
  img = blank();
  rectangle(img, {1, 2, 5, 3}, Qt::black, PenStyle::Solid, QColor());
  EXPECT_EQ(inked(img), (Points{{1, 2}, {2, 2}, {3, 2}, {4, 2}}));

  img = blank();
  fillRect(img, {3, 3, 3, 8}, Qt::black);  // empty
  fillRect(img, {10, 10, 20, 20}, Qt::black);  // clipped
  // The canvas is 12 by 12, so of the square from 10 to 19 only columns and rows 10 and 11 remain.
  EXPECT_EQ(inked(img), (Points{{10, 10}, {11, 10}, {10, 11}, {11, 11}}));
}

TEST(GdiPixel, SetAndGetClipToImage) {
  QImage img = blank(3, 3);
  setPixel(img, 1, 2, QColor(10, 20, 30));
  setPixel(img, 3, 0, Qt::black);
  EXPECT_EQ(pixel(img, 1, 2), QColor(10, 20, 30));
  EXPECT_FALSE(pixel(img, 3, 0).isValid());
  EXPECT_FALSE(pixel(img, -1, 0).isValid());
  // Checking the whole image shows that the write at x = 3 did not spill into the start of row 1,
  // which follows row 0 in memory.
  EXPECT_EQ(inked(img), (Points{{1, 2}}));
}

TEST(GdiGradient, StartsAtStartAndApproachesEnd) {
  QImage img = blank(4, 3);
  gradientFill(img, {0, 0, 4, 3}, QColor(0, 0, 0), QColor(255, 128, 64), GradientDirection::Horizontal);
  // 16-bit channels: 0 + 65280 * x / 4, 32768 * x / 4, 16384 * x / 4, then the high byte.
  EXPECT_EQ(pixel(img, 0, 2), QColor(0, 0, 0));
  // Red is 65280 / 4 = 16320, or 63.75 high bytes; the fraction is dropped, giving 63 and not 64.
  EXPECT_EQ(pixel(img, 1, 0), QColor(63, 32, 16));
  EXPECT_EQ(pixel(img, 3, 1), QColor(191, 96, 48));

  img = blank(2, 3);
  gradientFill(img, {0, 0, 2, 3}, QColor(255, 255, 255), QColor(0, 0, 0), GradientDirection::Vertical);
  EXPECT_EQ(pixel(img, 1, 0), QColor(255, 255, 255));
  // Each of the three rows takes off 65280 / 3 = 21760, leaving 43520 here, which is 170 * 256.
  // Black itself would belong to row 3, outside the rectangle.
  EXPECT_EQ(pixel(img, 0, 1), QColor(170, 170, 170));
  EXPECT_EQ(pixel(img, 0, 2), QColor(85, 85, 85));

  img = blank(3, 1);
  gradientFill(img, {0, 0, 3, 1}, QColor(9, 9, 9), QColor(200, 200, 200), GradientDirection::Vertical);
  EXPECT_EQ(pixel(img, 2, 0), QColor(9, 9, 9));  // one row: the start colour
}

TEST(GdiEdge, SunkenRaisedAndEtched) {
  const QColor shadow(128, 128, 128), light(255, 255, 255);
  QImage img(4, 4, QImage::Format_RGB32);
  // Black ground, because the white highlight would not show on the usual blank canvas.
  img.fill(Qt::black);
  drawEdge(img, {0, 0, 4, 4}, Edge::Sunken);
  EXPECT_EQ(pixel(img, 0, 0), shadow);
  EXPECT_EQ(pixel(img, 3, 0), light);  // the right side overrides the top's last pixel
  // Likewise the bottom side wins the corner it shares with the left.
  EXPECT_EQ(pixel(img, 0, 3), light);
  EXPECT_EQ(pixel(img, 1, 1), QColor(Qt::black));

  img.fill(Qt::black);
  // Only the top is asked for, so the left column below it has to stay black.
  drawEdge(img, {0, 0, 4, 4}, Edge::Raised, SideTop);
  EXPECT_EQ(pixel(img, 2, 0), light);
  EXPECT_EQ(pixel(img, 0, 1), QColor(Qt::black));

  img.fill(Qt::black);
  // The rectangle reaches past the 4-pixel width, so this also draws a clipped edge.
  drawEdge(img, {0, 2, 6, 4}, Edge::Etched, SideTop);
  EXPECT_EQ(pixel(img, 2, 2), shadow);
  EXPECT_EQ(pixel(img, 2, 3), light);
}

TEST(GdiSixteenBit, RoundTripKeepsTopBitsAndReplicatesThem) {
  // First row: 148 >> 3 is 18, widened to 18 * 8 + (18 >> 2) = 148; green 151 >> 2 is 37, widened
  // to 37 * 4 + (37 >> 4) = 150; blue 158 >> 3 is 19, giving 156.
  struct Case { QColor in, out; } cases[] = {
      {QColor(148, 151, 158), QColor(148, 150, 156)},
      {QColor(36, 38, 50), QColor(33, 36, 49)},
      {QColor(255, 255, 255), QColor(255, 255, 255)},
      {QColor(7, 3, 7), QColor(0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(through16bpp(c.in), c.out) << c.in.name().toStdString();
}

TEST(GdiUnits, TwipsAndRounding) {
  EXPECT_EQ(twipsToPixels(390), 26);
  EXPECT_EQ(twipsToPixels(1070), 71);
  EXPECT_EQ(twipsToPixels(1055), 70);
  // -1070 / 15 is about -71.33; the nearest pixel is -71, where flooring would give -72.
  EXPECT_EQ(twipsToPixels(-1070), -71);
  EXPECT_EQ(roundHalfEven(216.75), 217);
  EXPECT_EQ(roundHalfEven(2.5), 2);
  EXPECT_EQ(roundHalfEven(3.5), 4);
  EXPECT_EQ(roundHalfEven(-127.5), -128);
}

}  // namespace
}  // namespace skin
