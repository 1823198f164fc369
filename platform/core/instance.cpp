/*
 * Claims a name for one user by binding a local socket; the open descriptor is the claim, and
 * closing it gives the name up.
 */
#include "platform/core/instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace cafe {

SingleInstance::SingleInstance(const std::string& name) {
  const std::string id = "cafecall." + name + "." + std::to_string(getuid());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Abstract namespace: leading NUL, no file on disk, released by the kernel on exit.
  const std::size_t len = std::min(id.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, id.data(), len);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // Counts only the bytes used, because in the abstract namespace trailing NULs would belong to
  // the name.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace cafe
