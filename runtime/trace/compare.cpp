#include "lm/module.h"

namespace {
// Folds A-Z only: locale-independent and defined for every byte value.
inline int lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

extern "C" int str_CompareNoCase(const char* a, const char* b) {
  auto* pa = reinterpret_cast<const unsigned char*>(a);
  auto* pb = reinterpret_cast<const unsigned char*>(b);
  for (;; ++pa, ++pb) {
    int d = lower(*pa) - lower(*pb);
    if (d != 0 || *pa == 0) return d;
  }
}
