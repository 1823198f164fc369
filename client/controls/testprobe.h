// Pixel probes of the controls' tests.
#pragma once
#include <QImage>
#include <QRect>

#include "skin/syscolor.h"

namespace controls::test {

inline skin::Colour At(const QImage& img, int x, int y) {
  return skin::fromQColor(img.pixelColor(x, y));
}

// Whether any pixel of r has the colour (text is checked by where its pixels lie, not how).
inline bool HasColour(const QImage& img, QRect r, skin::Colour c) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (At(img, x, y) == c) return true;
  return false;
}

}  // namespace controls::test
