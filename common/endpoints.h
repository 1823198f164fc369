// The UDP ports of the two programs and the name of the server's single-instance lock.
// Each is a test setting, read from the environment once, at first use:
//   CAFE_SERVER_PORT (default 8370), CAFE_CLIENT_PORT (default 8371),
//   CAFE_INSTANCE_LOCK (default "server").
// A value that is not a port number (1-65535) is ignored with a line on stderr.
#pragma once
#include <cstdint>
#include <string>

namespace cafe {

std::uint16_t ServerPort();
std::uint16_t ClientPort();
const std::string& InstanceLockName();

}  // namespace cafe
