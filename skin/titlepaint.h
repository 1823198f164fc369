// Painting of the skinned title bar and the window frame around it, straight into images.
// Offsets are twips as the bar was designed; x offsets n of the glyphs count from the right
// edge (W - n). Every line excludes its second point.
#pragma once

#include "colourscheme.h"

#include <QImage>
#include <QRegion>

namespace skin {

struct BarGeometry {
  int width = 0, height = 0;          // pixels
  int twipsPerPixelX = 15, twipsPerPixelY = 15;
};

// One glyph's pair of flags.
struct GlyphFlags {
  bool hover = false, pressed = false;
};

// The bar's gradient picture, w x h pixels, from top to bottom colour, as it reads back from
// the 16-bit-per-pixel bitmap it is kept in.
QImage gradientPicture(int w, int h, const QColor& top, const QColor& bottom);

void drawMinimiseGlyph(QImage& bar, const BarGeometry& g, const ColourScheme& s, int style, GlyphFlags f);
void drawMaximiseGlyph(QImage& bar, const BarGeometry& g, const ColourScheme& s, int style, GlyphFlags f,
                       bool parentMaximised);
void drawCloseGlyph(QImage& bar, const BarGeometry& g, const ColourScheme& s, int style, GlyphFlags f);

// Outline lines of the bar.
void drawBarOutline(QImage& bar, const BarGeometry& g, const ColourScheme& s);
// Magenta cut of the two top corners with their rounded outline.
void cutBarCorners(QImage& bar, const BarGeometry& g, const ColourScheme& s);

// The four-pixel frame on the window's own drawing, w x h pixels.
void drawWindowFrame(QImage& window, const BarGeometry& windowGeometry, const ColourScheme& s);

// The window region: the w x h rectangle without the pixels of the top 5 rows, in the 5
// leftmost and 5 rightmost columns, that have the key colour in the picture.
QRegion regionFromPicture(const QImage& picture, int w, int h, const QColor& key);

}  // namespace skin
