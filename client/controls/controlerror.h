// Run-time error raised by the client controls to their caller: a number, the source that
// raised it and a description, as the container reports them to the user.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace controls {

class ControlError : public std::runtime_error {
 public:
  ControlError(std::uint32_t number, std::string source, const std::string& description)
      : std::runtime_error(description), number_(number), source_(std::move(source)) {}
  std::uint32_t number() const { return number_; }
  const std::string& source() const { return source_; }
  std::string description() const { return what(); }

 private:
  std::uint32_t number_;
  std::string source_;
};

}  // namespace controls
