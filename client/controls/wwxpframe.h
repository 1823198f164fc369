// The decorative group frame of the call client: a classic etched frame (type 1) or a
// rounded themed frame (types 2 and 3) with a caption, over a plain or gradient background,
// drawn in pixels into a persistent off-screen image. Mouse input is passed on as events.
#pragma once
#include <QChar>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "skin/propstore.h"
#include "skin/syscolor.h"

namespace controls {

using skin::Colour;

// Errors of setting the frame's hwnd property.
constexpr std::uint32_t kErrSetNotSupportedAtRunTime = 382;
constexpr std::uint32_t kErrSetNotPermitted = 387;

// The access key of a caption ("&" before a letter), lower case; null when it has none.
QChar CaptionAccessKey(const QString& caption);

class WwXpFrame : public QWidget, public skin::PropertyNotifier {
  Q_OBJECT

 public:
  // Created with the defaults of a first placement; the caption is the control's name.
  explicit WwXpFrame(QWidget* parent = nullptr, const QString& name = QStringLiteral("WwXpFrame1"));

  Colour BackColor() const { return backColor_; }
  void SetBackColor(Colour v);
  Colour ForeColor() const { return foreColor_; }
  void SetForeColor(Colour v);
  Colour FrameColor() const { return frameColor_; }
  void SetFrameColor(Colour v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Caption3D() const { return caption3D_; }
  void SetCaption3D(bool v);
  Colour BKEndColor() const { return bkEndColor_; }
  void SetBKEndColor(Colour v);
  QFont Font() const { return font_; }
  void SetFont(const QFont& v);
  std::int32_t hwnd() const { return hwnd_; }
  // Always refused: ControlError 387 in design mode, 382 at run time.
  [[noreturn]] void SetHwnd(std::int32_t v);
  std::int32_t FrameType() const { return frameType_; }
  void SetFrameType(std::int32_t v);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& v);
  std::int32_t XpFrameType() const { return xpFrameType_; }
  void SetXpFrameType(std::int32_t v);
  std::int32_t GradientDirection() const { return gradientDirection_; }
  void SetGradientDirection(std::int32_t v);

  QChar AccessKey() const { return accessKey_; }
  void SetDesignMode(bool design) { designMode_ = design; }

  // Container hooks: the defaults of a first placement, and the property store.
  void InitProperties();
  void ReadProperties(const skin::PropertyStore& store);
  void WriteProperties(skin::PropertyStore& store) const;

  // The off-screen image the control shows.
  const QImage& image() const { return image_; }
  // The colours in use.
  Colour fillColor() const { return fillColor_; }
  Colour textColor() const { return textColor_; }
  Colour lineColor() const { return lineColor_; }
  int captionWidth() const { return captionWidth_; }
  int captionHeight() const { return captionHeight_; }

 signals:
  void Click();
  void MouseDown(short Button, short Shift, float X, float Y);
  void MouseMove(short Button, short Shift, float X, float Y);
  void MouseUp(short Button, short Shift, float X, float Y);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  void ApplyFrameColors();
  void DrawFrame();
  void UpdateAccessKey();
  void DrawCaption(int left, int top, Colour c);
  void DrawEtchedFrame(int top);
  void DrawRoundedFrame(Colour c);
  QFont ContainerFont() const;

  Colour backColor_ = 0, foreColor_ = 0, frameColor_ = 0, bkEndColor_ = 0;
  bool enabled_ = false, caption3D_ = false;
  QFont font_;
  std::int32_t hwnd_ = 0, frameType_ = 0, xpFrameType_ = 0, gradientDirection_ = 0;
  QString caption_;
  QChar accessKey_;
  bool designMode_ = false;

  int w_ = 0, h_ = 0;
  Colour fillColor_ = 0, textColor_ = 0, lineColor_ = 0;
  int captionWidth_ = 0, captionHeight_ = 0;
  int lastButton_ = 0;
  bool afterDoubleClick_ = false;
  QImage image_;
};

}  // namespace controls
