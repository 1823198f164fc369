/*
 * Carries the server's timer, message box and datagram ports over to Qt. Timer and socket signals
 * call the function given at construction, so callbacks run from the Qt event loop, while message
 * boxes block their caller until answered. The socket receives nothing until Bind succeeds, and
 * from then on each wake-up passes the waiting datagrams to the handler.
 */
#include "server/windows/qt_ports.h"

#include <sys/socket.h>

#include <algorithm>

#include "platform/core/error.h"
#include "skin/messagebox.h"

namespace cafe::server {

// Only sets the interval; the timer stays idle until Start.
QtTimer::QtTimer(int intervalMs, std::function<void()> onTimeout) {
  timer_.setInterval(intervalMs);
  QObject::connect(&timer_, &QTimer::timeout, [f = std::move(onTimeout)] { f(); });
}

void QtMessageBox::Show(const std::string& text, const std::string& title, Icon icon) {
  skin::makeMessageBox(icon == Icon::kError         ? QMessageBox::Critical
                       : icon == Icon::kQuestion    ? QMessageBox::Question
                                                    : QMessageBox::Information,
                       QString::fromStdString(title), QString::fromStdString(text),
                       QMessageBox::Ok, parent_)
      ->exec();
}

// Any result other than Yes counts as a no.
bool QtMessageBox::AskYesNo(const std::string& text, const std::string& title) {
  return skin::makeMessageBox(QMessageBox::Question, QString::fromStdString(title),
                              QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                              parent_)
             ->exec() == QMessageBox::Yes;
}

QtUdpSocket::QtUdpSocket(Handler onDatagram)
    : onDatagram_(std::move(onDatagram)) {
  QObject::connect(&socket_, &QUdpSocket::readyRead, [this] { ReadWaiting(); });
}

void QtUdpSocket::ReadWaiting() {
  // What is left after the bound wakes the socket again at the next turn.
  for (int n = 0; n < kDatagramsPerWakeUp && socket_.hasPendingDatagrams(); ++n) {
    const qint64 size = socket_.pendingDatagramSize();
    // At least one byte, so that an empty datagram still has a buffer to be read into; it reaches
    // the handler as an empty view.
    buffer_.resize(static_cast<std::size_t>(std::max<qint64>(size, 1)));
    QHostAddress sender;
    const qint64 read = socket_.readDatagram(buffer_.data(), static_cast<qint64>(buffer_.size()),
                                             &sender);
    // A failed read ends this wake-up without calling the handler.
    if (read < 0) break;
    bool isIpv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
    const std::string source = isIpv4 ? QHostAddress(ipv4).toString().toStdString() : std::string();
    // The view points into buffer_, which the next datagram overwrites, so a handler must copy
    // what it wants to keep.
    onDatagram_(std::string_view(buffer_).substr(0, static_cast<std::size_t>(read)), source);
  }
}

void QtUdpSocket::Bind(std::uint16_t port) {
  // Closing first lets a bound socket move to another port. If the new bind fails, the exception
  // leaves it without the old port too.
  socket_.close();
  if (!socket_.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) {
    throw RuntimeError(10048, "端口 " + std::to_string(port) + " 无法绑定: " +
                                  socket_.errorString().toStdString());
  }
  // The kernel caps what an unprivileged program gets at its own limit; a privileged one may
  // go past it.
  const int fd = static_cast<int>(socket_.socketDescriptor());
  int size = kReceiveBufferBytes;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  // Reads back what was granted: 425984, for example, is below 8 << 20 = 8388608, so the forced
  // request follows. Its result is not checked, and a refusal just leaves the smaller buffer.
  int got = 0;
  socklen_t length = sizeof got;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &length) == 0 && got < kReceiveBufferBytes)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
}

}  // namespace cafe::server
