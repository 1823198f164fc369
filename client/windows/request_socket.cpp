#include "client/windows/request_socket.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include "client/core/requests.h"
#include "common/endpoints.h"
#include "platform/core/codepage.h"

namespace cafe::client {
namespace {

std::string FirstOwnAddress() {
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
      return a.toString().toStdString();
  return "127.0.0.1";
}

bool Resolve(const std::string& host, QHostAddress& address, std::string& error) {
  if (address.setAddress(QString::fromStdString(host)) &&
      address.protocol() == QAbstractSocket::IPv4Protocol)
    return true;
  const QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
  for (const QHostAddress& a : info.addresses()) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
      address = a;
      return true;
    }
  }
  error = "无法解析服务器地址 " + host;
  if (info.error() != QHostInfo::NoError) error += ": " + info.errorString().toStdString();
  return false;
}

}  // namespace

void RequestSocket::SetServer(const std::string& host) {
  host_ = host;
  std::string error;
  if (!LocalAddressTowards(host, localIp_, error)) localIp_ = FirstOwnAddress();
}

bool RequestSocket::Bind(std::string& error) {
  if (socket_.bind(QHostAddress::AnyIPv4, ClientPort(), QAbstractSocket::DontShareAddress))
    return true;
  error = socket_.error() == QAbstractSocket::AddressInUseError
              ? "本机已有客户端在运行(端口 " + std::to_string(ClientPort()) + " 已被占用)!"
              : "不能打开端口 " + std::to_string(ClientPort()) + ": " +
                    socket_.errorString().toStdString();
  return false;
}

bool RequestSocket::Send(const std::string& text, std::string& error) {
  std::string bytes, why;
  if (!TryFromUtf8(text, bytes, &why)) {
    error = "请求文字不能按本机代码页发送: " + why;
    return false;
  }
  QHostAddress to;
  if (!Resolve(host_, to, error)) return false;
  const qint64 sent = socket_.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), to,
                                            ServerPort());
  if (sent == static_cast<qint64>(bytes.size())) return true;
  error = "发送到 " + host_ + " 失败";
  if (sent < 0) error += ": " + socket_.errorString().toStdString();
  return false;
}

}  // namespace cafe::client
