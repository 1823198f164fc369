// The call server's main window: call log, switches, the buttons that open the other windows,
// exit, and the music player's controls. Its events go to CallServer.
#pragma once
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "server/core/call_server.h"
#include "server/windows/qt_ports.h"
#include "skin/chameleonbutton.h"

class QLabel;
class QListWidget;
class QTextEdit;

namespace skin {
class VistaForm;
}

namespace cafe::server {

// Design size: 6945 x 4725 twips at 15 twips per pixel.
inline constexpr int kMainWidth = 463;
inline constexpr int kMainHeight = 315;

class MainWindow : public QWidget, public IMainView, public ICallLogView {
 public:
  MainWindow(const std::filesystem::path& folder, SayTextFactory speechFactory,
             IMessageBox& messages, IClock& clock, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The window's load: remembers its size and runs CallServer::Load. Set the title bar and
  // music steps on Server() before.
  void Load();

  CallServer& Server() { return *server_; }

  // What the other windows open; unset, their buttons do nothing. "手工播报" stops both timers
  // and hides this window first; "系统设置" hides it first.
  std::function<void()> openManualAnnouncement;
  std::function<void()> openSettings;

  // Controls for the music player and the skin: Command1..Command5, chameleonButton1..6
  // ("播放音乐", "停止播放", "上一首", "下一首", "-", "+"), the hidden play list List2 and
  // the music volume label Label4.
  skin::chameleonButton* Command(int n) const { return commands_.at(n - 1); }
  skin::chameleonButton* MusicButton(int n) const { return music_.at(n - 1); }
  // The skinned title bar VistaForm1 with the tray icon and tray menu.
  skin::VistaForm* TitleBar() const { return vistaForm1_; }
  QListWidget* PlayList() const { return playList_; }
  QLabel* MusicVolumeLabel() const { return label4_; }
  QTextEdit* CallLogBox() const { return log_; }
  QSize RememberedSize() const { return remembered_; }

  // IMainView
  void ShowSwitches(const std::string& command1, const std::string& label2,
                    const std::string& command5, const std::string& label3) override;
  void ShowAndRaise() override;
  void HideWindow() override { hide(); }
  void EndProgram() override;

  // ICallLogView. Appended lines reach the box at the end of the event-loop turn, or at
  // FlushLog.
  void ClearLog() override;
  void AppendLine(const std::string& text, Rgb colour, int pointSize) override;
  void FlushLog();
  // Lines appended since the window was made (the box itself is emptied every 200).
  std::uint64_t LoggedLines() const { return loggedLines_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  skin::chameleonButton* MakeButton(const char* caption, QRect geometry);

  struct PendingLine {
    std::string text;
    Rgb colour;
    int pointSize;
  };
  QTextEdit* log_ = nullptr;
  std::vector<PendingLine> pendingLog_;
  std::uint64_t loggedLines_ = 0;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  QLabel* label4_ = nullptr;
  QListWidget* playList_ = nullptr;
  std::array<skin::chameleonButton*, 5> commands_{};
  std::array<skin::chameleonButton*, 6> music_{};
  skin::VistaForm* vistaForm1_ = nullptr;
  std::unique_ptr<ITitleBar> titleBarPort_;
  QSize remembered_{kMainWidth, kMainHeight};
  bool ending_ = false;

  std::unique_ptr<SpeechComponent> speech_;
  std::unique_ptr<QtTimer> timer1_, timer2_, bindRetry_;
  std::unique_ptr<QtUdpSocket> socket_;
  std::unique_ptr<CallServer> server_;
};

}  // namespace cafe::server
