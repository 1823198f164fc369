// Drawing of the service menu's items, in pixels of the popup's client area.
#pragma once
#include <QFont>
#include <QImage>

#include "menumodel.h"

namespace controls {

// Draws the item into the client image. barTotal is the height of the left bar (the sum of
// the heights of the entries up to the number of items); the bar is drawn only over the
// item's own rows, as the platform clips each item's drawing to its rectangle.
void DrawMenuItem(QImage& client, const QFont& font, const MenuAppearance& a,
                  const MenuItemEntry& e, const skin::Rect& r, bool selected, int barTotal);

// The platform gives every owner-drawn popup item room for a check mark beyond the width it
// measured (the check-mark width, 13 at 96 dots per inch, less one).
constexpr int kMenuCheckAllowance = 12;

// The popup's border: a raised edge and one pixel of the menu colour.
constexpr int kMenuFrameWidth = 3;
void DrawMenuFrame(QImage& window);

}  // namespace controls
