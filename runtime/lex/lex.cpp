#include "lm/lex.h"

#include <cstring>

namespace {

uint8_t lowerAscii(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b; }

uint32_t readLe(const uint8_t* p, unsigned bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 4:
      return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
             (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    default: {
      uint32_t v = 0;
      for (unsigned i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
      return v;
    }
  }
}

}  // namespace

size_t lex_PackKey(uint8_t* out, const uint8_t* codes, size_t count, unsigned bits) {
  if (bits == 8) {
    std::memcpy(out, codes, count);
    return count;
  }
  const uint32_t mask = (1u << bits) - 1;
  uint32_t acc = 0;  // only its lowest `have` bits are still to be written
  unsigned have = 0;
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    acc = (acc << bits) | (codes[i] & mask);
    for (have += bits; have >= 8; have -= 8) out[n++] = static_cast<uint8_t>(acc >> (have - 8));
  }
  if (have) out[n++] = static_cast<uint8_t>(acc << (8 - have));
  return n;
}

namespace {

// Packed keys of up to 8 bytes compare as numbers, most significant byte first; a search per
// width reads each key in a fixed number of steps.
template <size_t W>
uint64_t keyValue(const uint8_t* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, W);  // a load or two of fixed width instead of a byte loop
  return __builtin_bswap64(v) >> (64 - 8 * W);
}

template <size_t W>
int32_t searchNumbers(const uint8_t* base, uint32_t lo, uint32_t hi, const uint8_t* key) {
  const uint32_t end = hi;
  const uint64_t k = keyValue<W>(key);
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (keyValue<W>(base + W * mid) < k)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= end || keyValue<W>(base + W * lo) != k) return -1;
  return static_cast<int32_t>(lo);
}

}  // namespace

int32_t lex_SearchKeys(const uint8_t* base, uint32_t lo, uint32_t hi, size_t width,
                       const uint8_t* key) {
  switch (width) {
    case 1: return searchNumbers<1>(base, lo, hi, key);
    case 2: return searchNumbers<2>(base, lo, hi, key);
    case 3: return searchNumbers<3>(base, lo, hi, key);
    case 4: return searchNumbers<4>(base, lo, hi, key);
    case 5: return searchNumbers<5>(base, lo, hi, key);
    case 6: return searchNumbers<6>(base, lo, hi, key);
    case 7: return searchNumbers<7>(base, lo, hi, key);
    case 8: return searchNumbers<8>(base, lo, hi, key);
    default: break;
  }
  const uint32_t end = hi;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (std::memcmp(base + width * mid, key, width) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The lower bound may be one past the range: that key belongs to another range.
  if (lo >= end || std::memcmp(base + width * lo, key, width) != 0) return -1;
  return static_cast<int32_t>(lo);
}

uint32_t lex_EntryOffset(const LexInstance* lex, uint32_t entry) {
  const unsigned w = lex->offsetBits;
  if (w == 8) return static_cast<const uint8_t*>(lex->offsets)[entry];
  const uint16_t* words = static_cast<const uint16_t*>(lex->offsets);
  if (w == 16) return words[entry];
  // The table carries two zero words past its last offset, so three words can always be read.
  const uint64_t bit = static_cast<uint64_t>(entry) * w;
  const uint64_t wi = bit >> 4;
  const unsigned shift = static_cast<unsigned>(bit & 15);
  const uint64_t acc = (static_cast<uint64_t>(words[wi]) << 32) |
                       (static_cast<uint64_t>(words[wi + 1]) << 16) | words[wi + 2];
  return static_cast<uint32_t>((acc >> (48 - shift - w)) & ((1ull << w) - 1));
}

int64_t lex_FindEntry(const LexInstance* lex, const uint8_t* key, size_t n, uint8_t* keyBuffer) {
  if (n < 1 || n > lex->maxKey || n > static_cast<size_t>(kLexMaxKey)) return -1;
  uint8_t first = key[0];
  if (first < lex->charLo || first > lex->charHi) return -1;
  if (lex->fold != LEX_FOLD_NONE) first = lowerAscii(first);
  if (first < 33) first = static_cast<uint8_t>(first + 223);
  const uint8_t cls = lex->firstClass[first];
  if (cls == kLexNone || cls >= lex->classes) return -1;

  const uint8_t* row = lex->rows + (n - 1) * lex->rowBytes;
  const uint32_t entryBase = readLe(row, 4);
  const uint32_t keyBase = readLe(row + 4, lex->baseBytes);
  const uint8_t* starts = row + 4 + lex->baseBytes;
  const uint32_t lo = readLe(starts + cls * lex->indexBytes, lex->indexBytes);
  const uint32_t hi = readLe(starts + (cls + 1) * lex->indexBytes, lex->indexBytes);
  if (lo >= hi) return -1;

  uint32_t index = lo;
  if (n > 1) {
    if ((n - 1) * lex->codeBits > 8u * kLexKeyBufferSize) return -1;
    // The characters are checked as their codes are read.
    const bool foldAll = lex->fold == LEX_FOLD_ALL;
    uint8_t codes[kLexMaxKey];
    for (size_t i = 1; i < n; ++i) {
      uint8_t b = key[i];
      if (b < lex->charLo || b > lex->charHi) return -1;
      if (foldAll) b = lowerAscii(b);
      const uint8_t code = (b < 33 && lex->lowCodes) ? lex->lowCodes[b] : lex->codes[b];
      if (code == kLexNone) return -1;
      codes[i - 1] = code;
    }
    const size_t width = lex->keyWidths[n - 1];
    lex_PackKey(keyBuffer, codes, n - 1, lex->codeBits);
    const int32_t found = lex_SearchKeys(lex->keys + keyBase, lo, hi, width, keyBuffer);
    if (found < 0) return -1;
    index = static_cast<uint32_t>(found);
  }
  const uint64_t entry = static_cast<uint64_t>(index) + entryBase;
  return entry < lex->entries ? static_cast<int64_t>(entry) : -1;
}

int lex_Expand(const LexInstance* lex, uint32_t entry, uint8_t* out, size_t room) {
  uint32_t at = lex_EntryOffset(lex, entry);
  size_t len = 0;
  bool paired = false;  // most outputs hold no code that a pair replaces
  for (;; ++at, ++len) {
    if (at >= lex->outputBytes) return -1;
    const uint8_t code = lex->outputs[at];
    if (code == kLexEndCode) break;
    if (len >= room) return -1;
    out[len] = code;
    paired = paired || lex->pairs[2 * code] != 0;
  }
  // Each pair replaces one code by two, so the loop ends when the room is used up even
  // when the data held a cycle.
  for (size_t i = 0; paired && i < len; ++i) {
    while (lex->pairs[2 * out[i]] != 0) {
      if (len >= room) return -1;
      const uint8_t code = out[i];
      std::memmove(out + i + 2, out + i + 1, len - i - 1);
      out[i] = lex->pairs[2 * code];
      out[i + 1] = lex->pairs[2 * code + 1];
      ++len;
    }
  }
  if (lex->remap)
    for (size_t i = 0; i < len; ++i)
      if (out[i] > 237) out[i] = static_cast<uint8_t>(out[i] + 33);
  return static_cast<int>(len);
}

int16_t lex_PadTiers(const LexTiers* tiers, int16_t oldEnd) {
  int16_t top = oldEnd;
  for (int t = 0; t < 5; ++t)
    if (tiers->ends[t] > top) top = tiers->ends[t];
  for (int t = 0; t < 5; ++t) {
    for (int p = tiers->ends[t] + 1; p <= top; ++p)
      if (p >= 1) tiers->tier[t][p - 1] = '~';
    tiers->ends[t] = top;
  }
  return top;
}

namespace {

// A lookup up to its writes: -1 not found, 0 found but past the limit, 1 found, with the tier
// ends set as the write leaves them before padding and *top the end it pads to.
int measure(const LexInstance* lex, const LexTiers* tiers, int s, int e, int16_t limit, int* top) {
  int len = -1;
  if (s >= 1 && e >= s) {
    const int64_t entry = lex_FindEntry(lex, tiers->tier[0] + s - 1, static_cast<size_t>(e - s + 1),
                                        tiers->keyBuffer);
    if (entry >= 0) len = lex_Expand(lex, static_cast<uint32_t>(entry), tiers->expansion,
                                     kLexExpansionSize);
  }
  if (tiers->found) *tiers->found = len < 0 ? 0 : 1;
  if (len < 0) return -1;
  const int outEnd = s + len - 1;
  *top = outEnd > e ? outEnd : e;
  // The write would pass the limit into the parked tail: write nothing and let the
  // interpreter halt the pass as for any overflow.
  if (*top > limit) return 0;
  const int out = lex->outTier == 2 ? 1 : 0;
  for (int t = 0; t < 5; ++t) tiers->ends[t] = static_cast<int16_t>(t == out ? outEnd : e);
  return 1;
}

}  // namespace

void lex_WriteMeasured(const LexInstance* lex, const LexTiers* tiers, int16_t start) {
  const int out = lex->outTier == 2 ? 1 : 0;
  std::memcpy(tiers->tier[out] + start - 1, tiers->expansion, static_cast<size_t>(tiers->ends[out] - start + 1));
  lex_PadTiers(tiers, tiers->ends[out == 0 ? 1 : 0]);
}

uint8_t lex_Lookup(const LexInstance* lex, const LexTiers* tiers, int16_t* start, int16_t* end,
                   int16_t limit) {
  int top = 0;
  const int found = measure(lex, tiers, *start, *end, limit, &top);
  if (found < 0) return 0;
  if (found == 0) {
    *end = limit;
    return 1;
  }
  lex_WriteMeasured(lex, tiers, *start);
  *end = static_cast<int16_t>(top);
  return 1;
}

uint8_t lex_Measure(const LexInstance* lex, const LexTiers* tiers, int16_t start, int16_t* end,
                    int16_t limit) {
  int top = 0;
  const int found = measure(lex, tiers, start, *end, limit, &top);
  if (found < 0) return 0;
  *end = static_cast<int16_t>(found == 0 ? limit : top);
  return 1;
}

uint8_t lex_LookupKey(const LexInstance* lex, const uint8_t* key, size_t keyLen, uint8_t* out,
                      size_t room, size_t* outLen) {
  uint8_t keyBuffer[kLexKeyBufferSize];
  const int64_t entry = lex_FindEntry(lex, key, keyLen, keyBuffer);
  if (entry < 0) return 0;
  const int len = lex_Expand(lex, static_cast<uint32_t>(entry), out, room);
  if (len < 0) return 0;
  *outLen = static_cast<size_t>(len);
  return 1;
}

uint8_t lex_LookupInto(const LexInstance* lex, const uint8_t* key, uint8_t* out, uint16_t* len) {
  size_t outLen = 0;
  if (!lex_LookupKey(lex, key, *len, out, kLexExpansionSize, &outLen)) return 0;
  *len = static_cast<uint16_t>(outLen);
  return 1;
}
