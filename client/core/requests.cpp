/*
 * Finds which of the machine's IPv4 addresses faces a given host by resolving the host, letting
 * the kernel choose a route to it and reading back the local end.
 */
#include "client/core/requests.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "common/endpoints.h"

namespace cafe::client {

bool LocalAddressTowards(const std::string& host, std::string& address, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0 || !found) {
    error = "无法解析服务器地址 " + host + ": " + gai_strerror(rc);
    return false;
  }
  sockaddr_in remote{};
  // The copy lets the resolver's list be freed here, ahead of the later returns.
  std::memcpy(&remote, found->ai_addr, sizeof remote);
  freeaddrinfo(found);
  remote.sin_port = htons(ServerPort());

  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  sockaddr_in local{};
  socklen_t len = sizeof local;
  // The order matters: connect makes the kernel pick the local address, and getsockname then reads
  // it. Failure of either, or an unset address, ends in the same message below.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
                  local.sin_addr.s_addr != htonl(INADDR_ANY);
  if (!ok) error = "没有到服务器 " + host + " 的网络路由";
  ::close(fd);
  if (!ok) return false;
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
  address = text;
  return true;
}

}  // namespace cafe::client
