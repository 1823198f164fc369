/*
 * Paints the title bar, its three buttons and the window frame into images, with no state kept
 * between calls. Each drawing function wraps its image in a TwipPen, which turns twip offsets into
 * pixels, and layers its lines so that later ones cover earlier ones. The buttons go from box to
 * face to symbol, with the face picked from the colour scheme by the hover and pressed flags.
 * cutBarCorners marks the corner pixels in a key colour after the outline is drawn, and
 * regionFromPicture can then drop pixels of that colour from the window shape.
 */
#include "titlepaint.h"

#include "gdi.h"

#include <set>
#include <utility>

namespace skin {
namespace {

// Draws with twip coordinates on a pixel image.
class TwipPen {
 public:
  // Keeps a reference to the image, which must outlive the pen, and works out the bar's size in
  // twips once: 200 pixels at 15 twips each give W() = 3000.
  TwipPen(QImage& img, const BarGeometry& g) : img_(img), g_(g), wt_(g.width * g.twipsPerPixelX),
                                               ht_(g.height * g.twipsPerPixelY) {}
  int W() const { return wt_; }
  int H() const { return ht_; }
  // At 15 twips per pixel, offsets 15 apart fall on neighbouring pixels. In a bar 3000 wide,
  // across(1485, 1035, 75) runs from x = 1515 to 1965, which is pixels 101 to 130 of row 5.
  void line(int x1, int y1, int x2, int y2, const QColor& c) {
    drawLine(img_, twipsToPixels(x1, g_.twipsPerPixelX), twipsToPixels(y1, g_.twipsPerPixelY),
             twipsToPixels(x2, g_.twipsPerPixelX), twipsToPixels(y2, g_.twipsPerPixelY), c);
  }
  // n→m at y, measured from the right edge.
  void across(int n, int m, int y, const QColor& c) { line(wt_ - n, y, wt_ - m, y, c); }
  // at n, y1→y2, measured from the right edge.
  void down(int n, int y1, int y2, const QColor& c) { line(wt_ - n, y1, wt_ - n, y2, c); }

 private:
  QImage& img_;
  BarGeometry g_;
  int wt_, ht_;
};

// Untouched stands for pressed without hover: faceRows then paints nothing and the image keeps the
// face it had.
enum class Look { Normal, Hover, Pressed, Untouched };

Look lookOf(GlyphFlags f) {
  if (!f.hover && !f.pressed) return Look::Normal;
  if (f.hover && !f.pressed) return Look::Hover;
  if (f.hover && f.pressed) return Look::Pressed;
  return Look::Untouched;
}

// shades points into the ColourScheme, so a Face must not outlive the scheme it came from.
struct Face {
  QColor flat;
  const Shades* shades;
};

// Untouched also lands in the default branch; callers must check the look before using that face.
Face buttonFace(const ColourScheme& s, Look look) {
  switch (look) {
    case Look::Hover: return {s.buttonHover, &s.buttonHoverShades};
    case Look::Pressed: return {s.buttonPressed, &s.buttonPressedShades};
    default: return {s.buttonFace, &s.buttonFaceShades};
  }
}

Face closeFace(const ColourScheme& s, Look look) {
  switch (look) {
    case Look::Hover: return {s.closeHover, &s.closeHoverShades};
    case Look::Pressed: return {s.closePressed, &s.closePressedShades};
    default: return {s.closeFace, &s.closeFaceShades};
  }
}

// Six flat rows at 105..180 and seven shade rows at 195..285.
void faceRows(TwipPen& p, int n, int m, Look look, const Face& face) {
  if (look == Look::Untouched) return;
  for (int i = 0; i < 6; ++i) p.across(n, m, 105 + 15 * i, face.flat);
  // Uses shade entries 0 to 6, so entry 0 belongs to row 195. The row at m itself stays free, as
  // lines stop before their second point.
  for (int i = 0; i < 7; ++i) p.across(n, m, 195 + 15 * i, (*face.shades)[i]);
}

}  // namespace

// Returns a null image for an empty size. Otherwise each row is mixed from the two colours by its
// distance from the bottom.
QImage gradientPicture(int w, int h, const QColor& top, const QColor& bottom) {
  if (w <= 0 || h <= 0) return {};
  QImage img(w, h, QImage::Format_RGB32);
  const auto channel = [&](int t, int b, int i) {
    // Also keeps the division by h - 1 below from dividing by zero.
    if (h == 1) return t;  // a single row takes the top colour
    // With 200 at the top, 100 at the bottom and 5 rows, row 0 gives 100 * 4 / 4 + 100 = 200, row
    // 2 gives 150 and row 4 gives 100.
    return int(roundHalfEven(double(t - b) * (h - 1 - i) / (h - 1) + b));
  };
  for (int i = 0; i < h; ++i) {
    const QColor c(channel(top.red(), bottom.red(), i), channel(top.green(), bottom.green(), i),
                   channel(top.blue(), bottom.blue(), i));
    fillRect(img, {0, i, w, i + 1}, c);
  }
  // The reduction to 16 bits comes last, so the pixels returned can differ slightly from the
  // values computed above.
  return through16bpp(img);
}

void drawMinimiseGlyph(QImage& bar, const BarGeometry& g, const ColourScheme& s, int style, GlyphFlags f) {
  TwipPen p(bar, g);
  // These lines start and end 15 twips beyond the border lines drawn next at the same heights, so
  // just one pixel at each end stays visible.
  if (style == 0) {
    p.across(1485, 1035, 75, glyph::kOuterBox);
    p.across(1485, 1035, 315, glyph::kOuterBox);
  }
  p.across(1470, 1050, 75, s.buttonBorder);
  p.across(1470, 1050, 315, s.buttonBorder);
  p.down(1485, 90, 315, s.buttonBorder);
  p.down(1050, 90, 315, s.buttonBorder);
  p.across(1470, 1070, 90, s.buttonInner);
  p.across(1470, 1055, 300, s.buttonInner);
  p.down(1470, 90, 300, s.buttonInner);
  p.down(1070, 90, 300, s.buttonInner);
  const Look look = lookOf(f);
  // The face has to follow the box and precede the symbol, which lies on top of it.
  faceRows(p, 1455, 1070, look, buttonFace(s, look));
  // The shadow goes first, so the outline covers its middle and leaves the ends showing.
  if (style == 0) {
    p.across(1350, 1175, 195, glyph::kShadow);
    p.across(1350, 1175, 255, glyph::kShadow);
  }
  p.across(1335, 1190, 195, glyph::kOutline);
  p.across(1335, 1190, 255, glyph::kOutline);
  p.down(1350, 210, 255, glyph::kOutline);
  p.down(1190, 210, 255, glyph::kOutline);
  // Three fill rows between the outline rows at 195 and 255. They end before 1190, so the right
  // side drawn there is not overwritten.
  p.across(1335, 1190, 210, glyph::kFill0);
  p.across(1335, 1190, 225, glyph::kFill3);
  p.across(1335, 1190, 240, glyph::kFill4);
}

// Same layering as the minimise button, placed further right. parentMaximised swaps the single
// window symbol for two overlapping ones.
void drawMaximiseGlyph(QImage& bar, const BarGeometry& g, const ColourScheme& s, int style, GlyphFlags f,
                       bool parentMaximised) {
  TwipPen p(bar, g);
  if (style == 0) {
    p.across(1005, 555, 75, glyph::kOuterBox);
    p.across(1005, 555, 315, glyph::kOuterBox);
  }
  p.across(990, 570, 75, s.buttonBorder);
  p.across(990, 570, 315, s.buttonBorder);
  p.down(1005, 90, 315, s.buttonBorder);
  p.down(570, 90, 315, s.buttonBorder);
  p.across(980, 590, 90, s.buttonInner);
  p.across(990, 575, 300, s.buttonInner);
  p.down(990, 90, 300, s.buttonInner);
  p.down(590, 90, 300, s.buttonInner);
  const Look look = lookOf(f);
  const Face face = buttonFace(s, look);
  faceRows(p, 980, 590, look, face);
  const QColor& white = glyph::kFill0;
  const QColor& outline = glyph::kOutline;
  if (parentMaximised) {
    // Restore symbol: the back window, then the front one.
    const QColor& shade1 = s.buttonFaceShades[0];
    p.across(810, 705, 135, white);
    p.across(810, 795, 150, white);
    p.across(795, 720, 150, shade1);
    for (int y : {150, 165, 180}) p.across(720, 705, y, white);
    p.across(735, 705, 195, white);
    p.down(735, 150, 195, shade1);
    p.across(810, 705, 120, outline);
    p.across(735, 705, 210, outline);
    p.down(825, 120, 170, outline);
    p.down(705, 120, 225, outline);
    // The front window has the back one's size, moved 45 twips left and down: its outline spans
    // 870 to 750 and 165 to 255, against 825 to 705 and 120 to 210.
    p.across(855, 750, 180, white);
    for (int y : {195, 210, 225}) {
      p.across(855, 840, y, white);
      p.across(765, 750, y, white);
    }
    p.across(855, 750, 240, white);
    p.across(855, 750, 165, outline);
    p.across(855, 750, 255, outline);
    p.down(870, 165, 270, outline);
    p.down(750, 165, 270, outline);
    return;
  }
  // The body is filled whole, and the outline and the small inner frame are drawn over it.
  for (int y : {150, 165, 180}) p.across(855, 705, y, white);
  p.across(855, 705, 195, glyph::kFill1);
  p.across(855, 705, 210, glyph::kFill2);
  p.across(855, 705, 225, glyph::kFill3);
  p.across(855, 705, 240, glyph::kFill4);
  const auto shadowLines = [&] {
    if (style != 0) return;
    p.across(870, 690, 135, glyph::kShadow);
    p.across(870, 690, 255, glyph::kShadow);
  };
  shadowLines();
  p.across(855, 705, 135, outline);
  p.across(855, 705, 255, outline);
  p.down(870, 150, 255, outline);
  p.down(705, 150, 255, outline);
  p.across(825, 735, 180, outline);
  p.across(825, 735, 215, outline);
  p.down(825, 180, 215, outline);
  p.down(750, 180, 215, outline);
  // Shade 0 is the colour faceRows gives row 195, so the button face seems to show through the
  // inner frame. Without a painted face this step is left out.
  if (look != Look::Untouched) p.across(810, 750, 195, (*face.shades)[0]);
  shadowLines();
}

void drawCloseGlyph(QImage& bar, const BarGeometry& g, const ColourScheme& s, int style, GlyphFlags f) {
  TwipPen p(bar, g);
  p.across(510, 105, 75, s.closeBorder);
  p.across(510, 105, 315, s.closeBorder);
  p.down(525, 90, 315, s.closeBorder);
  p.down(105, 90, 315, s.closeBorder);
  p.across(495, 120, 90, s.closeInner);
  p.across(510, 105, 300, s.closeInner);
  p.down(510, 90, 300, s.closeInner);
  p.down(120, 90, 300, s.closeInner);
  const Look look = lookOf(f);
  // Takes the close button's own colours, but the rows are the same as on the other buttons.
  faceRows(p, 495, 120, look, closeFace(s, look));

  struct Seg { int n, m; };
  struct CrossRow {
    int y;
    std::initializer_list<Seg> outline, fill;
    QColor fillColour;
  };
  // The cross as spans per row, mirrored about y = 195: rows 180 and 210 share their spans, as do
  // 165 and 225, and so on outward, while the fill colour changes downward. At 15 twips per pixel,
  // row 195 is the narrowest with one outline pixel, three of fill and one of outline.
  const CrossRow cross[] = {
      {135, {{375, 330}, {285, 240}}, {}, {}},
      {150, {{390, 375}, {330, 315}, {300, 285}, {240, 225}}, {{375, 330}, {285, 240}}, glyph::kFill0},
      {165, {{375, 360}, {315, 300}, {255, 240}}, {{360, 315}, {300, 255}}, glyph::kFill0},
      {180, {{360, 345}, {270, 255}}, {{345, 270}}, glyph::kFill0},
      {195, {{345, 330}, {285, 270}}, {{330, 285}}, glyph::kFill1},
      {210, {{360, 345}, {270, 255}}, {{345, 270}}, glyph::kFill2},
      {225, {{375, 360}, {315, 300}, {255, 240}}, {{360, 315}, {300, 255}}, glyph::kFill3},
      {240, {{390, 375}, {330, 315}, {300, 285}, {240, 225}}, {{375, 330}, {285, 240}}, glyph::kFill4},
      {255, {{375, 330}, {285, 240}}, {}, {}},
  };
  // Outline and fill spans of a row do not overlap. The top and bottom rows have no fill spans, so
  // their empty fillColour is never used.
  for (const auto& row : cross) {
    for (const Seg& sg : row.outline) p.across(sg.n, sg.m, row.y, glyph::kOutline);
    for (const Seg& sg : row.fill) p.across(sg.n, sg.m, row.y, row.fillColour);
  }
  // The box lines leave these four corner pixels free: the top and bottom lines start at 510 and
  // end before 105, and the sides miss rows 75 and 315.
  if (style == 0) {
    for (int y : {75, 315}) {
      p.across(525, 510, y, glyph::kCloseCorner);
      p.across(105, 90, y, glyph::kCloseCorner);
    }
  }
}

// W - 15 is the last pixel column at 15 twips per pixel. The top line stops just before it, and
// the right side, starting at y = 0, fills that corner. There is no bottom line.
void drawBarOutline(QImage& bar, const BarGeometry& g, const ColourScheme& s) {
  TwipPen p(bar, g);
  const int W = p.W(), H = p.H();
  p.line(0, 0, W - 15, 0, s.frameOuter);
  p.line(0, 0, 0, H, s.frameOuter);
  p.line(W - 15, 0, W - 15, H, s.frameOuter);
  p.line(15, 15, 15, H, s.frameLight);
  p.line(W - 30, 15, W - 30, H, s.frameMid);
}

// Has to run after drawBarOutline, whose lines would otherwise cover the key colour in the
// corners.
void cutBarCorners(QImage& bar, const BarGeometry& g, const ColourScheme& s) {
  TwipPen p(bar, g);
  const int W = p.W();
  const QColor& key = glyph::kCornerKey;
  // Each pair is a length and a y. At 15 twips per pixel the rows lose 5, 3, 2, 1 and 1 pixels on
  // each side, which stays inside the 5 by 5 corners that regionFromPicture searches.
  const int cut[][2] = {{75, 0}, {45, 15}, {30, 30}, {15, 45}, {15, 60}};
  for (const auto& c : cut) {
    p.line(0, c[1], c[0], c[1], key);
    p.line(W - c[0], c[1], W, c[1], key);
  }
  const QColor& o = s.frameOuter;
  // The new outline continues where the cut ends: in row 15 the cut takes pixels 0 to 2 and the
  // outline pixels 3 and 4.
  p.line(45, 15, 75, 15, o);
  p.line(30, 30, 45, 30, o);
  p.line(15, 45, 15, 75, o);
  p.line(W - 75, 15, W - 45, 15, o);
  p.line(W - 45, 30, W - 30, 30, o);
  p.line(W - 30, 45, W - 15, 75, o);
}

// Draws the left, right and bottom edges, four lines each, and none along the top. The bottom
// lines come last and run over the ends of the side lines they cross.
void drawWindowFrame(QImage& window, const BarGeometry& g, const ColourScheme& s) {
  TwipPen p(window, g);
  const int W = p.W(), H = p.H();
  p.line(0, 0, 0, H, s.frameOuter);
  p.line(15, 0, 15, H, s.frameLight);
  p.line(30, 0, 30, H, s.titleBottom);
  p.line(45, 0, 45, H, s.titleBottom);
  p.line(W - 15, 0, W - 15, H, s.frameOuter);
  p.line(W - 30, 0, W - 30, H, s.frameMid);
  p.line(W - 45, 0, W - 45, H, s.titleBottom);
  p.line(W - 60, 0, W - 60, H, s.titleBottom);
  p.line(30, H - 60, W - 30, H - 60, s.titleBottom);
  p.line(30, H - 45, W - 30, H - 45, s.titleBottom);
  p.line(15, H - 30, W - 15, H - 30, s.frameMid);
  p.line(0, H - 15, W - 15, H - 15, s.frameOuter);
}

// Starts from the full rectangle and flips single pixels out of it with xor, so a pixel visited
// twice would come back.
QRegion regionFromPicture(const QImage& picture, int w, int h, const QColor& key) {
  QRegion region(0, 0, w, h);
  // Each column once, even on a window narrower than the two strips, and never past the
  // picture's last column.
  std::set<int> columns;
  for (int x = 0; x < 5; ++x) columns.insert(x);
  // With w = 8 this strip is columns 3 to 7 and the first is 0 to 4; the set keeps 3 and 4 once.
  for (int x = w - 5; x < w; ++x) columns.insert(x);
  for (int y = 0; y < 5; ++y)
    for (int x : columns) {
      const QColor c = pixel(picture, x, y);
      // Validity is tested first because an invalid QColor reads as black and would match a black
      // key. rgb() ignores transparency, so only red, green and blue are compared.
      if (c.isValid() && c.rgb() == key.rgb()) region = region.xored(QRegion(x, y, 1, 1));
    }
  return region;
}

}  // namespace skin
