// Test helpers of the client windows: a recording message box, data folders written in code
// page 936 with CR LF, a receiver on the server's port and a driver for the popup menu.
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "client/controls/cmenu.h"
#include "client/windows/messages.h"
#include "common/endpoints.h"
#include "platform/core/codepage.h"
#include "platform/core/test_support.h"

namespace cafe::client::testing {

struct Shown {
  std::string text, title;
  IMessages::Icon icon;
};

class FakeMessages : public IMessages {
 public:
  std::vector<Shown> shown;
  std::vector<std::string> asked;
  std::deque<bool> answers;  // next answers to questions; Yes when empty

  void Show(const std::string& text, const std::string& title, Icon icon) override {
    shown.push_back({text, title, icon});
  }
  bool AskYesNo(const std::string& text, const std::string& title) override {
    asked.push_back(title + ": " + text);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string Last() const { return shown.empty() ? "" : shown.back().text; }
};

// Lines ("\n"-separated UTF-8) as a code-page 936 file with CR LF.
inline void WriteGbLines(const std::filesystem::path& file, const std::string& lines) {
  std::string crlf;
  for (char c : lines) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  cafe::testing::WriteBytes(file, FromUtf8(crlf));
}

template <typename Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return done();
}

// The datagrams sent to the server's port on the loopback.
class Receiver {
 public:
  Receiver() {
    bound_ = socket_.bind(QHostAddress::LocalHost, ServerPort());
  }
  bool Bound() const { return bound_; }
  // The next datagram's bytes, or nothing within the wait.
  std::optional<std::string> Next(int waitMs = 2000) {
    if (!socket_.hasPendingDatagrams() && !socket_.waitForReadyRead(waitMs)) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(socket_.pendingDatagramSize()), '\0');
    socket_.readDatagram(bytes.data(), static_cast<qint64>(bytes.size()));
    return bytes;
  }

 private:
  QUdpSocket socket_;
  bool bound_ = false;
};

// Runs fn, which opens the popup menu, and once the popup shows chooses its item at index
// (or closes it without a choice when index < 0).
template <typename Fn>
bool ChooseFromPopup(controls::cMenu& menu, int index, Fn&& fn) {
  bool shown = false;
  QTimer poll;
  int tries = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup || !popup->isVisible()) {
      if (++tries > 400 && menu.menu()) menu.menu()->close();
      return;
    }
    poll.stop();
    shown = true;
    if (index >= 0 && index < popup->actions().size()) {
      popup->setActiveAction(popup->actions().at(index));
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(popup, &press);
    }
    if (popup->isVisible()) popup->close();
  });
  poll.start(5);
  fn();
  return shown;
}

}  // namespace cafe::client::testing
