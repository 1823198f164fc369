// The non-generic steps of the segment output.
#include "us/segout.h"

#include <cstring>

namespace us_detail {

namespace {

LdrMarker phoneMarker(uint8_t symbol) { return {US_MK_PHONE, 0, 0, 0, 0, symbol}; }
// The zero value keeps this marker from being taken for a request: endsPause looks for a nonzero
// one.
LdrMarker pauseEnd() { return {US_MK_PAUSE, 0, 0, 0, 0, 0}; }

// The entry is a pause whose own markers request a pause.
bool endsPause(const LdrMarker* m, uint32_t count, uint8_t symbol) {
  if (symbol != '#') return false;
  for (uint32_t i = 0; i < count; ++i)
    if (m[i].type == US_MK_PAUSE && m[i].value != 0) return true;
  return false;
}

// Channel sizes are 16-bit, so a larger need is refused before the cast could cut it short.
// Growing may move the records, which is why callers read ch->data again afterwards.
LmStatus grow(LdrRecord* rec, LdrChannel* ch, uint32_t capacity) {
  if (capacity > 0xFFFF) return LM_VF_E_FAILED;
  if (ch->capacity >= capacity) return 0;
  return ldr_ResizeChannel(rec, LDR_CH_MARKER, static_cast<uint16_t>(capacity)) == 0
             ? 0
             : LM_VF_E_FAILED;
}

}  // namespace

// An absent channel is added and then looked up, one that is too small is resized, and one that is
// large enough is left alone. The size in use is not set here; the caller does that once the data
// is written.
LmStatus sizedChannel(LdrRecord* rec, int32_t id, uint32_t capacity, uint16_t size,
                      LdrChannel** out) {
  if (capacity > 0xFFFF) return LM_VF_E_FAILED;
  auto cap = static_cast<uint16_t>(capacity);
  uint16_t have = 0;
  LmStatus st = ldr_GetChannel(rec, id, out, &have);
  if (st == LM_LDR_E_ABSENT) {
    if ((st = ldr_AddChannelSized(rec, id, cap, size)) != 0) return st;
    return ldr_GetChannel(rec, id, out, &have);
  }
  if (st != 0 || have >= cap) return st;
  return ldr_ResizeChannelSized(rec, id, cap, size);
}

LmStatus writeEntryMarkers(LdrRecord* rec, const uint8_t* symbols, uint8_t* counts,
                           uint32_t entries) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  LmStatus st = ldr_GetChannel(rec, LDR_CH_MARKER, &ch, &cap);
  if (st != 0) return st;
  // The used count may exceed the capacity, and only records that really exist may be claimed.
  const uint32_t held = ch->used < ch->capacity ? ch->used : ch->capacity;
  // A leading pause without markers takes over those of entry 1, so counts 0, 3 become 3, 0. The
  // records stay where they are; only their owner changes. Needs at least two entries.
  if (symbols[0] == '#' && counts[0] == 0) {
    counts[0] = counts[1];
    counts[1] = 0;
  }
  // Claim each entry's own markers in order, never more than the channel holds.
  uint32_t claimed = 0, carry = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    // What an entry cannot keep is passed on: with 255 markers it keeps 252 and the next entry
    // wants 3 more. What is still left after the last entry is dropped.
    uint32_t want = counts[e] + carry, k = want;
    if (k > US_MAX_OWN_MARKERS) k = US_MAX_OWN_MARKERS;
    if (k > held - claimed) k = held - claimed;
    carry = want - k;
    claimed += k;
    counts[e] = static_cast<uint8_t>(k);
  }
  uint32_t total = claimed + entries;
  if ((st = grow(rec, ch, total)) != 0) return st;
  auto* m = static_cast<LdrMarker*>(ch->data);
  // Back to front, so that every record moves up before its old place is written.
  uint32_t src = claimed;
  for (uint32_t e = entries; e-- > 0;) {
    src -= counts[e];
    // One phone marker for each earlier entry comes before this entry's records, hence the shift
    // by e. With counts 2, 1 the record of entry 1 moves from 2 to 3 and its phone marker lands at
    // 4; entry 0 stays at 0 with its phone marker at 2.
    uint32_t dst = src + e;
    std::memmove(m + dst, m + src, counts[e] * sizeof(LdrMarker));
    m[dst + counts[e]] = phoneMarker(symbols[e]);
    counts[e] = static_cast<uint8_t>(counts[e] + 1);
  }
  ch->used = static_cast<uint16_t>(total);

  // A pause's end travels as a zero pause marker on the entry after it; the last entry has
  // none after it and keeps its own.
  uint32_t inserts = 0, p = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    // Every ending pause leads to exactly one insertion below, either on the next entry or, for
    // the last entry, on itself, so this count fixes the final size.
    inserts += endsPause(m + p, counts[e], symbols[e]);
    p += counts[e];
  }
  if (inserts == 0) return 0;
  if ((st = grow(rec, ch, total + inserts)) != 0) return st;
  m = static_cast<LdrMarker*>(ch->data);
  uint32_t srcEnd = total, dst = total + inserts;
  for (uint32_t e = entries; e-- > 0;) {
    const uint32_t n = counts[e];
    // Looks at the previous entry in its old place, which is still intact: writing runs from the
    // back and has not reached it, and counts[e - 1] has not been raised yet.
    const bool receives = e > 0 && endsPause(m + srcEnd - n - counts[e - 1], counts[e - 1], symbols[e - 1]);
    if (e == entries - 1 && endsPause(m + srcEnd - n, n, symbols[e])) {
      m[--dst] = pauseEnd();
      counts[e] = static_cast<uint8_t>(counts[e] + 1);
    }
    dst -= n;
    srcEnd -= n;
    std::memmove(m + dst, m + srcEnd, n * sizeof(LdrMarker));
    // Filling runs backwards, so this end marker comes out in front of the entry's own markers,
    // while the one for the last entry above comes out behind them.
    if (receives) {
      m[--dst] = pauseEnd();
      counts[e] = static_cast<uint8_t>(counts[e] + 1);
    }
  }
  ch->used = static_cast<uint16_t>(total + inserts);
  return 0;
}

uint32_t cutContinuity(uint8_t* cont, const uint8_t* symbols, const int16_t* numbers,
                       uint32_t units) {
  uint32_t segments = 0;
  for (uint32_t k = 0; k < units; ++k) {
    // A pause or a numbered entry separates the units on its two sides even when they were
    // recorded back to back. Cutting before counting makes the result include these breaks.
    if (symbols[k + 1] == '#' || numbers[k + 1] != 0) cont[k] = 0;
    segments += cont[k] == 0;
  }
  return segments;
}

uint8_t flagOf(uint8_t plosive, bool high) {
  uint8_t f = plosive == 'P' ? US_FLAG_P : plosive == 'S' ? US_FLAG_S : US_FLAG_OTHER;
  return static_cast<uint8_t>(high ? f << 4 : f);
}

// The pause at a boundary is recorded in two halves: the last right half of the previous segment
// (b) and the first left half of this one (a). The first and last segments are not adjusted as g,
// so fewer than three segments change nothing.
void pauseStep(UsSegment* seg, uint32_t segments, UsHalfPhone* sub) {
  for (uint32_t i = 1; i + 1 < segments; ++i) {
    UsSegment& g = seg[i];
    UsHalfPhone& first = sub[g.subOffset / sizeof(UsHalfPhone)];
    if (first.phone != '#' || g.pause == 0) continue;
    UsSegment& prev = seg[i - 1];
    UsHalfPhone& last = sub[prev.subOffset / sizeof(UsHalfPhone) + prev.subCount - 1];
    uint32_t a = first.duration, b = last.duration, n = g.pause;
    // Fixed from the original request, because n may be replaced on the next line while the cuts
    // still aim at the old target.
    const uint64_t T = 10ull * n;
    if (a + b > T) n = 10;
    // Cuts at the front, so the start moves on as the length shrinks. With n = 50, a = 400 and b =
    // 300, the target is 500: two cuts leave a = 148 and a sum of 448, the start moves by 252 and
    // the pause becomes 10.
    while (a > US_PAUSE_CUT_RIGHT && a + b > T) {
      g.start += US_PAUSE_CUT_RIGHT;
      g.length -= US_PAUSE_CUT_RIGHT;
      a -= US_PAUSE_CUT_RIGHT;
    }
    if (b > US_PAUSE_CUT_LEFT) {
      while (a + b > T && b > US_PAUSE_CUT_LEFT) {
        prev.length -= US_PAUSE_CUT_LEFT;
        b -= US_PAUSE_CUT_LEFT;
      }
      // Recorded pause counts towards the request at 10 to 1: with n = 50, a = 100 and b = 200
      // nothing is cut, and 30 of the 50 are already covered, so 20 remain.
      if (a + b <= T && 10ull * n > a + b && a + b > 10)
        n = static_cast<uint16_t>(n - (a + b) / 10);
    }
    first.duration = a;
    last.duration = b;
    g.pause = n;
  }
}

}  // namespace us_detail
