// The request datagrams the client sends, as UTF-8 text (encoded to the code page when sent).
#pragma once
#include <string>

namespace cafe::client {

inline std::string CallRequest(const std::string& ip) { return "CALL|" + ip; }
inline std::string ServiceRequest(long index, const std::string& ip) {
  return "BUY|" + std::to_string(index) + "|" + ip;
}
inline std::string PurchaseRequest(const std::string& basketText, const std::string& ip) {
  return "PAY|" + basketText + "|" + ip;
}

// The machine's own IPv4 address on the route to host (a name or dotted address), found by
// connecting a UDP socket, which sends nothing. false with a message when the host can't be
// resolved or no route leads there; never gives 0.0.0.0.
bool LocalAddressTowards(const std::string& host, std::string& address, std::string& error);

}  // namespace cafe::client
