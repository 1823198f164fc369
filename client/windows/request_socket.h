// The client's UDP socket: bound to the client port, sending code-page datagrams to the
// server port (common/endpoints.h). The address it reports as its own is the one on the route to the server.
#pragma once
#include <QUdpSocket>

#include <string>

namespace cafe::client {

class RequestSocket {
 public:
  // Remote host (a name or dotted address) and the client's own address towards it. When the
  // route can't be found (an unresolvable name, no network) the own address is the machine's
  // first non-loopback IPv4 address, else 127.0.0.1, and sending reports the fault.
  void SetServer(const std::string& host);
  const std::string& RemoteHost() const { return host_; }
  const std::string& LocalIP() const { return localIp_; }

  // Exclusive bind of the client port on every IPv4 address; false with a message when the
  // port is taken (another client on this PC) or can't be bound.
  bool Bind(std::string& error);
  // Sends the UTF-8 text in code page 936 as one datagram; true only when it left whole.
  bool Send(const std::string& text, std::string& error);
  void Close() { socket_.close(); }
  QUdpSocket& Socket() { return socket_; }

 private:
  QUdpSocket socket_;
  std::string host_, localIp_;
};

}  // namespace cafe::client
