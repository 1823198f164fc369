// Separate member so a module that brings its own length-limited compare can still link lm_trace.
#include "lm/module.h"

namespace {
inline int lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

extern "C" int str_CompareNoCaseN(const char* a, const char* b, size_t n) {
  auto* pa = reinterpret_cast<const unsigned char*>(a);
  auto* pb = reinterpret_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    int d = lower(pa[i]) - lower(pb[i]);
    if (d != 0 || pa[i] == 0) return d;
  }
  return 0;
}
