/*
 * Wraps an inner QLineEdit, which holds the text, font, selection and read-only state, while the
 * outer widget keeps the colours, border settings, length limit and password character. Setters
 * push a value into the inner box or a field and then call propertyChanged; those that alter the
 * outer drawing also schedule a repaint, and paintEvent draws margin and outline from the fields.
 * Edits come back through textChanged and leave as Change. Loading depends on order: the text
 * comes before the length limit, and both before the selection.
 */
#include "textbox.h"

#include "gdi.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace skin {
namespace {

constexpr int kTpp = kTwipsPerPixel96;
int px(int twips) { return twipsToPixels(twips, kTpp); }

}  // namespace

// The inner box is a child, so Qt deletes it with this widget. Its first text is set before
// textChanged is connected, so construction emits no Change.
text::text(QWidget* parent) : QWidget(parent), textbox1_(new QLineEdit(this)) {
  textbox1_->setObjectName(QStringLiteral("textbox1"));
  textbox1_->setFrame(false);
  textbox1_->setText(QStringLiteral("Text1"));
  textbox1_->setCursorPosition(0);
  lineColor_ = rgb(84, 170, 177);  // the design outline
  cadreFill_ = toQColor(sys::ButtonFace);
  applyColours();
  connect(textbox1_, &QLineEdit::textChanged, this, [this] { emit Change(); });
  layoutInner();
}

// contentsRect leaves out the margin that SetBorderStyle reserves, so these sizes shrink by two
// pixels when the outer frame is on.
int text::innerWidthTwips() const { return contentsRect().width() * kTpp; }
int text::innerHeightTwips() const { return contentsRect().height() * kTpp; }

// Places the inner box 40 twips in from the left and top and makes it 90 twips smaller than the
// contents, which leaves about 50 at the right and bottom. On a tiny widget the difference goes
// negative, and the size is held at 0.
void text::layoutInner() {
  const QRect inner = contentsRect();
  textbox1_->setGeometry(inner.left() + px(40), inner.top() + px(40), std::max(0, px(innerWidthTwips() - 90)),
                         std::max(0, px(innerHeightTwips() - 90)));
}

void text::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutInner();
  // The nested resize brings another resizeEvent, which lays the inner box out again. It ends
  // there because 290 twips lies above the 180 limit; a target below the limit would recurse
  // without end.
  if (height() * kTpp < 180) resize(width(), px(290));
}

// Paints into an image first and copies it to the widget in one step. The order matters: window
// colour, cadre fill, its outline, then the outer frame in the margin.
void text::paintEvent(QPaintEvent*) {
  QImage img(size(), QImage::Format_RGB32);
  img.fill(palette().color(QPalette::Window));
  const QRect in = contentsRect();
  // QRect::right() and bottom() name the last pixel inside, whereas this Rect takes the edge after
  // it, hence the + 1.
  const Rect cadre{in.left(), in.top(), in.right() + 1, in.bottom() + 1};
  fillRect(img, cadre, cadreFill_);
  const QColor line = toQColor(lineColor_);
  // A wide border is a nest of one-pixel frames. With width 3 on a cadre from 0 to 100, the frames
  // run 0 to 100, 1 to 99 and 2 to 98.
  for (int i = 0; i < borderWidth_; ++i)
    frameRect(img, {cadre.left + i, cadre.top + i, cadre.right - i, cadre.bottom - i}, line);
  if (borderStyle_ == 1) frameRect(img, {0, 0, width(), height()}, toQColor(sys::WindowFrame));
  QPainter(this).drawImage(0, 0, img);
}

void text::mousePressEvent(QMouseEvent* e) {
  // The margin around the inner box is part of the box: a click there puts the cursor at the
  // nearest place of the text.
  const QPoint at = textbox1_->mapFrom(this, e->position().toPoint());
  // std::clamp needs its low bound not above the high one, so an inner box of zero width still
  // gets the range 0 to 0. In a box 194 pixels wide, a click 10 pixels left of it becomes x = 0
  // and one beyond its right edge x = 193.
  const QPoint inside(std::clamp(at.x(), 0, std::max(0, textbox1_->width() - 1)),
                      std::clamp(at.y(), 0, std::max(0, textbox1_->height() - 1)));
  textbox1_->setFocus(Qt::MouseFocusReason);
  textbox1_->setCursorPosition(textbox1_->cursorPositionAt(inside));
  e->accept();
}

// Changes two roles in a copy of the inner box's palette, so its other colours stay. The final
// update() repaints the outer widget, which setPalette on the child does not cover.
void text::applyColours() {
  QPalette p = textbox1_->palette();
  p.setColor(QPalette::Base, toQColor(backColor_));
  p.setColor(QPalette::Text, toQColor(foreColor_));
  textbox1_->setPalette(p);
  update();
}

void text::SetForeColor(Colour c) {
  foreColor_ = c;
  applyColours();
  propertyChanged(QStringLiteral("ForeColor"));
}

void text::SetBackColor(Colour c) {
  backColor_ = c;
  // The margin has its own fill colour, since applyColours reaches the inner box alone.
  cadreFill_ = toQColor(c);
  applyColours();
  propertyChanged(QStringLiteral("BackColor"));
}

void text::SetLocked(bool on) {
  textbox1_->setReadOnly(on);
  propertyChanged(QStringLiteral("Locked"));
}

bool text::SetMaxLength(std::int32_t n) {
  if (n < 0) return false;
  maxLength_ = n;
  // 0 means no limit of its own and maps to 32767, QLineEdit's default. The field keeps the 0, so
  // MaxLength() and the stored value return what was set. QLineEdit cuts a text that is already
  // longer.
  textbox1_->setMaxLength(n == 0 ? 32767 : n);
  propertyChanged(QStringLiteral("MaxLength"));
  return true;
}

// QLineEdit reports selectionStart() as -1 without a selection, so the caret stands in. With
// characters 2 to 4 selected the caret may be at 5, but the result is 2.
std::int32_t text::SelStart() const {
  return textbox1_->hasSelectedText() ? textbox1_->selectionStart() : textbox1_->cursorPosition();
}

bool text::SetSelStart(std::int32_t start) {
  if (start < 0) return false;
  // A start past the end goes to the end: 10 in "Text1" becomes 5. Moving the caret this way also
  // drops a selection.
  textbox1_->setCursorPosition(std::min<std::int32_t>(start, std::int32_t(textbox1_->text().size())));
  propertyChanged(QStringLiteral("SelStart"));
  return true;
}

void text::SetSelText(const QString& s) {
  // insert() replaces the selected text, or adds at the caret if nothing is selected, within the
  // length limit.
  textbox1_->insert(s);
  propertyChanged(QStringLiteral("SelText"));
}

bool text::SetSelLength(std::int32_t n) {
  if (n < 0) return false;
  const int start = SelStart();
  // The length is cut to what follows the start: start 3 and length 10 in "Text1" select 2
  // characters. Length 0 clears the selection.
  textbox1_->setSelection(start, std::min<int>(n, int(textbox1_->text().size()) - start));
  propertyChanged(QStringLiteral("SelLength"));
  return true;
}

// Keeps the first character only; an empty string turns masking off. Text() still returns the real
// text.
void text::SetPasswordChar(const QString& c) {
  passwordChar_ = c.left(1);
  if (passwordChar_.isEmpty()) {
    textbox1_->setEchoMode(QLineEdit::Normal);
    textbox1_->setStyleSheet(QString());
  } else {
    textbox1_->setEchoMode(QLineEdit::Password);
    // The style sheet property takes the character's Unicode number, so "*" is written as 42.
    textbox1_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                                 .arg(passwordChar_.at(0).unicode()));
  }
  propertyChanged(QStringLiteral("PasswordChar"));
}

// Shared by the four on/off font setters: set is the QFont member to call on a copy of the current
// font, so the other attributes survive, and name is the property reported.
void text::setFontAttr(void (QFont::*set)(bool), bool on, const char* name) {
  QFont f = textbox1_->font();
  (f.*set)(on);
  textbox1_->setFont(f);
  propertyChanged(QString::fromLatin1(name));
}

void text::SetFontBold(bool on) { setFontAttr(&QFont::setBold, on, "FontBold"); }
void text::SetFontItalic(bool on) { setFontAttr(&QFont::setItalic, on, "FontItalic"); }
void text::SetFontStrikethru(bool on) { setFontAttr(&QFont::setStrikeOut, on, "FontStrikethru"); }
void text::SetFontUnderline(bool on) { setFontAttr(&QFont::setUnderline, on, "FontUnderline"); }

void text::SetFont(const QFont& f) {
  textbox1_->setFont(f);
  propertyChanged(QStringLiteral("Font"));
}

void text::SetLineColor(Colour c) {
  lineColor_ = c;
  update();
  propertyChanged(QStringLiteral("LineColor"));
}

void text::SetText(const QString& s) {
  textbox1_->setText(s);
  textbox1_->setCursorPosition(0);  // a new text starts with the caret at its start
  propertyChanged(QStringLiteral("Text"));
}

bool text::SetAlignment(std::int16_t a) {
  static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  // The check must come before the table is indexed: 0 is left, 1 right, 2 centre.
  if (a < 0 || a > 2) return false;
  alignment_ = a;
  textbox1_->setAlignment(kAlign[a] | Qt::AlignVCenter);
  propertyChanged(QStringLiteral("Alignment"));
  return true;
}

bool text::SetBorderStyle(std::int16_t s) {
  if (s != 0 && s != 1) return false;
  borderStyle_ = s;
  // The one-pixel margin moves the cadre inward and frees the outermost ring, where paintEvent
  // draws the frame for style 1.
  setContentsMargins(s, s, s, s);
  layoutInner();
  update();
  propertyChanged(QStringLiteral("BorderStyle"));
  return true;
}

void text::SetFontName(const QString& name) {
  QFont f = textbox1_->font();
  f.setFamily(name);
  textbox1_->setFont(f);
  propertyChanged(QStringLiteral("FontName"));
}

bool text::SetFontSize(float points) {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(points > 0) || points > 2160) return false;
  QFont f = textbox1_->font();
  f.setPointSizeF(points);
  textbox1_->setFont(f);
  propertyChanged(QStringLiteral("FontSize"));
  return true;
}

// Sets the outline thickness without a notification, so that ReadProperties can share it with
// SetBorderWidth.
bool text::setCadreWidth(std::int16_t b) {
  if (b < 1) return false;
  borderWidth_ = b;
  update();
  return true;
}

bool text::SetBorderWidth(std::int16_t b) {
  if (b > 5) b = 5;
  if (!setCadreWidth(b)) return false;
  // The inset grows with the border: width 1 gives 70 twips and width 5 gives 110. The inner box
  // then loses three insets of width, 210 or 330, while its top and height stay.
  const int left = b * 10 + 60;
  const QRect g = textbox1_->geometry();
  textbox1_->setGeometry(contentsRect().left() + px(left), g.top(), std::max(0, px(innerWidthTwips() - 3 * left)),
                         g.height());
  propertyChanged(QStringLiteral("BorderWidth"));
  return true;
}

// ---- Persistence ----

void text::InitProperties() {
  if (parentWidget()) textbox1_->setFont(parentWidget()->font());
}

// Mostly writes fields and the inner box directly, without propertyChanged; the password character
// goes through its setter and does notify. Stored numbers outside the accepted range are skipped,
// leaving the present value.
void text::ReadProperties(const PropertyStore& s) {
  s.read<Colour>("LineColor", lineColor_, sys::Window);
  QString t = textbox1_->text();
  if (s.read("Text", t, QStringLiteral("Text1"))) {
    textbox1_->setText(t);
    textbox1_->setCursorPosition(0);
  }
  s.read<Colour>("BackColor", backColor_, sys::ButtonFace);  // the text area only
  s.read<Colour>("ForeColor", foreColor_, sys::ButtonText);
  applyColours();
  std::int16_t b = borderWidth_;
  if (s.read<std::int16_t>("BorderWidth", b, 1)) setCadreWidth(std::min<std::int16_t>(b, 5));
  bool locked = false;
  if (s.read("Locked", locked, false)) textbox1_->setReadOnly(locked);
  std::int32_t n = 0;
  if (s.read<std::int32_t>("MaxLength", n, 0) && n >= 0) {
    maxLength_ = n;
    textbox1_->setMaxLength(n == 0 ? 32767 : n);
  }
  // Needs the final text, because the position is capped at its length and setText would reset it.
  if (s.read<std::int32_t>("SelStart", n, 0) && n >= 0)
    textbox1_->setCursorPosition(std::min<std::int32_t>(n, std::int32_t(textbox1_->text().size())));
  QString sel;
  if (s.read("SelText", sel, QString()) && !sel.isEmpty()) textbox1_->insert(sel);
  if (s.read<std::int32_t>("SelLength", n, 0) && n > 0) {
    const int start = SelStart();
    textbox1_->setSelection(start, std::min<int>(n, int(textbox1_->text().size()) - start));
  }
  QString pw;
  if (s.read("PasswordChar", pw, QString())) SetPasswordChar(pw);
  // The font attributes gather in one copy, which is applied once after the last of them.
  QFont f = textbox1_->font();
  bool flag = false;
  if (s.read("FontBold", flag, false)) f.setBold(flag);
  if (s.read("FontItalic", flag, false)) f.setItalic(flag);
  QString name;
  if (s.read("FontName", name, QStringLiteral("arial"))) f.setFamily(name);
  float size = 8;
  if (s.read("FontSize", size, 8.0f) && size > 0) f.setPointSizeF(size);
  if (s.read("FontStrikethru", flag, false)) f.setStrikeOut(flag);
  if (s.read("FontUnderline", flag, false)) f.setUnderline(flag);
  s.readIfPresent("Font", f);  // a stored font overrides the single attributes
  textbox1_->setFont(f);
  std::int16_t a = 0;
  if (s.read<std::int16_t>("Alignment", a, 0) && a >= 0 && a <= 2) {
    alignment_ = a;
    static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    textbox1_->setAlignment(kAlign[a] | Qt::AlignVCenter);
  }
  std::int16_t bs = 0;
  if (s.read<std::int16_t>("BorderStyle", bs, 0) && (bs == 0 || bs == 1)) {
    borderStyle_ = bs;
    setContentsMargins(bs, bs, bs, bs);
    layoutInner();
  }
  update();
}

// The third arguments repeat the defaults used in ReadProperties; change both together.
void text::WriteProperties(PropertyStore& s) const {
  const QFont f = textbox1_->font();
  s.write<std::int16_t>("Alignment", alignment_, 0);
  s.write<std::int16_t>("BorderStyle", borderStyle_, 0);
  s.write<QString>("FontName", f.family(), QStringLiteral("arial"));
  // QFont gives -1 here for a font sized in pixels; ReadProperties ignores such a size.
  s.write<float>("FontSize", float(f.pointSizeF()), 8.0f);
  s.write<bool>("FontStrikethru", f.strikeOut(), false);
  s.write<bool>("FontUnderline", f.underline(), false);
  s.write<bool>("Locked", textbox1_->isReadOnly(), false);
  s.write<std::int32_t>("MaxLength", maxLength_, 0);
  s.write<std::int32_t>("SelStart", SelStart(), 0);
  s.write<QString>("SelText", SelText(), QString());
  s.write<std::int32_t>("SelLength", SelLength(), 0);
  s.write<QString>("PasswordChar", passwordChar_, QString());
  s.write<bool>("FontBold", f.bold(), false);
  s.write<bool>("FontItalic", f.italic(), false);
  s.write<std::int16_t>("BorderWidth", borderWidth_, 1);
  s.write<Colour>("LineColor", lineColor_, sys::Window);
  s.write<QString>("Text", textbox1_->text(), QStringLiteral("Text1"));
  s.write<Colour>("BackColor", backColor_, sys::ButtonFace);
  s.write<Colour>("ForeColor", foreColor_, sys::ButtonText);
  s.write<QFont>("Font", f, QFont(QStringLiteral("Arial")));
}

}  // namespace skin
