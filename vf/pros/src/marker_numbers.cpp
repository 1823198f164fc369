// act_WriteMarkerNumbers: pause values into the empty placeholders of the phone string.
#include <cstring>

#include "pros/prosody.h"

namespace {

unsigned digits(uint32_t v) {
  unsigned n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

}  // namespace

uint8_t act_WriteMarkerNumbers(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  wc->set_ran = 1;   // the marker counts are moved here, not repaired after
  if (*end - *start < 2 || wc->marker_records == 0 || !wc->markers) return 1;
  const auto* m = static_cast<const LdrMarker*>(wc->markers);
  uint32_t next = 0;
  auto findNext = [&] {
    while (next < wc->marker_records && m[next].type != PROS_MK_PAUSE) ++next;
  };
  findNext();
  if (next >= wc->marker_records) return 1;
  uint8_t* t1 = wc->tiers[0];
  const unsigned tierCount = wc->view.tier_count ? wc->view.tier_count : 5;
  int p = *start - 1;
  while (p + 2 <= *end - 1) {
    if (t1[p] != '#' || t1[p + 1] != '[' || t1[p + 2] != ']') {
      ++p;
      continue;
    }
    if (next >= wc->marker_records) {
      p += 3;
      continue;
    }
    uint32_t v = m[next].value > PROS_MAX_PAUSE ? PROS_MAX_PAUSE : m[next].value;
    const int n = static_cast<int>(digits(v));
    // The grown span and the boundary after it must stay below the current (possibly
    // lowered) tier limit, as a rewrite's shift would.
    if (*end + n + 2 >= wc->tier_limit) {
      p += 3;
      continue;
    }
    const int tail = *end - (p + 2);   // bytes from the "]" to the span's end
    for (unsigned t = 0; t < tierCount && t < 5; ++t) {
      uint8_t* tier = wc->tiers[t];
      if (!tier) continue;
      std::memmove(tier + p + 2 + n, tier + p + 2, static_cast<size_t>(tail));
      std::memset(tier + p + 3, '~', static_cast<size_t>(n));
    }
    if (wc->marker_counts) {
      std::memmove(wc->marker_counts + p + 2 + n, wc->marker_counts + p + 2, static_cast<size_t>(tail));
      std::memset(wc->marker_counts + p + 3, 0, static_cast<size_t>(n));
    }
    *end = static_cast<int16_t>(*end + n);
    for (int k = n - 1; k >= 0; --k, v /= 10) t1[p + 2 + k] = static_cast<uint8_t>('0' + v % 10);
    t1[p + n + 2] = ']';
    ++next;
    findNext();
    p += n + 3;
  }
  return 1;
}
