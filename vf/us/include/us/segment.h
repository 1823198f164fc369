// What the unit selector hands the synthesizer besides the unit channel: segments (channel 43),
// runs of units recorded back to back, each with two half-phone sub-records per unit
// (channel 44). Both layouts are byte-exact.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lm/ldr.h"

inline constexpr int32_t US_CH_SYMBOL = 25;
inline constexpr int32_t US_CH_SPARE = 26;
inline constexpr int32_t US_CH_MARKER_NUMBER = 27;
inline constexpr int32_t US_CH_PLOSIVE = 29;
inline constexpr int32_t US_CH_ENTRY_MARKERS = 36;
inline constexpr int32_t US_CH_HALF_PHONE = 44;

inline constexpr uint32_t US_MK_PHONE = 4;    // one per entry, value = the entry's symbol
inline constexpr uint32_t US_MK_PAUSE = 32;   // value = pause length

struct UsSegment {
  uint32_t start;       // first unit's start in the recording
  uint32_t length;      // sum of the units' lengths
  uint32_t subOffset;   // byte offset of the first sub-record in channel 44's data
  uint32_t zero;
  uint32_t pause;       // pause request
  uint16_t subCount;    // 2 per unit
  uint8_t flags;        // low nibble: first entry; high nibble: the entry after the last unit
  uint8_t spare;        // not written
};
static_assert(sizeof(UsSegment) == 24 && offsetof(UsSegment, subCount) == 20);

struct UsHalfPhone {
  uint32_t pause;        // pause request (right part of the last unit only)
  uint32_t duration;
  uint16_t markerPos;    // index in channel 18 of this part's first marker
  uint8_t markerCount;
  uint8_t phone;
};
static_assert(sizeof(UsHalfPhone) == 12 && offsetof(UsHalfPhone, markerPos) == 8);

// Segment flag values by plosive mark.
inline constexpr uint8_t US_FLAG_FIRST = 1;
inline constexpr uint8_t US_FLAG_P = 4;
inline constexpr uint8_t US_FLAG_S = 2;
inline constexpr uint8_t US_FLAG_OTHER = 1;

// A pause half is cut in steps of these many samples.
inline constexpr uint32_t US_PAUSE_CUT_RIGHT = 126;
inline constexpr uint32_t US_PAUSE_CUT_LEFT = 86;

// At most this many of an entry's own markers are kept on it (the rest move to the next entry),
// so that its 8-bit count still holds the phone marker and two pause ends.
inline constexpr uint32_t US_MAX_OWN_MARKERS = 252;
