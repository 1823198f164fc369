// VistaForm: the skinned title bar every window carries at its top edge. It makes its window
// frameless and draws the bar (gradient, icon, caption, caption-button glyphs), a four-pixel
// frame around the window and cut top corners; it moves and resizes the window with the mouse,
// and owns the window's tray icon and tray menu.
//
// Positions and sizes of its properties are twips (15 to the pixel at 96 DPI). Property
// getters carry the property's name, setters "Set" + the name. The window calls
// ReadProperties once after creating it (with an empty store for the defaults) and shows the
// window itself; the first show is the window's load (tray icon, size limits).
#pragma once

#include "colourscheme.h"
#include "propstore.h"
#include "syscolor.h"
#include "titlepaint.h"
#include "tray.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <memory>

class QTimer;

namespace skin {

class VistaForm : public QWidget, public PropertyNotifier {
  Q_OBJECT

 public:
  // name is the control's own name on the window, the default caption ("VistaForm1").
  // Without a tray, the installed tray factory makes one.
  explicit VistaForm(QWidget* window, const QString& name = QStringLiteral("VistaForm1"),
                     std::unique_ptr<TrayIcon> tray = nullptr);
  ~VistaForm() override;

  // Properties.
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  bool DisplayIcon() const { return displayIcon_; }
  void SetDisplayIcon(bool on);
  QFont Font() const { return barFont_; }
  void SetFont(const QFont& font);
  Colour ForeColor() const { return foreColor_; }
  void SetForeColor(Colour c);
  QIcon Icon() const { return icon_; }
  void SetIcon(const QIcon& icon);
  std::int32_t MaxHeight() const { return maxHeight_; }
  void SetMaxHeight(std::int32_t twips);
  std::int32_t MaxWidth() const { return maxWidth_; }
  void SetMaxWidth(std::int32_t twips);
  std::int32_t MinHeight() const { return minHeight_; }
  void SetMinHeight(std::int32_t twips);
  std::int32_t MinWidth() const { return minWidth_; }
  void SetMinWidth(std::int32_t twips);
  bool ShowCloseButton() const { return showClose_; }
  void SetShowCloseButton(bool on);
  bool ShowMinimiseButton() const { return showMin_; }
  void SetShowMinimiseButton(bool on);
  bool ShowMaximiseButton() const { return showMax_; }
  void SetShowMaximiseButton(bool on);
  bool ShowSystemTrayIcon() const { return showTray_; }
  void SetShowSystemTrayIcon(bool on);
  std::int32_t Style() const { return style_; }
  void SetStyle(std::int32_t style);
  bool Transparency() const { return transparency_; }
  void SetTransparency(bool on);
  QString TransparencyLevel() const { return QString::number(transparencyLevel_); }
  // False (nothing changed) when the text is not a 16-bit whole number.
  bool SetTransparencyLevel(const QString& level);

  // Methods.
  void DeleteIconFromTray();
  // 0 applied, 1 percentage out of range (nothing changed), 2 a step failed.
  static std::int32_t MakeSemiTransparent(QWidget* window, std::int16_t percent);
  void AddSysTrayItem(std::int32_t menuId, const QString& menuCaption, bool bDefault = false,
                      bool bChecked = false, std::int32_t eItemState = 0);
  void AmendSysTrayItem(std::int32_t menuId, bool bDefault, bool bChecked, std::int32_t eItemState);

  // Container hooks.
  void InitProperties();  // first placement on a window
  void ReadProperties(const PropertyStore& store);
  void WriteProperties(PropertyStore& store) const;

  // Drawing routines.
  void LayoutTitleBar();
  void PaintTitleBar();
  void PaintWindowFrame();
  void DrawMinimiseGlyph();
  void DrawMaximiseGlyph();
  void DrawCloseGlyph();
  // One tick of the hover timer.
  void HoverTick();

  // What is shown: the bar, and the window's own drawing under its children.
  QWidget* bar() const { return picForm_; }
  const QImage& barImage() const { return barImage_; }
  const QImage& windowImage() const { return windowImage_; }
  const TrayMenu* trayMenu() const { return trayMenu_.get(); }
  TrayIcon* trayIcon() const { return tray_.get(); }
  bool isClosing() const { return closing_; }

 signals:
  // A tray menu choice, 0 when the menu closed without one.
  void Execute(int id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Edges {
    bool left = false, top = false, right = false, bottom = false;
    bool any() const { return left || top || right || bottom; }
  };

  BarGeometry barGeometry() const;
  BarGeometry windowGeometry() const;
  bool parentMaximised() const;
  void CreateTitleControls();
  void SetRectRegion();
  void setRegion(const QRegion& region);
  void flushRegion();
  void layoutAndPaint();
  void RegionFromPicture();
  void SetTaskbarButton(bool show);
  void repaintBar();
  void relayout();
  void redrawGlyphs();
  void clearGlyphFlags();
  void addTrayIcon();
  void removeTrayIcon();
  void maximiseAction();
  void applyPointerRule(int x, int y, bool leftHeld);
  void hoverTracking(int x, int y, Qt::MouseButtons buttons);
  void press(int x, int y, const QPoint& global);
  void pressLoopPass(const QPoint& global);
  void moveByDelta(const QPoint& global);
  void release();
  void endPressLoop();
  void doubleClick();
  void parentLoad();
  void parentUnload();
  void trayActivated(TrayActivation a);
  QPoint toTwips(const QPoint& px) const;

  QPointer<QWidget> window_;
  QString name_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<TrayMenu> trayMenu_;

  QWidget* picForm_ = nullptr;
  QTimer* tmrMouseMove_ = nullptr;
  QImage barImage_, windowImage_, windowPicture_;
  QRegion pendingRegion_;
  bool inLayout_ = false;
  bool controlsCreated_ = false;

  QString caption_;
  Colour foreColor_ = 0;
  QColor barTextColour_;
  QIcon icon_;
  QFont barFont_;
  bool fontBold_ = false, fontItalic_ = false, fontStrike_ = false, fontUnderline_ = false;
  float fontSize_ = 8;
  bool displayIcon_ = false, showClose_ = true, showMin_ = true, showMax_ = true, showTray_ = false;
  bool transparency_ = false;
  std::int16_t transparencyLevel_ = 15;
  std::int32_t maxHeight_ = 0, maxWidth_ = 0, minHeight_ = 0, minWidth_ = 0, style_ = 0;
  ColourScheme scheme_;

  GlyphFlags min_, max_, close_;
  bool mouseDown_ = false, glyphsIdle_ = false, barPainted_ = false, trayMenuOpen_ = false;
  bool closing_ = false, loaded_ = false;
  int twipsPerPixelX_ = 15, twipsPerPixelY_ = 15, edgeX_ = 75, edgeY_ = 75;

  // The press being handled: grabbed edges and their start, or a move by mouse deltas.
  bool pressActive_ = false, moving_ = false, resizing_ = false;
  Edges edges_;
  QPoint start_;  // twips
  int startWidth_ = 0, startHeight_ = 0;
  QPoint moveGrab_, moveOrigin_;  // pixels
};

}  // namespace skin
