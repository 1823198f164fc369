// text: a single-line text box with a thin coloured border of adjustable width. It wraps a
// borderless inner box (textbox1) over a filled rectangle (cadre) whose outline is the border.
// Positions are twips. Getters carry the property's name, setters "Set" + the name; a setter
// the inner box refuses returns false and changes nothing.
#pragma once

#include "propstore.h"
#include "syscolor.h"

#include <QFont>
#include <QLineEdit>
#include <QWidget>

#include <cstdint>

namespace skin {

class text : public QWidget, public PropertyNotifier {
  Q_OBJECT

 public:
  explicit text(QWidget* parent = nullptr);

  Colour ForeColor() const { return foreColor_; }
  void SetForeColor(Colour c);
  Colour BackColor() const { return backColor_; }
  void SetBackColor(Colour c);  // the text area and the margin around it
  bool Locked() const { return textbox1_->isReadOnly(); }
  void SetLocked(bool on);
  std::int32_t MaxLength() const { return maxLength_; }
  bool SetMaxLength(std::int32_t n);
  std::int32_t SelStart() const;
  bool SetSelStart(std::int32_t start);
  QString SelText() const { return textbox1_->selectedText(); }
  void SetSelText(const QString& s);
  std::int32_t SelLength() const { return std::int32_t(textbox1_->selectedText().size()); }
  bool SetSelLength(std::int32_t n);
  QString PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(const QString& c);
  bool FontBold() const { return textbox1_->font().bold(); }
  void SetFontBold(bool on);
  bool FontItalic() const { return textbox1_->font().italic(); }
  void SetFontItalic(bool on);
  QFont Font() const { return textbox1_->font(); }
  void SetFont(const QFont& f);
  Colour LineColor() const { return lineColor_; }
  void SetLineColor(Colour c);
  QString Text() const { return textbox1_->text(); }
  void SetText(const QString& s);
  QWidget* Hwnd() { return this; }
  void Refresh() { update(); }
  std::int16_t Alignment() const { return alignment_; }
  bool SetAlignment(std::int16_t a);
  std::int16_t BorderStyle() const { return borderStyle_; }
  bool SetBorderStyle(std::int16_t s);
  QString FontName() const { return textbox1_->font().family(); }
  void SetFontName(const QString& name);
  float FontSize() const { return float(textbox1_->font().pointSizeF()); }
  bool SetFontSize(float points);
  bool FontStrikethru() const { return textbox1_->font().strikeOut(); }
  void SetFontStrikethru(bool on);
  bool FontUnderline() const { return textbox1_->font().underline(); }
  void SetFontUnderline(bool on);
  std::int16_t BorderWidth() const { return borderWidth_; }
  // Above 5 counts as 5; below 1 is refused.
  bool SetBorderWidth(std::int16_t b);

  // Container hooks.
  void InitProperties();
  void ReadProperties(const PropertyStore& store);
  void WriteProperties(PropertyStore& store) const;

  QLineEdit* textbox1() const { return textbox1_; }
  // Fill of the rectangle behind the text area.
  QColor cadreFill() const { return cadreFill_; }

 signals:
  void Change();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void layoutInner();
  void applyColours();
  bool setCadreWidth(std::int16_t b);
  int innerWidthTwips() const;
  int innerHeightTwips() const;
  void setFontAttr(void (QFont::*set)(bool), bool on, const char* name);

  QLineEdit* textbox1_;
  Colour foreColor_ = sys::ButtonText, backColor_ = sys::ButtonFace, lineColor_ = 0;
  QColor cadreFill_;
  std::int16_t borderWidth_ = 1, alignment_ = 0, borderStyle_ = 0;
  std::int32_t maxLength_ = 0;
  QString passwordChar_;
};

}  // namespace skin
