// What the call server's logic needs from the windows around it. The windows implement
// these with Qt; tests implement them with fakes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace cafe::server {

class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual void Start() = 0;  // (re)starts the full interval
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
};

class IMessageBox {
 public:
  enum class Icon { kInformation, kError, kQuestion };
  virtual ~IMessageBox() = default;
  // Modal message with an OK button.
  virtual void Show(const std::string& text, const std::string& title, Icon icon) = 0;
  // Modal question with Yes and No buttons; true on Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
};

// The skinned title bar's tray menu. Until the skinned title bar exists the main window
// records the items in RecordingTitleBar; the tray menu raises the window's OnTrayCommand.
class ITitleBar {
 public:
  virtual ~ITitleBar() = default;
  // caption "-" is a separator; the default item is the one a double click runs.
  virtual void AddSysTrayItem(int menuId, const std::string& caption, bool isDefault = false) = 0;
  virtual void DeleteIconFromTray() = 0;
};

class RecordingTitleBar : public ITitleBar {
 public:
  struct Item {
    int id;
    std::string caption;
    bool isDefault;
    bool operator==(const Item&) const = default;
  };
  void AddSysTrayItem(int menuId, const std::string& caption, bool isDefault = false) override {
    items.push_back({menuId, caption, isDefault});
  }
  void DeleteIconFromTray() override { iconDeleted = true; }
  std::vector<Item> items;
  bool iconDeleted = false;
};

// The music player's steps in the main window's load, queue tick and unload. An exception
// from OnLoad or OnTick is an error of that handler.
class IMusicSteps {
 public:
  virtual ~IMusicSteps() = default;
  virtual void OnLoad() {}    // after the advertisement time is set, before the socket binds
  virtual void OnTick() {}    // after the interval is read, before the advertisement test
  virtual void OnUnload() {}  // before the socket is closed
};

// The UDP socket of the intake; datagrams arrive through CallServer::OnDatagram.
class IDatagramSocket {
 public:
  virtual ~IDatagramSocket() = default;
  // Binds the local port exclusively; RuntimeError when that fails.
  virtual void Bind(std::uint16_t port) = 0;
  virtual void Close() = 0;
};

// The main window as the logic sees it.
class IMainView {
 public:
  virtual ~IMainView() = default;
  // Captions of the two switch buttons and texts of their state labels.
  virtual void ShowSwitches(const std::string& command1, const std::string& label2,
                            const std::string& command5, const std::string& label3) = 0;
  virtual void ShowAndRaise() = 0;
  virtual void HideWindow() = 0;
  // Unloads the main window and ends the program.
  virtual void EndProgram() = 0;
};

}  // namespace cafe::server
