// The client's UDP socket: bound to the client port, sending code-page datagrams to the
// server port (common/endpoints.h). The address it reports as its own is the one on the route to the server.
#pragma once
#include <QHostAddress>
#include <QUdpSocket>

#include <functional>
#include <string>

namespace cafe::client {

// How long the start waits for the first look-up of a server name.
inline constexpr int kStartLookupMs = 5000;
// How long closing waits for a look-up still under way.
inline constexpr int kEndLookupMs = 2000;

class RequestSocket {
 public:
  RequestSocket() = default;
  ~RequestSocket();
  RequestSocket(const RequestSocket&) = delete;
  RequestSocket& operator=(const RequestSocket&) = delete;

  // Remote host (a name or dotted address) and the client's own address towards it. A name
  // is looked up in the background, never in the window's way; here the start waits for
  // the first answer at most kStartLookupMs while events go on. false with the reason when
  // the name could not be resolved by then. When the route can't be found (no answer yet,
  // no network) the own address is the machine's first non-loopback IPv4 address, else
  // 127.0.0.1, and sending reports the fault.
  bool SetServer(const std::string& host, std::string& error);
  const std::string& RemoteHost() const { return host_; }
  const std::string& LocalIP() const { return localIp_; }

  // Exclusive bind of the client port on every IPv4 address; false with a message when the
  // port is taken (another client on this PC) or can't be bound.
  bool Bind(std::string& error);
  // Sends the UTF-8 text in code page 936 as one datagram to the server's address as last
  // looked up (a name is looked up again in the background for the next send); true only
  // when it left whole.
  bool Send(const std::string& text, std::string& error);
  void Close() { socket_.close(); }
  QUdpSocket& Socket() { return socket_; }

 private:
  void LookUp();

  QUdpSocket socket_;
  std::string host_, localIp_;
  bool isName_ = false;
  QHostAddress address_;  // null while unknown
  bool lookingUp_ = false;
  int lookupId_ = -1;
  std::string lookupError_;
  std::function<void()> onLookedUp_;
};

}  // namespace cafe::client
