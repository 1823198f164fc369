/*
 * Turns environment variables into settings kept in function-local statics. The first call of an
 * accessor reads its variable and later calls return the stored result, so the environment must be
 * set before that first call.
 */
#include "common/endpoints.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace cafe {
namespace {

std::uint16_t PortSetting(const char* name, std::uint16_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  unsigned value = 0;
  const char* end = text + std::strlen(text);
  const auto [at, ec] = std::from_chars(text, end, value);
  // The whole text must be digits: "83x" stops at before end, "70000" fits the unsigned but
  // exceeds 65535, and "+80" is an error to from_chars. Each gives the fallback.
  if (ec != std::errc() || at != end || value == 0 || value > 65535) {
    std::cerr << name << "=" << text << " is no port number; using " << fallback << "\n";
    return fallback;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::uint16_t ServerPort() {
  static const std::uint16_t port = PortSetting("CAFE_SERVER_PORT", 8370);
  return port;
}

std::uint16_t ClientPort() {
  static const std::uint16_t port = PortSetting("CAFE_CLIENT_PORT", 8371);
  return port;
}

const std::string& InstanceLockName() {
  static const std::string name = [] {
    const char* text = std::getenv("CAFE_INSTANCE_LOCK");
    return std::string(text && *text ? text : "server");
  }();
  return name;
}

}  // namespace cafe
