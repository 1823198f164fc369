// Error raised by a client control to its caller: the platform's run-time error with the
// source that raised it, as the container reports it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/core/error.h"

namespace controls {

class ControlError : public cafe::RuntimeError {
 public:
  ControlError(std::uint32_t number, std::string source, const std::string& description)
      : cafe::RuntimeError(static_cast<int>(number), description), source_(std::move(source)) {}
  std::uint32_t Code() const { return static_cast<std::uint32_t>(Number()); }
  const std::string& Source() const { return source_; }

 private:
  std::string source_;
};

}  // namespace controls
