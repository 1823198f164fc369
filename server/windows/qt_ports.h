// Qt implementations of the call server's ports: timers, message boxes and the UDP socket.
#pragma once
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <string>
#include <string_view>

#include "server/core/ports.h"

class QWidget;

namespace cafe::server {

class QtTimer : public ITimer {
 public:
  QtTimer(int intervalMs, std::function<void()> onTimeout);
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool IsRunning() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

// Over the window in use, or over parent while it is shown.
class QtMessageBox : public IMessageBox {
 public:
  explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  void Show(const std::string& text, const std::string& title, Icon icon) override;
  bool AskYesNo(const std::string& text, const std::string& title) override;

 private:
  QWidget* parent_;
};

// Each received datagram is handed on whole, one call per datagram, with the dotted IPv4
// address it came from. A wake-up takes every datagram waiting, up to kDatagramsPerWakeUp,
// so that timers and clicks still get their turn under a flood.
inline constexpr int kDatagramsPerWakeUp = 512;
// Asked of the kernel: a burst of several seconds of requests while the window is busy.
inline constexpr int kReceiveBufferBytes = 8 << 20;

class QtUdpSocket : public IDatagramSocket {
 public:
  using Handler = std::function<void(std::string_view datagram, const std::string& source)>;
  explicit QtUdpSocket(Handler onDatagram);
  // Exclusive bind on every IPv4 address; a second socket on the port is refused.
  void Bind(std::uint16_t port) override;
  void Close() override { socket_.close(); }
  QUdpSocket& Socket() { return socket_; }

 private:
  void ReadWaiting();

  QUdpSocket socket_;
  Handler onDatagram_;
  std::string buffer_;
};

}  // namespace cafe::server
