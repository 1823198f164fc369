/*
 * Draws lines, frames, fills, gradients and 3-D edges straight into the pixels of a 32-bit image.
 * Rectangles and lines are half-open: right, bottom and the end point are not drawn. Lines and
 * outlines go through a pen walker that carries the dash position from pixel to pixel, while fills
 * clip once and write whole rows. Images in another format must pass through prepareCanvas first,
 * because the writers treat each scan line as QRgb values.
 */
#include "gdi.h"

#include "syscolor.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace skin {
namespace {

// On/off run lengths of the one-pixel dashed pens.
const std::vector<int>& penPattern(PenStyle style) {
  // Every pattern has an even number of runs, so on and off still alternate when it wraps. Solid
  // and Null both get the empty one.
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
      dashDotDot{9, 3, 3, 3, 3, 3}, solid{};
  switch (style) {
    case PenStyle::Dash: return dash;
    case PenStyle::Dot: return dot;
    case PenStyle::DashDot: return dashDot;
    case PenStyle::DashDotDot: return dashDotDot;
    default: return solid;
  }
}

// Tracks the position in a pen pattern across consecutive pixels.
class PenWalker {
 public:
  explicit PenWalker(PenStyle style) : pattern_(penPattern(style)), null_(style == PenStyle::Null) {}
  bool next() {
    if (null_) return false;
    if (pattern_.empty()) return true;
    const bool on = (run_ % 2) == 0;
    // The state is read before stepping: Dot gives three pixels on, three off, then starts over.
    if (++step_ >= pattern_[run_]) {
      step_ = 0;
      run_ = (run_ + 1) % pattern_.size();
    }
    return on;
  }
  // Draws the half-open line, continuing the pattern.
  void line(QImage& image, int x1, int y1, int x2, int y2, const QColor& c) {
    const int dx = x2 - x1, dy = y2 - y1;
    // A line whose ends coincide has zero steps and draws nothing, so the divisions by steps below
    // never see zero.
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i < steps; ++i) {
      // Minor axis rounds to nearest, ties towards the start point.
      const auto along = [&](int d) {
        const long num = long(d) * i;
        const long q = num / steps, r = num % steps;
        if (2 * std::abs(r) > steps) return int(q + (num > 0 ? 1 : -1));
        return int(q);
      };
      const int x = std::abs(dx) >= std::abs(dy) ? x1 + (dx > 0 ? i : -i) : x1 + along(dx);
      const int y = std::abs(dy) > std::abs(dx) ? y1 + (dy > 0 ? i : -i) : y1 + along(dy);
      // The pattern advances for pixels outside the image too, so clipping does not shift the
      // dashes.
      if (next()) setPixel(image, x, y, c);
    }
  }

 private:
  const std::vector<int>& pattern_;
  bool null_;
  size_t run_ = 0;
  int step_ = 0;
};

// Without overlap the result has right below left or bottom below top, and the loops in fillRect
// simply do not run.
Rect clipped(const QImage& image, const Rect& r) {
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, image.width()),
          std::min(r.bottom, image.height())};
}

}  // namespace

long roundHalfEven(double v) {
  const double f = std::floor(v);
  const double diff = v - f;
  if (diff > 0.5) return long(f) + 1;
  if (diff < 0.5) return long(f);
  // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  return (long(f) % 2 == 0) ? long(f) : long(f) + 1;
}

int twipsToPixels(int twips, int twipsPerPixel) {
  // Unlike roundHalfEven, halves go up: 30 twips at 12 per pixel is 2.5 and gives 3, and -30 gives
  // -2.
  return int(std::floor(double(twips) / twipsPerPixel + 0.5));
}

void prepareCanvas(QImage& image) {
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
    image.convertTo(QImage::Format_ARGB32);
}

void setPixel(QImage& image, int x, int y, const QColor& c) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
  reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgb(c.red(), c.green(), c.blue());
}

QColor pixel(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return {};
  return QColor(image.pixel(x, y)).toRgb();
}

void drawLine(QImage& image, int x1, int y1, int x2, int y2, const QColor& c, PenStyle style) {
  PenWalker(style).line(image, x1, y1, x2, y2, c);
}

void fillRect(QImage& image, const Rect& r, const QColor& c) {
  const Rect k = clipped(image, r);
  const QRgb v = qRgb(c.red(), c.green(), c.blue());
  for (int y = k.top; y < k.bottom; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = k.left; x < k.right; ++x) row[x] = v;
  }
}

void frameRect(QImage& image, const Rect& r, const QColor& c) {
  // The invalid colour stands for no brush, so the interior is kept.
  rectangle(image, r, c, PenStyle::Solid, QColor());
}

void rectangle(QImage& image, const Rect& r, const QColor& pen, PenStyle style, const QColor& brush) {
  if (r.isEmpty()) return;
  if (brush.isValid()) fillRect(image, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, brush);
  const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  // Four half-open sides would draw nothing for a single pixel and run over a longer strip twice,
  // which would spoil a dash pattern.
  if (rr == l || b == t) {  // one pixel thick: a plain run covers it
    PenWalker w(style);
    if (rr == l) w.line(image, l, t, l, b + 1, pen);
    else w.line(image, l, t, rr + 1, t, pen);
    return;
  }
  // One walker serves all four sides, so dashes continue round the corners. Each side leaves its
  // end pixel to the next, so a 3 by 3 outline draws 8 pixels, each once.
  PenWalker w(style);
  w.line(image, l, t, rr, t, pen);
  w.line(image, rr, t, rr, b, pen);
  w.line(image, rr, b, l, b, pen);
  w.line(image, l, b, l, t, pen);
}

void gradientFill(QImage& image, const Rect& r, const QColor& start, const QColor& end,
                  GradientDirection direction) {
  if (r.isEmpty()) return;
  const int span = direction == GradientDirection::Horizontal ? r.width() : r.height();
  const int s[3] = {start.red() << 8, start.green() << 8, start.blue() << 8};
  const int e[3] = {end.red() << 8, end.green() << 8, end.blue() << 8};
  for (int i = 0; i < span; ++i) {
    int ch[3];
    // Channels carry 8 fraction bits. From 0 to 255 over 4 pixels the values are 0, 63, 127 and
    // 191: the end colour itself is not reached.
    for (int k = 0; k < 3; ++k) ch[k] = (s[k] + int((long(e[k] - s[k]) * i) / span)) >> 8;
    const QColor c(ch[0], ch[1], ch[2]);
    if (direction == GradientDirection::Horizontal)
      fillRect(image, {r.left + i, r.top, r.left + i + 1, r.bottom}, c);
    else
      fillRect(image, {r.left, r.top + i, r.right, r.top + i + 1}, c);
  }
}

void drawEdge(QImage& image, const Rect& r, Edge edge, unsigned sides) {
  if (r.isEmpty()) return;
  const QColor shadow = toQColor(sys::ButtonShadow), light = toQColor(sys::ButtonHighlight);
  const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  if (edge == Edge::Etched) {
    // Shadow outline with a highlight outline one pixel further in.
    if (sides & SideTop) { drawLine(image, l, t, rr + 1, t, shadow); drawLine(image, l + 1, t + 1, rr, t + 1, light); }
    if (sides & SideLeft) { drawLine(image, l, t, l, b + 1, shadow); drawLine(image, l + 1, t + 1, l + 1, b, light); }
    // On the bottom and right the highlight takes the outermost line and the shadow lies one pixel
    // inside it.
    if (sides & SideBottom) { drawLine(image, l, b - 1, rr, b - 1, shadow); drawLine(image, l, b, rr + 1, b, light); }
    if (sides & SideRight) { drawLine(image, rr - 1, t, rr - 1, b, shadow); drawLine(image, rr, t, rr, b + 1, light); }
    return;
  }
  const QColor topLeft = edge == Edge::Sunken ? shadow : light;
  const QColor bottomRight = edge == Edge::Sunken ? light : shadow;
  if (sides & SideTop) drawLine(image, l, t, rr + 1, t, topLeft);
  if (sides & SideLeft) drawLine(image, l, t, l, b + 1, topLeft);
  // Bottom and right are drawn last, so with all sides on they own the bottom-left and top-right
  // corner pixels.
  if (sides & SideBottom) drawLine(image, l, b, rr + 1, b, bottomRight);
  if (sides & SideRight) drawLine(image, rr, t, rr, b + 1, bottomRight);
}

QColor through16bpp(const QColor& c) {
  QImage one(1, 1, QImage::Format_RGB32);
  one.setPixel(0, 0, qRgb(c.red(), c.green(), c.blue()));
  return QColor(through16bpp(one).pixel(0, 0));
}

QImage through16bpp(const QImage& image) {
  // RGB16 keeps 5, 6 and 5 bits per channel, so the trip there and back leaves the colours a
  // 16-bit display could show.
  return image.convertToFormat(QImage::Format_RGB16).convertToFormat(QImage::Format_RGB32);
}

}  // namespace skin
