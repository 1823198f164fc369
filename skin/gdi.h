// Pixel drawing with the rules the windows were designed for: a line excludes its end point,
// a rectangle excludes its right column and bottom row. Everything draws straight into a
// 32-bit QImage and clips to it; no QPainter is involved, so the pixels are exact.
#pragma once

#include <QColor>
#include <QImage>

namespace skin {

// Left/top inclusive, right/bottom exclusive.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

// Pen styles by their platform numbers.
enum class PenStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5, InsideFrame = 6 };

enum class GradientDirection { Horizontal, Vertical };

// Edges of one pixel: sunken (shadow top/left, highlight bottom/right), raised (the reverse)
// and etched (a shadow line with a highlight line just inside it).
enum class Edge { Sunken, Raised, Etched };
enum EdgeSide : unsigned { SideLeft = 1, SideTop = 2, SideRight = 4, SideBottom = 8, SideAll = 15 };

// Makes the image a 32-bit one that these routines can draw into (no-op when it is).
void prepareCanvas(QImage& image);

void setPixel(QImage& image, int x, int y, const QColor& c);
// Invalid QColor outside the image.
QColor pixel(const QImage& image, int x, int y);

// From (x1, y1) towards (x2, y2), without (x2, y2). Dashed styles start their pattern at
// (x1, y1); Null draws nothing, InsideFrame draws solid.
void drawLine(QImage& image, int x1, int y1, int x2, int y2, const QColor& c,
              PenStyle style = PenStyle::Solid);

void fillRect(QImage& image, const Rect& r, const QColor& c);
// One-pixel outline lying inside r.
void frameRect(QImage& image, const Rect& r, const QColor& c);
// Outline in the pen (one pixel, inside r, pattern running clockwise from the top-left
// corner) and, when brush is valid, the interior filled with it.
void rectangle(QImage& image, const Rect& r, const QColor& pen, PenStyle style, const QColor& brush);

// Two-vertex gradient over r: the start colour at the left (top) edge, moving towards the end
// colour, which the last column (row) approaches; channels interpolate at 16 bits.
void gradientFill(QImage& image, const Rect& r, const QColor& start, const QColor& end,
                  GradientDirection direction);

// Edges in the system's button shadow and highlight colours.
void drawEdge(QImage& image, const Rect& r, Edge edge, unsigned sides = SideAll);

// A colour as it comes back from a 16-bit-per-pixel (RGB565) bitmap.
QColor through16bpp(const QColor& c);
// The image written into a 16-bit-per-pixel bitmap and read back as 32-bit.
QImage through16bpp(const QImage& image);

// Twips (1440 to the inch) to device pixels, nearest whole pixel.
constexpr int kTwipsPerPixel96 = 15;
int twipsToPixels(int twips, int twipsPerPixel = kTwipsPerPixel96);

// Nearest whole number, halves to the even neighbour.
long roundHalfEven(double v);

}  // namespace skin
