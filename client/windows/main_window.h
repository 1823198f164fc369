// The client's main window: start-up from the data folder, the call, service, goods and
// quit buttons, the service menu and the framed information text.
#pragma once
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "client/controls/cmenu.h"
#include "client/core/repeat_limit.h"
#include "client/windows/goods_window.h"
#include "client/windows/messages.h"
#include "client/windows/request_socket.h"

class QTextEdit;

namespace controls {
class WwXpFrame;
}
namespace skin {
class VistaForm;
class chameleonButton;
}  // namespace skin

namespace cafe::client {


inline constexpr const char* kSentMessage = "呼叫信息发送成功!";
inline constexpr const char* kRestMessage = "请休息一下,再继续呼叫吧!";
inline constexpr const char* kInfoTitle = "提示信息";

// Sends one request and tells the user: the success message only when the datagram left
// whole, else the reason as an error.
bool SendAndReport(RequestSocket& socket, IMessages& messages, const std::string& request);

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  MainWindow(std::filesystem::path folder, RepeatLimit limit, IMessages& messages,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // Reads the data folder and binds the socket. false (after the message) when the program
  // has to end: no server address, no call number for this PC, or the port is taken.
  bool Load();
  // Runs once the window has unloaded (the program ends there).
  void SetOnUnload(std::function<void()> f) { onUnload_ = std::move(f); }

  void SendBuy(std::int32_t selId);
  void OnCallClick();
  void OnServiceClick();
  void OnBuyClick();

  skin::chameleonButton* CallButton() const { return chameleonButton1_; }
  skin::chameleonButton* ServiceButton() const { return chameleonButton2_; }
  skin::chameleonButton* BuyButton() const { return chameleonButton4_; }
  skin::chameleonButton* QuitButton() const { return chameleonButton3_; }
  skin::VistaForm* TitleBar() const { return vistaForm1_; }
  controls::WwXpFrame* Frame() const { return wwXpFrame1_; }
  QTextEdit* InfoBox() const { return text1_; }
  controls::cMenu& ServiceMenu() { return menu_; }
  RequestSocket& Socket() { return socket_; }
  const std::string& CallNumber() const { return callNumber_; }
  // The goods order window while it is open.
  GoodsWindow* Goods() const { return goods_; }
  const std::filesystem::path& Folder() const { return folder_; }
  IMessages& Messages() { return messages_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool LoadServiceMenu();
  bool CheckCallInterval() { return limit_.CheckCallInterval(); }

  std::filesystem::path folder_;
  RepeatLimit limit_;
  IMessages& messages_;
  std::function<void()> onUnload_;
  std::string callNumber_;
  RequestSocket socket_;
  controls::cMenu menu_;
  QPointer<GoodsWindow> goods_;

  skin::VistaForm* vistaForm1_;
  skin::chameleonButton* chameleonButton1_;
  skin::chameleonButton* chameleonButton2_;
  skin::chameleonButton* chameleonButton4_;
  skin::chameleonButton* chameleonButton3_;
  controls::WwXpFrame* wwXpFrame1_;
  QTextEdit* text1_;
};

// Window pieces both client windows share.
namespace layout {
inline constexpr int Px(int twips) { return twips / 15; }
// A frameless window of the size in twips, centred on its screen, that keeps that size.
void SizeAndCentre(QWidget* window, int widthTwips, int heightTwips);
// The title bar in colour scheme 1 with a close glyph only and no tray icon; the window takes
// its caption as title and the program's icon.
skin::VistaForm* AddTitleBar(QWidget* window, const QString& caption, bool displayIcon);
skin::chameleonButton* AddButton(QWidget* window, const QString& caption, const QRect& geometry);
}  // namespace layout

}  // namespace cafe::client
