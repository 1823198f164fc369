#include "server/windows/qt_ports.h"

#include <QNetworkDatagram>

#include "platform/core/error.h"
#include "skin/messagebox.h"

namespace cafe::server {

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

bool QtMessageBox::AskYesNo(const std::string& text, const std::string& title) {
  return skin::makeMessageBox(QMessageBox::Question, QString::fromStdString(title),
                              QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                              parent_)
             ->exec() == QMessageBox::Yes;
}

QtUdpSocket::QtUdpSocket(Handler onDatagram)
    : onDatagram_(std::move(onDatagram)) {
  // One datagram per event: the socket signals again while more are pending, so timers and
  // clicks get their turn between datagrams even under a flood.
  QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
    if (socket_.hasPendingDatagrams()) {
      const QNetworkDatagram datagram = socket_.receiveDatagram();
      const QByteArray data = datagram.data();
      bool isIpv4 = false;
      const quint32 ipv4 = datagram.senderAddress().toIPv4Address(&isIpv4);
      const std::string source =
          isIpv4 ? QHostAddress(ipv4).toString().toStdString() : std::string();
      onDatagram_(std::string(data.constData(), static_cast<std::size_t>(data.size())), source);
    }
  });
}

void QtUdpSocket::Bind(std::uint16_t port) {
  socket_.close();
  if (!socket_.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) {
    throw RuntimeError(10048, "端口 " + std::to_string(port) + " 无法绑定: " +
                                  socket_.errorString().toStdString());
  }
  // Room for a burst of requests while a tick speaks.
  socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
}

}  // namespace cafe::server
