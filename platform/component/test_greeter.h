// Interface of the test component library.
#pragma once

namespace cafe::component::test {
struct Greeter {
  virtual ~Greeter() = default;
  virtual const char* Hello() const = 0;
};
}  // namespace cafe::component::test
