/*
 * Paints menu items one at a time into the popup's client image, in layers where later ones cover
 * earlier ones. DrawMenuItem derives the icon and text columns from the bar width, clears the row,
 * adds the item's slice of the left bar and then goes one of four ways: separator, disabled,
 * highlighted or plain. The helpers resolve colours, blend gradients and stamp icons.
 * DrawMenuFrame works apart from this, on an image of the whole popup window.
 */
#include "menudraw.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace controls {

using skin::Rect;

namespace {

skin::Colour Plain(Colour c) { return skin::translateColour(c).value_or(skin::rgb(255, 255, 255)); }
QColor Q(Colour c) { return skin::toQColor(c); }

// Mix of the start and end colours at fraction f, each channel rounded down.
QColor Mix(Colour start, Colour end, double f) {
  const Colour s = Plain(start), e = Plain(end);
  // A plain cast would round a falling channel the other way: from 10 to 0 at 0.25, floor gives 10
  // - 3 = 7, a cast 8.
  auto ch = [f](int a, int b) { return a + static_cast<int>(std::floor(f * (b - a))); };
  return QColor(ch(skin::redOf(s), skin::redOf(e)), ch(skin::greenOf(s), skin::greenOf(e)),
                ch(skin::blueOf(s), skin::blueOf(e)));
}

// Nearest whole number of a half, halves to the even neighbour.
int HalfRounded(int twice) { return static_cast<int>(skin::roundHalfEven(twice / 2.0)); }

// The rows [top, bottom) of the image as an image of their own sharing its pixels, so that
// drawing into it is clipped to them.
QImage RowsOf(QImage& image, int top, int bottom) {
  // Clamping keeps scanLine inside the image when an item lies partly or wholly outside it. The
  // result borrows its pixels, so it must not outlive the image.
  top = std::clamp(top, 0, image.height());
  bottom = std::clamp(bottom, top, image.height());
  if (bottom == top) return QImage();
  return QImage(image.scanLine(top), image.width(), bottom - top, image.bytesPerLine(),
                image.format());
}

// The bar is worked out as one figure for the whole menu and moved up by the item's top, so the
// slices of successive items join. For an item at row 25, dy is -25 and bar row 25 lands on row 0
// of the slice; the rest is clipped.
void DrawBar(QImage& client, const MenuAppearance& a, const Rect& item, int barTotal) {
  QImage rows = RowsOf(client, item.top, item.bottom);
  if (rows.isNull()) return;
  const int dy = -std::clamp(item.top, 0, client.height());
  const Rect b{0, 0, a.leftBarWidth - 1, barTotal - 1};
  switch (a.leftBarStyle) {
    case 1:
      skin::fillRect(rows, Rect{b.left, b.top + dy, b.right, b.bottom + dy}, Q(a.leftBarStartColor));
      break;
    case 2:
      for (int i = 0; i < a.leftBarWidth; ++i)
        skin::drawLine(rows, i, dy, i, b.bottom + dy,
                       Mix(a.leftBarStartColor, a.leftBarEndColor, double(i) / a.leftBarWidth));
      break;
    case 3:
      // Runs over the whole bar, since a row's colour depends on its place in the menu. With
      // barTotal 82 the last row is 81/82 of the way to the end colour.
      for (int i = 0; i <= b.bottom; ++i)
        skin::drawLine(rows, 0, i + dy, b.right, i + dy,
                       Mix(a.leftBarStartColor, a.leftBarEndColor, double(i) / (b.bottom + 1)));
      break;
    case 4:
      if (!a.leftBarImage.isNull()) {
        const QImage src = a.leftBarImage.convertToFormat(QImage::Format_RGB32);
        // The picture is copied unscaled from its top left corner; where it is smaller than the
        // bar, the remainder is left as it was.
        const int w = std::min(a.leftBarWidth, src.width()), h = std::min(b.height(), src.height());
        QPainter p(&rows);
        p.drawImage(QPoint(0, dy), src, QRect(0, 0, w, h));
      }
      break;
    default:
      break;
  }
}

// The icon's opaque pixels in one colour.
QImage Silhouette(const QImage& icon, const QColor& c) {
  QImage s = icon.scaled(16, 16).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < s.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(s.scanLine(y));
    // Any alpha above 0 counts, so half-transparent edge pixels turn solid.
    for (int x = 0; x < s.width(); ++x) line[x] = qAlpha(line[x]) ? c.rgb() : 0;
  }
  return s;
}

void DrawIcon(QImage& client, const QImage& icon, int x, int y) {
  if (icon.isNull()) return;
  QPainter p(&client);
  p.drawImage(QRect(x, y, 16, 16), icon);
}

// Embossed as the platform shows a disabled picture: a highlight copy one pixel down and to
// the right under a shadow copy.
void DrawIconDisabled(QImage& client, const QImage& icon, int x, int y) {
  if (icon.isNull()) return;
  QPainter p(&client);
  p.drawImage(x + 1, y + 1, Silhouette(icon, Q(skin::sys::ButtonHighlight)));
  p.drawImage(x, y, Silhouette(icon, Q(skin::sys::ButtonShadow)));
}

void DrawText(QImage& client, const QFont& font, const Rect& t, const QString& text, Colour c) {
  QPainter p(&client);
  QFont crisp = font;
  crisp.setStyleStrategy(QFont::NoAntialias);  // the platform's menus draw unsmoothed text
  p.setFont(crisp);
  p.setPen(Q(c));
  p.drawText(QRect(t.left, t.top, t.width(), t.height()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text);
}

// A rectangle in a one-pixel pen of the given style, filled with the back colour.
void PenRectangle(QImage& client, const Rect& r, std::int32_t penStyle, Colour pen, Colour back) {
  skin::rectangle(client, r, Q(pen), static_cast<skin::PenStyle>(penStyle), Q(back));
}

// h is the inside of the outline. Both gradients divide by the extent plus one, so the end colour
// is not quite reached: over 70 columns the last is at 69/71, which takes 0 to 255 as far as 247.
void FillHighlight(QImage& client, const MenuAppearance& a, const Rect& h) {
  switch (a.itemSelectFillStyle) {
    case 1:
      skin::fillRect(client, h, Q(a.itemSelectFillStartColor));
      break;
    case 2:
      for (int x = h.left; x < h.right; ++x)
        skin::drawLine(client, x, h.top, x, h.bottom,
                       Mix(a.itemSelectFillStartColor, a.itemSelectFillEndColor,
                           double(x - h.left) / (h.width() + 1)));
      break;
    case 3:
      for (int y = h.top; y < h.bottom; ++y)
        skin::drawLine(client, h.left, y, h.right, y,
                       Mix(a.itemSelectFillStartColor, a.itemSelectFillEndColor,
                           double(y - h.top) / (h.height() + 1)));
      break;
    default:
      break;
  }
}

// Keeps kEdgeRaised and other numbers outside the pen styles from being cast to one.
bool ValidPen(std::int32_t style) { return style >= 0 && style <= kPsInsideFrame; }

}  // namespace

// With a 20-pixel bar the icon column starts at x 21 and the text at 44; without a bar they start
// at 0 and 23 from the item's left edge.
void DrawMenuItem(QImage& client, const QFont& font, const MenuAppearance& a,
                  const MenuItemEntry& e, const Rect& r, bool selected, int barTotal) {
  skin::prepareCanvas(client);
  const int barRight = a.leftBarWidth - 1;
  const Rect icon{a.leftBarStyle != 0 ? barRight + 2 : r.left, r.top,
                  (a.leftBarStyle != 0 ? barRight + 2 : r.left) + 20, r.bottom};
  const Rect text{icon.left + 23, r.top, r.right, r.bottom};
  const int iconY = icon.top + HalfRounded(icon.height() - 15);

  // Must come before the bar: a left-right bar also paints column barRight, which this fill would
  // erase.
  skin::fillRect(client, Rect{barRight, r.top, r.right, r.bottom}, Q(a.backColor));
  DrawBar(client, a, r, barTotal);

  if (e.isSeparator()) {
    const Rect s{barRight + 5, r.top + 2, r.right, r.top + 3};
    if (a.separatorStyle == kPsInsideFrame)
      skin::drawEdge(client, s, skin::Edge::Etched, skin::SideTop);
    else if (a.separatorStyle != kPsNull && ValidPen(a.separatorStyle))
      PenRectangle(client, s, a.separatorStyle, a.separatorColor, a.backColor);
    return;
  }

  // Tested before the selection, so a disabled item is not highlighted. A radio item's icon serves
  // as its check mark and is left out while unchecked.
  if (e.isDisabled()) {
    DrawText(client, font, text, e.text, a.itemTextDisabledColor);
    if (e.isRadio() && !e.isChecked()) return;
    DrawIconDisabled(client, e.icon, icon.left + 2, iconY);
    return;
  }

  if (selected) {
    Rect h = r;
    if (a.itemSelectScope & 2)
      h.left = icon.left;
    else if (a.itemSelectScope & 1)
      h.left = text.left - 2;
    // Scope 1 spares the icon column, but a radio item or one without an icon has the highlight
    // widened over it. In preset 3, which has no bar, the left edge moves from 21 to 0.
    if ((e.isRadio() || e.icon.isNull()) && a.itemSelectScope != 4) h.left = icon.left;

    if (a.itemSelectEdgeStyle == kPsInsideFrame)
      skin::drawEdge(client, h, skin::Edge::Sunken);
    else if (a.itemSelectEdgeStyle == kEdgeRaised)
      skin::drawEdge(client, h, skin::Edge::Raised);
    else if (a.itemSelectEdgeStyle != kPsNull && ValidPen(a.itemSelectEdgeStyle))
      PenRectangle(client, h, a.itemSelectEdgeStyle, a.itemSelectEdgeColor, a.backColor);

    // Inset by one pixel so that the outline survives; the text follows because the fill would
    // cover it.
    FillHighlight(client, a, Rect{h.left + 1, h.top + 1, h.right - 1, h.bottom - 1});
    DrawText(client, font, text, e.text, a.itemTextSelectColor);

    if (e.isRadio()) {
      if (e.isChecked()) DrawIcon(client, e.icon, icon.left + 2, iconY);
      return;
    }
    DrawIcon(client, e.icon, icon.left + 2, iconY);
    if (!e.icon.isNull() && (a.itemIconStyle == 1 || a.itemIconStyle == 2))
      skin::drawEdge(client, icon, a.itemIconStyle == 1 ? skin::Edge::Sunken : skin::Edge::Raised);
    // The lifted look stacks three layers: the plain icon above, a grey silhouette one pixel down
    // and right of it, and the icon again one pixel up and left.
    if (a.itemIconStyle == 3 && !e.icon.isNull()) {
      QPainter p(&client);
      p.drawImage(icon.left + 3, iconY + 1, Silhouette(e.icon, QColor(128, 128, 128)));
      // An image takes one active painter at a time, and DrawIcon opens its own.
      p.end();
      DrawIcon(client, e.icon, icon.left + 1, iconY - 1);
    }
    return;
  }

  // Without a bar the first fill began only at barRight, so this one starts at 0; with a bar it
  // starts just past it to keep it.
  skin::fillRect(client, Rect{a.leftBarStyle == 0 ? 0 : barRight + 1, r.top, r.right, r.bottom},
                 Q(a.backColor));
  DrawText(client, font, text, e.text, a.itemTextEnabledColor);
  if (e.isRadio() && !e.isChecked()) return;
  DrawIcon(client, e.icon, icon.left + 2, iconY);
}

void DrawMenuFrame(QImage& window) {
  skin::prepareCanvas(window);
  const Rect all{0, 0, window.width(), window.height()};
  // The platform's raised window edge: light and dark-shadow outside, highlight and shadow in.
  skin::fillRect(window, all, Q(skin::sys::Menu));
  // The top and left lines stop one pixel short, leaving the top right and bottom left corners to
  // the dark shadow.
  skin::drawLine(window, 0, 0, all.right - 1, 0, Q(skin::sys::Light3D));
  skin::drawLine(window, 0, 0, 0, all.bottom - 1, Q(skin::sys::Light3D));
  skin::drawLine(window, 0, all.bottom - 1, all.right, all.bottom - 1, Q(skin::sys::DarkShadow3D));
  skin::drawLine(window, all.right - 1, 0, all.right - 1, all.bottom, Q(skin::sys::DarkShadow3D));
  // Paints the second ring only; the third keeps the menu colour, which makes up kMenuFrameWidth.
  skin::drawEdge(window, Rect{1, 1, all.right - 1, all.bottom - 1}, skin::Edge::Raised);
}

}  // namespace controls
