/*
 * Finds the server's address, works out the client's own address towards it and sends each request
 * as one UDP datagram. SetServer comes first, then Bind, then Send. A host name is looked up
 * asynchronously, one look-up at a time, and the answer arrives through the event loop in address_
 * or lookupError_. SetServer and the destructor wait for that answer in a local event loop, which
 * onLookedUp_ ends.
 */
#include "client/windows/request_socket.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTimer>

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

}  // namespace

bool RequestSocket::SetServer(const std::string& host, std::string& error) {
  host_ = host;
  address_.clear();
  lookupError_.clear();
  QHostAddress literal;
  // Only an IPv4 literal counts as an address; anything else, an IPv6 literal included, is treated
  // as a name.
  isName_ = !(literal.setAddress(QString::fromStdString(host)) &&
              literal.protocol() == QAbstractSocket::IPv4Protocol);
  if (!isName_) {
    address_ = literal;
  } else {
    QEventLoop wait;
    QTimer::singleShot(kStartLookupMs, &wait, &QEventLoop::quit);
    onLookedUp_ = [&wait] { wait.quit(); };
    LookUp();
    // If the answer is already in, the loop must not start: a quit() before exec() has no effect,
    // and the wait would last until the timer.
    if (lookingUp_) wait.exec();
    // The callback refers to the local loop, so it has to go before the loop does; later answers
    // then find nothing to call.
    onLookedUp_ = nullptr;
  }
  std::string why;
  if (address_.isNull() || !LocalAddressTowards(address_.toString().toStdString(), localIp_, why))
    localIp_ = FirstOwnAddress();
  if (!address_.isNull()) return true;
  // An empty lookupError_ means that no answer came in time, so the message names the limit: 5000
  // ms gives 5 秒.
  error = lookupError_.empty() ? "无法在 " + std::to_string(kStartLookupMs / 1000) +
                                     " 秒内解析服务器地址 " + host
                               : lookupError_;
  return false;
}

RequestSocket::~RequestSocket() {
  // A look-up's answer frees what waits for it; an aborted one that has already begun does not,
  // so the answer is given a moment to come first.
  if (lookingUp_) {
    QEventLoop wait;
    QTimer::singleShot(kEndLookupMs, &wait, &QEventLoop::quit);
    onLookedUp_ = [&wait] { wait.quit(); };
    wait.exec();
    onLookedUp_ = nullptr;
  }
  if (lookingUp_) QHostInfo::abortHostLookup(lookupId_);
}

void RequestSocket::LookUp() {
  if (lookingUp_) return;
  lookingUp_ = true;
  // The socket as context: a look-up still under way when it goes is never answered.
  lookupId_ = QHostInfo::lookupHost(QString::fromStdString(host_), &socket_, [this](const QHostInfo& info) {
    lookingUp_ = false;
    // The first IPv4 address wins. If a repeated look-up finds none, the last known address stays
    // in use and no error is stored.
    for (const QHostAddress& a : info.addresses()) {
      if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        address_ = a;
        lookupError_.clear();
        break;
      }
    }
    if (address_.isNull()) {
      lookupError_ = "无法解析服务器地址 " + host_;
      if (info.error() != QHostInfo::NoError) lookupError_ += ": " + info.errorString().toStdString();
    }
    if (onLookedUp_) onLookedUp_();
  });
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
  // The look-up only starts here; this datagram still goes to the address known so far.
  if (isName_) LookUp();  // for the next send: the name may lead elsewhere by then
  if (address_.isNull()) {
    error = lookupError_.empty() ? "服务器地址 " + host_ + " 正在解析, 请稍后再试" : lookupError_;
    return false;
  }
  const qint64 sent = socket_.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()),
                                            address_, ServerPort());
  // A partly sent datagram counts as a failure too, but only a negative result comes with a socket
  // error to add.
  if (sent == static_cast<qint64>(bytes.size())) return true;
  error = "发送到 " + host_ + " 失败";
  if (sent < 0) error += ": " + socket_.errorString().toStdString();
  return false;
}

}  // namespace cafe::client
