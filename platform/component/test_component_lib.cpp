// Two classes of one interface, for the component layer's tests.
#include <cstring>

#include "test_greeter.h"

namespace {
using cafe::component::test::Greeter;
struct Morning : Greeter {
  const char* Hello() const override { return "morning"; }
};
struct Evening : Greeter {
  const char* Hello() const override { return "evening"; }
};
// CafeComponentCreate picks the class by position, 0 for Morning and 1 for Evening, so the order
// here matters.
const char* const kClasses[] = {"{test-morning}", "{test-evening}", nullptr};
}  // namespace

// C linkage keeps the name unmangled, so it can be looked up by its plain text.
extern "C" __attribute__((visibility("default"))) const char* const* CafeComponentClasses() {
  return kClasses;
}

extern "C" __attribute__((visibility("default"))) int CafeComponentCreate(
    const char* classId, const char* interfaceId, void** object) {
  if (std::strcmp(interfaceId, "test.Greeter") != 0) return 2;
  // Cast to Greeter* before it becomes void*, since the caller casts back to that type.
  if (strcasecmp(classId, kClasses[0]) == 0) *object = static_cast<Greeter*>(new Morning);
  else if (strcasecmp(classId, kClasses[1]) == 0) *object = static_cast<Greeter*>(new Evening);
  else return 1;
  return 0;
}
