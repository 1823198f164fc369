// Decimal values of the escape markup.
#pragma once

#include <cstdint>

namespace em::scan {

// Digits after leading blanks and zeros; false when the number exceeds limit.
inline bool parseLimited(const char* p, int n, uint32_t limit, uint32_t* out) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') continue;
    v = v * 10 + uint32_t(p[i] - '0');
    if (v > limit) return false;
  }
  *out = uint32_t(v);
  return true;
}

// The same, with numbers above limit read as limit.
inline uint32_t parseClamped(const char* p, int n, uint32_t limit) {
  uint32_t v;
  return parseLimited(p, n, limit, &v) ? v : limit;
}

}  // namespace em::scan
