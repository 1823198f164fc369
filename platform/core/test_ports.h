// Gives this test process, and every program it starts, ports and an instance-lock name of
// its own (see common/endpoints.h), so that test runs and real servers on one machine never
// meet. Settings already in the environment are kept.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace cafe::testing {

// A UDP port no socket of this machine holds, as the kernel hands out for port 0; the
// socket stays open in *holder until the caller closes it, so two calls give two ports.
inline std::uint16_t FreeUdpPort(int* holder) {
  *holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  socklen_t len = sizeof any;
  if (*holder < 0 || ::bind(*holder, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      ::getsockname(*holder, reinterpret_cast<sockaddr*>(&any), &len) != 0)
    std::abort();
  return ntohs(any.sin_port);
}

inline void UseOwnPortsAndLock() {
  int server = -1, client = -1;
  const std::string serverPort = std::to_string(FreeUdpPort(&server));
  const std::string clientPort = std::to_string(FreeUdpPort(&client));
  ::close(server);
  ::close(client);
  setenv("CAFE_SERVER_PORT", serverPort.c_str(), 0);
  setenv("CAFE_CLIENT_PORT", clientPort.c_str(), 0);
  setenv("CAFE_INSTANCE_LOCK", ("test." + std::to_string(getpid())).c_str(), 0);
}

}  // namespace cafe::testing
