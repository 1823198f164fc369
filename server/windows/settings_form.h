// The common frame of the settings, client settings and goods windows: frameless with the
// skinned title bar (colour scheme 1, no caption glyphs), a fixed design size that every
// resize other than minimising restores, the controls they are built from, and closing,
// which saves first and is refused while the save fails.
#pragma once
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace skin {
class VistaForm;
class XPCombo;
class chameleonButton;
class text;
}  // namespace skin

namespace cafe::server {

// Design units: 15 twips to the pixel at 96 DPI.
constexpr int TwipsToPx(int twips) { return twips / 15; }

// Shows a window that is hidden or minimised and brings it to the front.
void BringUp(QWidget* window);

class SettingsForm : public QWidget {
 public:
  // Sizes in twips; centred on the screen when asked, else where the system puts it.
  SettingsForm(const QString& objectName, const QString& caption, int widthTwips,
               int heightTwips, bool centre);

  skin::VistaForm* TitleBar() const { return titleBar_; }
  QSize RememberedSize() const { return remembered_; }

  // The save button: saves and closes; false (the window stays open) when the save failed.
  bool SaveAndClose();
  // Runs once the save is done and the window is going away.
  void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }
  // Saved and going away: no longer the open window of its kind.
  bool Closed() const { return saved_; }

 protected:
  // The load's first step.
  void RememberSize() { remembered_ = size(); }
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Writes what the window holds; false after telling the user why it could not.
  virtual bool Save() = 0;

  // Geometries in pixels.
  QLabel* AddLabel(const QString& caption, const QRect& geometry);
  skin::chameleonButton* AddChameleon(const QString& caption, const QRect& geometry);
  skin::text* AddTextBox(const QString& designText, const QRect& geometry);
  skin::XPCombo* AddCombo(bool locked, const QRect& geometry);

 private:
  skin::VistaForm* titleBar_ = nullptr;
  QSize remembered_;
  std::function<void()> onClosed_;
  bool saved_ = false;
};

}  // namespace cafe::server
