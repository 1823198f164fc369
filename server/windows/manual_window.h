// The manual announcement window "手工播报" (Form3): speaks a typed text at once and keeps the
// saved announcements of VoiceTxT. Opened by the main window's "手工播报", which stops both
// timers and hides the main window; closing it (the title bar's close glyph) gives them back.
// Its events go to ManualAnnouncement.
#pragma once
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "server/windows/manual_announcement.h"
#include "server/windows/qt_ports.h"

class QLabel;
class QPlainTextEdit;

namespace skin {
class VistaForm;
class XPCombo;
class chameleonButton;
class text;
}  // namespace skin

namespace cafe::server {

// Design size: 6990 x 3300 twips at 15 twips per pixel.
inline constexpr int kManualWidth = 6990 / 15;
inline constexpr int kManualHeight = 3300 / 15;

class ManualAnnouncementWindow : public QWidget, public IManualView {
 public:
  // Without messages, message boxes open over this window.
  explicit ManualAnnouncementWindow(CallServer& server, IMessageBox* messages = nullptr,
                                    QWidget* parent = nullptr);
  ~ManualAnnouncementWindow() override;

  // The window's load; the opener calls it before showing the window.
  void Load();
  // Unloaded and going away: no longer the open window of its kind.
  bool Closed() const { return closed_; }
  ManualAnnouncement& Logic() { return *logic_; }

  skin::VistaForm* VistaForm1() const { return vistaForm1_; }
  QPlainTextEdit* Text1() const { return text1_; }
  skin::XPCombo* XPCombo1() const { return xpCombo1_; }
  skin::text* text2() const { return text2_; }
  // Command1 "添加", Command2 "修改", Command3 "删除", Command4 "语音播报", Command5 "清空播报".
  skin::chameleonButton* Command(int n) const { return commands_.at(n - 1); }
  QSize RememberedSize() const { return remembered_; }

  // IManualView
  std::string AnnouncementText() const override;
  void SetAnnouncementText(const std::string& crlfText) override;
  std::string Title() const override;
  void SetTitle(const std::string& title) override;
  void SetTitles(const std::vector<std::string>& titles) override;
  void HideWindow() override { hide(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* AddLabel(const char* caption, const QRect& geometry);

  skin::VistaForm* vistaForm1_ = nullptr;
  QPlainTextEdit* text1_ = nullptr;
  skin::XPCombo* xpCombo1_ = nullptr;
  skin::text* text2_ = nullptr;
  std::array<skin::chameleonButton*, 5> commands_{};
  QSize remembered_{kManualWidth, kManualHeight};
  bool refilling_ = false;
  bool closed_ = false;

  std::unique_ptr<QtMessageBox> ownMessages_;
  std::unique_ptr<ManualAnnouncement> logic_;
};

class MainWindow;

// Sets the main window's "手工播报" hook: a press opens the window into `open`, or brings up
// the one that is open. The caller deletes a window still open when the program ends.
void AttachManualAnnouncementWindow(MainWindow& mainWindow,
                                    QPointer<ManualAnnouncementWindow>& open);

}  // namespace cafe::server
