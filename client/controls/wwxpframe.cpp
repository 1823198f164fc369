/*
 * Draws a captioned frame into an offscreen image and reports mouse input as signals. Property
 * setters store a value, announce it and redraw; those that affect colours first call
 * ApplyFrameColors, which derives the fill, text and line colours from the frame types. DrawFrame
 * measures the caption and rebuilds image_, and paintEvent merely copies that image to the screen.
 * The mouse handlers share afterDoubleClick_ and lastButton_ to tell a click from the end of a
 * double-click.
 */
#include "wwxpframe.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "controlerror.h"
#include "skin/gdi.h"

namespace controls {

using skin::Rect;
using skin::rgb;

namespace {

constexpr Colour kDefaultBackColor = rgb(255, 255, 255);
constexpr Colour kDefaultFrameColor = rgb(191, 184, 191);
constexpr Colour kDefaultBKEndColor = rgb(177, 202, 241);
constexpr std::int32_t kDefaultFrameType = 2;
constexpr std::int32_t kDefaultXpFrameType = 1;
// The caption default given to the property store; a new control starts with its object name
// instead.
const QString kDefaultCaption = QStringLiteral("WwXpFrame");

Colour Plain(Colour c) { return skin::translateColour(c).value_or(rgb(255, 255, 255)); }
// Resolved at each call, so the default follows the system's current button text colour.
Colour DefaultForeColor() { return Plain(skin::sys::ButtonText); }
QColor Q(Colour c) { return skin::toQColor(c); }

// One bit per button, so combinations add up: left and middle give 5.
short ButtonsOf(Qt::MouseButtons b) {
  short v = 0;
  if (b & Qt::LeftButton) v |= 1;
  if (b & Qt::RightButton) v |= 2;
  if (b & Qt::MiddleButton) v |= 4;
  return v;
}

short ShiftOf(Qt::KeyboardModifiers m) {
  short v = 0;
  if (m & Qt::ShiftModifier) v |= 1;
  if (m & Qt::ControlModifier) v |= 2;
  if (m & Qt::AltModifier) v |= 4;
  return v;
}

}  // namespace

// Finds the letter after the first "&", in lower case, or a null character if there is none.
// "&File" gives f. A doubled "&&" is skipped once: in "A&&B&C" first is 2, the character there is
// "&", next becomes 5 and the result is c.
QChar CaptionAccessKey(const QString& caption) {
  // Positions count from 1; Mid at position 0 or past the end behaves as the platform's:
  // position 0 gives the first character, past the end nothing.
  const int len = static_cast<int>(caption.size());
  const int first = static_cast<int>(caption.indexOf(QLatin1Char('&'))) + 1;
  // No "&" at all, or one that ends the caption, gives no key.
  if (len <= 1 || first == 0 || first >= len) return {};
  QChar c = caption[first];
  if (c != QLatin1Char('&')) return c.toLower();
  // Starts past the second "&" of the pair, or that one would be found again.
  const int next = static_cast<int>(caption.indexOf(QLatin1Char('&'), first + 1)) + 1;
  if (next >= len) return {};
  c = caption[next];  // the character after the "&" at next (the first one when next is 0)
  return c == QLatin1Char('&') ? QChar() : c.toLower();
}

WwXpFrame::WwXpFrame(QWidget* parent, const QString& name) : QWidget(parent) {
  // Has to precede InitProperties, which takes the caption from the object name.
  setObjectName(name);
  // Without tracking, Qt sends moves only while a button is held, and MouseMove would stay silent
  // on plain hovering.
  setMouseTracking(true);
  // Qt then no longer erases the background, so paintEvent has to cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  ApplyFrameColors();
  InitProperties();
}

QFont WwXpFrame::ContainerFont() const {
  return parentWidget() ? parentWidget()->font() : QApplication::font();
}

// Sets the fields directly, without announcing them, then brings the derived colours, the access
// key and the image up to date in that order.
void WwXpFrame::InitProperties() {
  backColor_ = kDefaultBackColor;
  foreColor_ = DefaultForeColor();
  frameColor_ = kDefaultFrameColor;
  enabled_ = true;
  caption3D_ = false;
  bkEndColor_ = kDefaultBKEndColor;
  font_ = ContainerFont();
  hwnd_ = 0;
  frameType_ = kDefaultFrameType;
  caption_ = objectName();
  xpFrameType_ = kDefaultXpFrameType;
  gradientDirection_ = 0;
  QWidget::setEnabled(true);
  QWidget::setFont(font_);
  ApplyFrameColors();
  UpdateAccessKey();
  DrawFrame();
}

void WwXpFrame::ReadProperties(const skin::PropertyStore& s) {
  s.read("BackColor", backColor_, kDefaultBackColor);
  s.read("ForeColor", foreColor_, DefaultForeColor());
  Colour frame = frameColor_;
  if (s.read("Framecolor", frame, kDefaultFrameColor)) SetFrameColor(frame);
  s.read("Enabled", enabled_, true);
  s.read("Font", font_, ContainerFont());
  s.read("hWnd", hwnd_, 0);
  // Loaded into the field and not through SetFrameType, which for type 1 would replace the
  // BackColor just read with the button face.
  s.read("FrameType", frameType_, kDefaultFrameType);
  s.read("XpFrameType", xpFrameType_, kDefaultXpFrameType);
  s.read("GradientDirection", gradientDirection_, 0);
  s.read("Caption", caption_, kDefaultCaption);
  s.read("Caption3D", caption3D_, false);
  s.read("BKEndColor", bkEndColor_, kDefaultBKEndColor);
  QWidget::setEnabled(enabled_);
  QWidget::setFont(font_);
  // Only now are both frame types and the colours known, on which the derived colours depend.
  ApplyFrameColors();
  UpdateAccessKey();
  DrawFrame();
}

void WwXpFrame::WriteProperties(skin::PropertyStore& s) const {
  s.write("BackColor", backColor_, kDefaultBackColor);
  s.write("ForeColor", foreColor_, DefaultForeColor());
  s.write("FrameColor", frameColor_, kDefaultFrameColor);
  s.write("Enabled", enabled_, true);
  s.write("Caption3D", caption3D_, false);
  s.write("BKEndColor", bkEndColor_, kDefaultBKEndColor);
  s.write("Font", font_, ContainerFont());
  s.write("hWnd", hwnd_, 0);
  s.write("FrameType", frameType_, kDefaultFrameType);
  s.write("XpFrameType", xpFrameType_, kDefaultXpFrameType);
  s.write("GradientDirection", gradientDirection_, 0);
  s.write("Caption", caption_, kDefaultCaption);
}

// Has no visible effect in frame types other than 1 and 3 when XpFrameType is outside 1 to 3,
// because ApplyFrameColors then fills with white.
void WwXpFrame::SetBackColor(Colour v) {
  backColor_ = v;
  propertyChanged("BackColor");
  ApplyFrameColors();
  DrawFrame();
}

void WwXpFrame::SetForeColor(Colour v) {
  foreColor_ = v;
  propertyChanged("ForeColor");
  ApplyFrameColors();
  DrawFrame();
}

void WwXpFrame::SetFrameColor(Colour v) {
  frameColor_ = v;
  propertyChanged("FrameColor");
  ApplyFrameColors();
  DrawFrame();
}

void WwXpFrame::SetEnabled(bool v) {
  enabled_ = v;
  propertyChanged("Enabled");
  // Needed on re-enabling: drawing a disabled frame of type 2 or 3 overwrites lineColor_ with
  // grey, and this restores it.
  ApplyFrameColors();
  DrawFrame();
  QWidget::setEnabled(v);
}

// The derived colours do not depend on this flag; DrawFrame reads it directly.
void WwXpFrame::SetCaption3D(bool v) {
  caption3D_ = v;
  propertyChanged("Caption3D");
  DrawFrame();
}

void WwXpFrame::SetBKEndColor(Colour v) {
  bkEndColor_ = v;
  propertyChanged("BKEndColor");
  ApplyFrameColors();
  DrawFrame();
}

void WwXpFrame::SetFont(const QFont& v) {
  font_ = v;
  QWidget::setFont(v);
  propertyChanged("Font");
  DrawFrame();
}

// The handle is read-only: nothing is stored, and the error number and text depend on whether the
// control is in design mode.
void WwXpFrame::SetHwnd(std::int32_t) {
  if (designMode_) throw ControlError(kErrSetNotPermitted, "WwXpFrame", "不允许设置");
  throw ControlError(kErrSetNotSupportedAtRunTime, "WwXpFrame", "运行时不支持设置");
}

// Type 1 overwrites the back colour with the button face, and a later change of type does not
// bring the old one back. A caller wanting its own back colour in type 1 must set it afterwards.
void WwXpFrame::SetFrameType(std::int32_t v) {
  frameType_ = v;
  if (v == 1) backColor_ = Plain(skin::sys::ButtonFace);
  propertyChanged("FrameType");
  ApplyFrameColors();
  DrawFrame();
}

void WwXpFrame::SetCaption(const QString& v) {
  caption_ = v;
  propertyChanged("Caption");
  UpdateAccessKey();
  DrawFrame();
}

void WwXpFrame::SetXpFrameType(std::int32_t v) {
  xpFrameType_ = v;
  propertyChanged("XpFrameType");
  ApplyFrameColors();
  DrawFrame();
}

void WwXpFrame::SetGradientDirection(std::int32_t v) {
  gradientDirection_ = v;
  propertyChanged("GradientDirection");
  ApplyFrameColors();
  DrawFrame();
}

// Type 3 takes all three colours from the properties. Type 1 leaves lineColor_ alone, as its
// etched frame has fixed colours. Otherwise XpFrameType chooses the line colour and FrameColor is
// ignored.
void WwXpFrame::ApplyFrameColors() {
  if (frameType_ == 1) {
    fillColor_ = backColor_;
    textColor_ = foreColor_;
  } else if (frameType_ == 3) {
    fillColor_ = backColor_;
    textColor_ = foreColor_;
    lineColor_ = frameColor_;
  } else {
    textColor_ = foreColor_;
    if (xpFrameType_ == 1) {
      fillColor_ = backColor_;
      lineColor_ = rgb(191, 184, 191);
    } else if (xpFrameType_ == 2 || xpFrameType_ == 3) {
      fillColor_ = backColor_;
      lineColor_ = rgb(209, 208, 190);
    } else {
      fillColor_ = rgb(255, 255, 255);
      lineColor_ = rgb(191, 184, 191);
    }
  }
}

void WwXpFrame::UpdateAccessKey() { accessKey_ = CaptionAccessKey(caption_); }

// Relies on captionWidth_ and captionHeight_ as DrawFrame has just measured them. The box is two
// pixels wider than the text, so centring starts the text one pixel right of left.
void WwXpFrame::DrawCaption(int left, int top, Colour c) {
  QPainter p(&image_);
  QFont crisp = font_;
  crisp.setStyleStrategy(QFont::NoAntialias);  // unsmoothed, as the platform draws captions
  p.setFont(crisp);
  p.setPen(Q(c));
  p.drawText(QRect(left, top, captionWidth_ + 2, captionHeight_),
             Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs,
             caption_);
}

// Two outlines, the white one shifted a pixel down and right of the grey, look like a groove; t is
// the top row. Grey goes second to win where they cross.
void WwXpFrame::DrawEtchedFrame(int t) {
  const QColor white(255, 255, 255), grey(128, 128, 128);
  skin::frameRect(image_, Rect{1, t + 1, w_, h_}, white);
  skin::frameRect(image_, Rect{0, t, w_ - 1, h_ - 1}, grey);
  // These two corner pixels lie in neither outline.
  skin::setPixel(image_, w_ - 1, t, white);
  skin::setPixel(image_, 0, h_ - 1, white);
}

// The top line runs at row h2 + 2, with a gap from column 8 for the caption. With an empty caption
// the width and height are 0, so both parts meet at column 8 and close the line.
void WwXpFrame::DrawRoundedFrame(Colour colour) {
  const QColor c = Q(colour);
  const int h2 = captionHeight_ / 2, W = w_, H = h_;
  skin::drawLine(image_, 0, h2 + 4, 0, H - 2, c);
  skin::drawLine(image_, W - 1, h2 + 4, W - 1, H - 2, c);
  skin::drawLine(image_, 2, h2 + 2, 8, h2 + 2, c);
  skin::drawLine(image_, captionWidth_ + 8, h2 + 2, W - 2, h2 + 2, c);
  skin::drawLine(image_, W - 3, H - 1, 1, H - 1, c);
  // Pairs of pixels that step diagonally between the ends of the straight lines, which stop short
  // of the corners.
  const int corners[][2] = {
      {1, h2 + 3},     {1, h2 + 4},     {2, h2 + 2},     {2, h2 + 3},      // top left
      {W - 3, h2 + 2}, {W - 3, h2 + 3}, {W - 2, h2 + 3}, {W - 2, h2 + 4},  // top right
      {W - 3, H - 2},  {W - 3, H - 1},  {W - 2, H - 3},  {W - 2, H - 2},   // bottom right
      {1, H - 3},      {1, H - 2},      {2, H - 2},      {2, H - 1},       // bottom left
  };
  for (const auto& p : corners) skin::setPixel(image_, p[0], p[1], c);
}

// Rebuilds the whole image from the current fields. Colours must already be derived, since this
// uses fillColor_, textColor_ and lineColor_ as they stand.
void WwXpFrame::DrawFrame() {
  // The size as the last resize left it (a hidden widget gets its resize event only later).
  w_ = width();
  h_ = height();
  // An empty size has nothing to draw on; the resize event that gives the widget an area calls
  // this again.
  if (h_ == 0 || w_ == 0) {
    update();
    return;
  }
  const QFontMetrics fm(font_);
  captionHeight_ = caption_.isEmpty() ? 0 : fm.height();
  captionWidth_ = fm.horizontalAdvance(caption_);
  const int h2 = captionHeight_ / 2;
  const int cw = captionWidth_, ch = captionHeight_;

  image_ = QImage(w_, h_, QImage::Format_RGB32);
  // A cleared control shows its own back colour, the platform's button face.
  image_.fill(Q(skin::sys::ButtonFace));
  const Rect all{0, 0, w_, h_};
  // A direction outside 0 to 2 paints nothing here, so the button face stays visible.
  if (gradientDirection_ == 0)
    skin::fillRect(image_, all, Q(fillColor_));
  else if (gradientDirection_ == 1 || gradientDirection_ == 2)
    skin::gradientFill(image_, all, Q(fillColor_), Q(bkEndColor_),
                       gradientDirection_ == 1 ? skin::GradientDirection::Horizontal
                                               : skin::GradientDirection::Vertical);

  const bool captioned = !caption_.isEmpty();
  // A type outside 1 to 3 gets the background only, with neither frame nor caption.
  if (frameType_ == 1) {
    if (captioned) {
      DrawEtchedFrame(h2 + 2);
      // The etched line runs through the middle of the caption, so a patch of fill colour wipes it
      // out before the text is drawn.
      skin::fillRect(image_, Rect{8, 1, cw + 10, ch + 1}, Q(fillColor_));
      if (enabled_) {
        DrawCaption(9, 2, textColor_);
      } else {
        // Grey text over a white copy one pixel down and right looks embossed.
        DrawCaption(10, 3, rgb(255, 255, 255));
        DrawCaption(9, 2, rgb(128, 128, 128));
      }
    } else {
      DrawEtchedFrame(6);
    }
  } else if (frameType_ == 2 || frameType_ == 3) {
    if (enabled_) {
      if (caption3D_) {
        // The channels can be read only from a resolved colour. Each is darkened by 63 but not
        // below 0, so (192, 0, 0) becomes (129, 0, 0), and the text then covers this copy one
        // pixel up and left.
        const Colour t = Plain(textColor_);
        const Colour dark = rgb(std::max(skin::redOf(t) - 63, 0), std::max(skin::greenOf(t) - 63, 0),
                                std::max(skin::blueOf(t) - 63, 0));
        DrawCaption(8, 3, dark);
        DrawCaption(7, 2, textColor_);
      } else {
        DrawCaption(8, 3, textColor_);
      }
    } else {
      DrawCaption(8, 3, rgb(180, 180, 180));
      // Stays grey until ApplyFrameColors runs again.
      lineColor_ = rgb(128, 128, 128);
    }
    DrawRoundedFrame(lineColor_);
  }
  update();
}

void WwXpFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The image may be absent or of another size, as after a resize to nothing; the fill covers what
  // it would leave unpainted.
  if (image_.isNull() || image_.size() != size())
    p.fillRect(rect(), Q(skin::sys::ButtonFace));
  if (!image_.isNull()) p.drawImage(0, 0, image_);
}

void WwXpFrame::resizeEvent(QResizeEvent*) { DrawFrame(); }

// System colours are resolved while drawing, so the stored image is outdated after such a change.
void WwXpFrame::changeEvent(QEvent* e) {
  // The container's ambient properties changed.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) DrawFrame();
  QWidget::changeEvent(e);
}

void WwXpFrame::mousePressEvent(QMouseEvent* e) {
  // Qt sends press, release, double-click, release; a new press therefore starts a fresh sequence.
  afterDoubleClick_ = false;
  if (!enabled_ || e->button() == Qt::RightButton) return;
  emit MouseDown(ButtonsOf(e->button()), ShiftOf(e->modifiers()), float(e->position().x()),
                 float(e->position().y()));
}

void WwXpFrame::mouseMoveEvent(QMouseEvent* e) {
  if (!enabled_) return;
  // Moves are reported with no button or the left one alone held.
  if (e->buttons() != Qt::NoButton && e->buttons() != Qt::LeftButton) return;
  const float x = float(e->position().x()), y = float(e->position().y());
  w_ = width();
  h_ = height();
  // While a button is held Qt keeps sending moves from outside the widget; those are dropped.
  if (x < 0 || x > w_ || y < 0 || y > h_) return;
  emit MouseMove(ButtonsOf(e->buttons()), ShiftOf(e->modifiers()), x, y);
}

void WwXpFrame::mouseReleaseEvent(QMouseEvent* e) {
  // Taken and cleared before the early return, so that an ignored release cannot leave the mark
  // for a later one.
  const bool doubled = afterDoubleClick_;
  afterDoubleClick_ = false;
  if (!enabled_ || e->button() == Qt::RightButton) return;
  lastButton_ = ButtonsOf(e->button());
  emit MouseUp(lastButton_, ShiftOf(e->modifiers()), float(e->position().x()),
               float(e->position().y()));
  // A click is a left press and release over the control; the second release of a
  // double-click is not one.
  if (!doubled && lastButton_ == 1 && rect().contains(e->position().toPoint())) {
    // Paints at once and not on the next pass of the event loop, so the control is up to date on
    // screen before the Click handlers run.
    repaint();
    emit Click();
  }
}

// Qt's own version would call mousePressEvent, which clears the mark set here. lastButton_ still
// holds the button of the last reported release, so MouseDown follows only a left one.
void WwXpFrame::mouseDoubleClickEvent(QMouseEvent*) {
  afterDoubleClick_ = true;
  if (!enabled_ || lastButton_ != 1) return;
  emit MouseDown(1, 1, 1.0f, 1.0f);
}

}  // namespace controls
