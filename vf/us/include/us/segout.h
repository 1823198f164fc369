// Segment output: per-entry phone markers and pause ends in channel 18, continuity (31),
// segments (43) and half-phone sub-records (44) from the chosen units of channel 28.
// Needs channels 25, 27, 28, 29 and 36 filled for `entries` entries; Voice::unit(n) gives the
// unit records (see us/search.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "lm/ldr.h"
#include "lm/status.h"
#include "us/search.h"
#include "us/segment.h"

namespace us_detail {

// A channel of at least `capacity` elements of `size` bytes, made or grown as needed.
LmStatus sizedChannel(LdrRecord* rec, int32_t id, uint32_t capacity, uint16_t size,
                      LdrChannel** out);
// Per-entry markers and pause ends; counts (channel 36) are rewritten to match.
LmStatus writeEntryMarkers(LdrRecord* rec, const uint8_t* symbols, uint8_t* counts,
                           uint32_t entries);
// Continuity cut at pauses and numbered entries; returns the number of segments.
uint32_t cutContinuity(uint8_t* cont, const uint8_t* symbols, const int16_t* numbers,
                       uint32_t units);
// Weighs the recorded pause halves on both sides of an inner segment boundary against the
// requested pause. Segments and sub-records are changed in place, so both must be complete before
// the call.
void pauseStep(UsSegment* seg, uint32_t segments, UsHalfPhone* sub);
uint8_t flagOf(uint8_t plosive, bool high);

}  // namespace us_detail

// Works in a fixed order: the markers of channel 18 are rewritten first, then continuity decides
// where segments break, then one pass over the units fills segments and half-phones, and pauseStep
// adjusts the pauses last. A failing step returns its status at once and leaves the channels
// written so far as they are.
template <class Voice>
LmStatus us_WriteSegments(const Voice& voice, LdrRecord* rec, uint32_t entries) {
  using namespace us_detail;
  if (entries < 2) return LM_VF_E_FAILED;
  // Unit k spans entries k and k + 1, so 5 entries make 4 units and 8 half-phones. Reading index k
  // + 1 of a per-entry array is therefore valid for every unit.
  const uint32_t units = entries - 1;
  // Two sub-records per unit must stay addressable by a 16-bit count.
  if (2 * units + 2 > 0xFFFF) return LM_VF_E_FAILED;
  LdrChannel *chSym = nullptr, *chCount = nullptr, *chUnit = nullptr, *chPlos = nullptr,
             *chNum = nullptr;
  uint16_t cap = 0;
  LmStatus st;
  if ((st = ldr_GetChannel(rec, US_CH_SYMBOL, &chSym, &cap)) != 0) return st;
  if ((st = ldr_GetChannel(rec, US_CH_ENTRY_MARKERS, &chCount, &cap)) != 0) return st;
  const auto* symbols = static_cast<const uint8_t*>(chSym->data);
  auto* counts = static_cast<uint8_t*>(chCount->data);
  // Must come before the marker positions are summed below: it raises the counts by the phone
  // markers and pause ends it inserts, and the positions index the rewritten channel.
  if ((st = writeEntryMarkers(rec, symbols, counts, entries)) != 0) return st;

  if ((st = ldr_GetChannel(rec, LDR_CH_UNIT, &chUnit, &cap)) != 0) return st;
  if ((st = ldr_GetChannel(rec, US_CH_PLOSIVE, &chPlos, &cap)) != 0) return st;
  if ((st = ldr_GetChannel(rec, US_CH_MARKER_NUMBER, &chNum, &cap)) != 0) return st;
  const auto* chosen = static_cast<const uint32_t*>(chUnit->data);
  const auto* plosive = static_cast<const uint8_t*>(chPlos->data);
  const auto* numbers = static_cast<const int16_t*>(chNum->data);

  LdrChannel* chCont = nullptr;
  if ((st = sizedChannel(rec, LDR_CH_CONTINUITY, units, 1, &chCont)) != 0) return st;
  auto* cont = static_cast<uint8_t*>(chCont->data);
  UsUnit next = voice.unit(chosen[0]);
  for (uint32_t k = 0; k < units; ++k) {
    UsUnit u = next;
    if (k + 1 < units) next = voice.unit(chosen[k + 1]);
    // Exact adjacency is needed here, while the search lets a join go free within
    // US_CONTIGUITY_TOLERANCE. A unit at 1000 of length 200 continues into one at 1200, but one at
    // 1202 starts a new segment although that join cost nothing. The last unit gets 0.
    cont[k] = k + 1 < units && !u.broken && next.start == u.start + u.length;
  }
  chCont->used = static_cast<uint16_t>(units);
  // Each 0 ends a segment and the last unit has one, so the result is at least 1 and equals the
  // number of segments the loop below opens.
  const uint32_t segments = cutContinuity(cont, symbols, numbers, units);

  LdrChannel *chSeg = nullptr, *chSub = nullptr;
  if ((st = sizedChannel(rec, LDR_CH_SEGMENT, segments + 1, sizeof(UsSegment), &chSeg)) != 0)
    return st;
  if ((st = sizedChannel(rec, US_CH_HALF_PHONE, 2 * units + 2, sizeof(UsHalfPhone), &chSub)) != 0)
    return st;
  auto* seg = static_cast<UsSegment*>(chSeg->data);
  auto* sub = static_cast<UsHalfPhone*>(chSub->data);

  uint32_t s = 0, pos = 0;
  for (uint32_t k = 0; k < units; ++k) {
    UsUnit u = voice.unit(chosen[k]);
    if (k == 0 || !cont[k - 1]) {
      UsSegment& g = seg[s++];
      g.start = u.start;
      g.length = 0;
      // A byte offset, not an index: unit 3 gives 2 * 3 * 12 = 72. pauseStep divides by the record
      // size to get back to the index.
      g.subOffset = static_cast<uint32_t>(2 * k * sizeof(UsHalfPhone));
      g.zero = 0;
      // A negative number requests no pause here, though being nonzero it still clears the flag
      // nibble below.
      g.pause = numbers[k] > 0 ? uint32_t(numbers[k]) : 0;
      g.subCount = 0;
      uint8_t low = numbers[k] != 0 ? 0 : k == 0 ? US_FLAG_FIRST : flagOf(plosive[k], false);
      g.flags = low;
    }
    UsSegment& g = seg[s - 1];
    g.length += u.length;
    g.subCount = static_cast<uint16_t>(g.subCount + 2);
    // Rewritten for each unit, so the value of the segment's last unit remains. A message's first
    // segment that ends before a 'P' entry gets 1 | 4 << 4 = 0x41.
    g.flags = static_cast<uint8_t>((g.flags & 0x0F) |
                                   (numbers[k + 1] != 0 ? 0 : flagOf(plosive[k + 1], true)));
    UsHalfPhone& l = sub[2 * k];
    UsHalfPhone& r = sub[2 * k + 1];
    l.pause = 0;
    l.duration = u.mid;
    l.markerPos = static_cast<uint16_t>(pos);
    // Entry k + 1 is shared by the right half of unit k and the left half of unit k + 1. Its
    // markers go to the right half, so a left half has markers only for entry 0 and no marker is
    // counted twice.
    l.markerCount = k == 0 ? counts[0] : 0;
    l.phone = symbols[k];
    pos += l.markerCount;
    r.pause = 0;
    // A midpoint beyond the unit's length gives 0 instead of wrapping around.
    r.duration = u.length > u.mid ? u.length - u.mid : 0;
    r.markerPos = static_cast<uint16_t>(pos);
    r.markerCount = counts[k + 1];
    r.phone = symbols[k + 1];
    pos += r.markerCount;
  }
  // The last entry opens no segment, so its pause request has no UsSegment to go to and is put on
  // the final right half.
  if (segments > 1 && numbers[units] > 0) sub[2 * units - 1].pause = uint32_t(numbers[units]);
  chSeg->used = static_cast<uint16_t>(segments);
  chSub->used = static_cast<uint16_t>(2 * units);
  pauseStep(seg, segments, sub);
  return 0;
}
