/*
 * Replaces a token of one to three bytes by text from packed tables. The first byte selects a
 * range of entries, the other bytes form a key for a binary search in that range, and the entry's
 * number leads through a 5-bit offset to symbols that unfold through the pair table. The result is
 * built in a local Lookup, so dest still holds the plain token when a lookup fails.
 */
#include "dict.h"

#include <cstring>

namespace em {

namespace {

// Symbols of one lookup; a result never passes the longest the dictionary can produce.
struct Lookup {
  uint8_t key[2];
  uint8_t symbols[kDictMaxResult];
  uint32_t count;
};

// Field 3 starts at bit 15, so it takes the last bit of word 0 and the top four of word 1; joining
// two words before the shift covers such fields. Zeros stand in after the last word.
bool fieldAt(const DictTables& t, uint32_t field, uint32_t* value) {
  uint32_t bit = field * 5;
  uint32_t word = bit / 16;
  if (word >= t.offsetWords) return false;
  uint32_t pair = uint32_t(t.offsets[word]) << 16;
  if (word + 1 < t.offsetWords) pair |= t.offsets[word + 1];
  *value = (pair >> (32 - 5 - bit % 16)) & 0x1F;
  return true;
}

// The result bytes of a token, or false when it is not in the dictionary.
bool lookup(const DictTables& t, const uint8_t* tok, uint32_t d, Lookup* L) {
  if (d > 2) return false;
  // A first byte above 0x20 also keeps the class lookup past the 256 code entries: 0x21 reads
  // code[257].
  for (uint32_t i = 0; i <= d; ++i)
    if (tok[i] <= 0x20 || tok[i] == 0xFF) return false;
  const uint8_t* classes = t.code + 224;
  const uint32_t k = classes[tok[0]];
  if (k == 255) return false;
  const uint32_t at = 4 * d + 2 + k;
  if (at + 1 >= t.headerSize) return false;
  int first = int8_t(t.header[at]);
  int last = int(int8_t(t.header[at + 1])) - 1;
  if (first > last || first < 0) return false;
  int entry = first;
  if (d >= 1) {
    uint32_t acc = 0, bits = 2;
    for (uint32_t i = 1; i <= d; ++i) {
      uint8_t x = t.code[tok[i]];
      if (x == 255) return false;
      uint32_t next = bits + 2;
      acc += x;
      if (next < 16) {
        acc = (acc << 2) & 0xFFFF;
        bits = next;
      }
    }
    // Moves the codes to the top of 16 bits: codes 1 and 2 make 24 with 6 bits used, and the shift
    // by 10 gives 0x6000.
    acc = (acc << (16 - bits)) & 0xFFFF;
    L->key[0] = uint8_t(acc >> 8);
    L->key[1] = uint8_t(acc);
    const uint32_t klen = t.keyLength[d] > 2 ? 2 : t.keyLength[d];
    const uint8_t base = t.header[4 * d + 1];
    auto keyByte = [&](int index, uint32_t j) {
      return t.keys[uint8_t(base + klen * uint32_t(index) + j)];
    };
    // The search ends on a candidate even when no key matches, so the comparison after it decides.
    while (first < last) {
      int mid = first + (last - first) / 2;
      uint32_t j = 0;
      while (j + 1 < klen && keyByte(mid, j) == L->key[j]) ++j;
      if (keyByte(mid, j) < L->key[j]) first = mid + 1;
      else last = mid;
    }
    for (uint32_t j = 0; j < klen; ++j)
      if (keyByte(first, j) != L->key[j]) return false;
    entry = first;
  }
  uint32_t o = 0;
  if (!fieldAt(t, uint32_t(entry) + t.header[4 * d], &o)) return false;
  // Expand the replacement's symbols through the pair table.
  L->count = 0;
  for (uint32_t i = o; i < t.stringsSize && t.strings[i] != kDictEnd; ++i) {
    if (L->count == kDictMaxResult) return false;
    L->symbols[L->count++] = t.strings[i];
  }
  // After an expansion i stays put, because the first half may be a pair itself. An expansion adds
  // one symbol, so even a pair that leads back to itself ends at the size limit.
  for (uint32_t i = 0; i < L->count;) {
    const uint8_t s = L->symbols[i];
    const uint8_t a = t.pairs[2 * s], b = t.pairs[2 * s + 1];
    if (a == 0) {
      ++i;
      continue;
    }
    if (L->count == kDictMaxResult) return false;
    std::memmove(L->symbols + i + 2, L->symbols + i + 1, L->count - i - 1);
    L->symbols[i] = a;
    L->symbols[i + 1] = b;
    ++L->count;
  }
  return true;
}

}  // namespace

int dictReplaceWith(const DictTables& t, uint8_t* dest, uint32_t* length, uint32_t capacity,
                    const uint8_t* token, uint32_t tokenLength) {
  *length = tokenLength;
  // Room for the longest result is required whatever the token; length is already set when this
  // refuses.
  if (capacity < kDictMaxResult || tokenLength > capacity || tokenLength == 0) return 0;
  std::memcpy(dest, token, tokenLength);
  Lookup L{};
  if (!lookup(t, dest, tokenLength - 1, &L)) return 0;
  // The result stands where the token stood; a shorter one keeps the token's length.
  std::memcpy(dest, L.symbols, L.count);
  for (uint32_t i = L.count; i < tokenLength; ++i) dest[i] = '~';
  const uint32_t n = L.count > tokenLength ? L.count : tokenLength;
  for (uint32_t i = 0; i < n; ++i) {
    if (dest[i] == '_') dest[i] = ' ';
    else if (dest[i] == 0x7F) dest[i] = 0x1B;
  }
  *length = n;
  return 1;
}

int dict_Replace(uint8_t* dest, uint32_t* length, uint32_t capacity, const uint8_t* token,
                 uint32_t tokenLength) {
  return dictReplaceWith(kSmileyDict, dest, length, capacity, token, tokenLength);
}

}  // namespace em
