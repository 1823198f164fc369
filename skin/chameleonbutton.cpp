/*
 * Paints a push button by hand from stored look, colour and hover fields. The setters and the
 * enter and leave handlers change a field and request a repaint, and paintEvent turns those
 * fields, together with the pressed and enabled state Qt keeps, into pixels. The picture is built
 * in an off-screen image with the skin drawing routines and then copied to the widget in one step.
 */
#include "chameleonbutton.h"

#include "fonts.h"
#include "gdi.h"

#include <QEnterEvent>
#include <QPainter>

namespace skin {

chameleonButton::chameleonButton(QWidget* parent) : QAbstractButton(parent) {
  installFontSubstitutes();
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, &chameleonButton::Click);
}

void chameleonButton::SetBTYPE(std::int32_t t) { btype_ = t; update(); }
void chameleonButton::SetCOLTYPE(std::int32_t t) { coltype_ = t; update(); }
void chameleonButton::SetBCOL(Colour c) { bcol_ = c; update(); }
void chameleonButton::SetBCOLO(Colour c) { bcolo_ = c; update(); }
void chameleonButton::SetFCOL(Colour c) { fcol_ = c; update(); }
void chameleonButton::SetFCOLO(Colour c) { fcolo_ = c; update(); }
void chameleonButton::SetMCOL(Colour c) { mcol_ = c; update(); }

void chameleonButton::applyStandardDesign() {
  btype_ = 3;
  coltype_ = 1;
  // Red is the lowest byte: 212 + 208 * 256 + 200 * 65536 = 13160660.
  bcol_ = bcolo_ = 13160660;
  fcol_ = fcolo_ = 0;
  mcol_ = 12632256;
  QFont f(QStringLiteral("宋体"));
  f.setPointSize(9);
  setFont(f);
  update();
}

QSize chameleonButton::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text()) + 16, fm.height() + 10};
}

void chameleonButton::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void chameleonButton::leaveEvent(QEvent* e) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void chameleonButton::paintEvent(QPaintEvent*) {
  const bool custom = coltype_ == 1;
  // A disabled button is never lit, even when the pointer is over it.
  const bool lit = hovered_ && isEnabled() && btype_ == 3;
  const QColor back = custom ? toQColor(lit ? bcolo_ : bcol_) : toQColor(sys::ButtonFace);
  QColor fore = custom ? toQColor(lit ? fcolo_ : fcol_) : toQColor(sys::ButtonText);
  if (!isEnabled()) fore = toQColor(sys::GrayText);
  QImage img(size(), QImage::Format_RGB32);
  const Rect r{0, 0, width(), height()};
  fillRect(img, r, back);
  const bool down = isDown();
  if (btype_ == 1) {
    drawEdge(img, r, down ? Edge::Sunken : Edge::Raised);
  } else {
    frameRect(img, r, custom ? toQColor(mcol_) : toQColor(sys::ButtonShadow));
    // The rectangle's right and bottom are exclusive, so this inner edge sits just inside the
    // outline. Pressed takes precedence over lit.
    if (down) drawEdge(img, {1, 1, width() - 1, height() - 1}, Edge::Sunken);
    else if (lit) frameRect(img, {1, 1, width() - 1, height() - 1}, toQColor(sys::ButtonHighlight));
  }
  QPainter p(&img);
  p.setFont(font());
  p.setPen(fore);
  const QRect textRect = rect().translated(down ? 1 : 0, down ? 1 : 0);
  p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
  // Painting on the image must end before the image is used as a source.
  p.end();
  QPainter(this).drawImage(0, 0, img);
}

}  // namespace skin
