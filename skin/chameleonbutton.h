// chameleonButton: the owner-drawn command button of every window. The windows set its caption,
// look (BTYPE), colour mode (COLTYPE), colours (BCOL/BCOLO back colour normal/under the mouse,
// FCOL/FCOLO text colour normal/under the mouse, MCOL outline) and font, and handle Click.
#pragma once

#include "syscolor.h"

#include <QAbstractButton>

#include <cstdint>

namespace skin {

class chameleonButton : public QAbstractButton {
  Q_OBJECT

 public:
  // BTYPE looks: 1 raised 3-D, 2 flat with outline, 3 flat with outline that lights up under
  // the mouse (the look the windows use). COLTYPE 0 takes the system's button colours,
  // 1 the colours below.
  explicit chameleonButton(QWidget* parent = nullptr);

  QString Caption() const { return text(); }
  void SetCaption(const QString& caption) { setText(caption); }
  std::int32_t BTYPE() const { return btype_; }
  void SetBTYPE(std::int32_t t);
  std::int32_t COLTYPE() const { return coltype_; }
  void SetCOLTYPE(std::int32_t t);
  Colour BCOL() const { return bcol_; }
  void SetBCOL(Colour c);
  Colour BCOLO() const { return bcolo_; }
  void SetBCOLO(Colour c);
  Colour FCOL() const { return fcol_; }
  void SetFCOL(Colour c);
  Colour FCOLO() const { return fcolo_; }
  void SetFCOLO(Colour c);
  Colour MCOL() const { return mcol_; }
  void SetMCOL(Colour c);

  // The design every button of both programs has: flat look 3, custom colours 13160660 on
  // black, outline 12632256, "宋体" 9 points.
  void applyStandardDesign();

  QSize sizeHint() const override;

 signals:
  void Click();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  std::int32_t btype_ = 3, coltype_ = 1;
  Colour bcol_ = sys::ButtonFace, bcolo_ = sys::ButtonFace, fcol_ = sys::ButtonText, fcolo_ = sys::ButtonText,
         mcol_ = sys::ButtonShadow;
  bool hovered_ = false;
};

}  // namespace skin
