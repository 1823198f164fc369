#include "server/windows/qt_ports.h"

#include <QMessageBox>
#include <QNetworkDatagram>

#include "platform/core/error.h"

namespace cafe::server {

QtTimer::QtTimer(int intervalMs, std::function<void()> onTimeout) {
  timer_.setInterval(intervalMs);
  QObject::connect(&timer_, &QTimer::timeout, [f = std::move(onTimeout)] { f(); });
}

void QtMessageBox::Show(const std::string& text, const std::string& title, Icon icon) {
  QMessageBox box(icon == Icon::kError         ? QMessageBox::Critical
                  : icon == Icon::kQuestion    ? QMessageBox::Question
                                               : QMessageBox::Information,
                  QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
                  parent_);
  box.exec();
}

bool QtMessageBox::AskYesNo(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, parent_);
  return box.exec() == QMessageBox::Yes;
}

QtUdpSocket::QtUdpSocket(std::function<void(const std::string&)> onDatagram)
    : onDatagram_(std::move(onDatagram)) {
  QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
    while (socket_.hasPendingDatagrams()) {
      const QNetworkDatagram datagram = socket_.receiveDatagram();
      const QByteArray data = datagram.data();
      onDatagram_(std::string(data.constData(), static_cast<std::size_t>(data.size())));
    }
  });
}

void QtUdpSocket::Bind(std::uint16_t port) {
  socket_.close();
  if (!socket_.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) {
    throw RuntimeError(10048, "端口 " + std::to_string(port) + " 无法绑定: " +
                                  socket_.errorString().toStdString());
  }
}

}  // namespace cafe::server
