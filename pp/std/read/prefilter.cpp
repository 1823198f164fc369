#include "prefilter.h"

namespace {

uint32_t readLe(const uint8_t* p, unsigned bytes) {
  uint32_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Code i of a packed key (most significant bit first).
uint32_t packedCode(const uint8_t* key, uint32_t width, uint32_t i, unsigned bits) {
  if (bits == 8) return i < width ? key[i] : 0u;
  uint32_t v = 0;
  for (uint32_t b = i * bits, end = b + bits; b < end; ++b) {
    const uint32_t byte = b >> 3;
    const uint32_t bit = byte < width ? (key[byte] >> (7 - (b & 7))) & 1u : 0u;
    v = (v << 1) | bit;
  }
  return v;
}

uint64_t mix(uint64_t v) {
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdull;
  v ^= v >> 33;
  v *= 0xc4ceb9fe1a85ec53ull;
  return v ^ (v >> 33);
}

// The class and codes of a key's first four symbols, and its length, in one word.
uint64_t tuple(const uint32_t c[4], uint32_t n) {
  return uint64_t(c[0]) | uint64_t(c[1]) << 8 | uint64_t(c[2]) << 16 | uint64_t(c[3]) << 24 |
         uint64_t(n) << 32;
}

}  // namespace

LexPrefilter::LexPrefilter(const LexInstance* lex) : lex_(lex) {
  if (!lex || lex->fold != LEX_FOLD_NONE || lex->codeBits == 0 || lex->codeBits > 8 ||
      lex->classes > 255)
    return;
  const uint32_t top = lex->maxKey < kMaxBytes ? lex->maxKey : kMaxBytes;
  for (uint32_t n = 2; n <= top; ++n) {
    const uint8_t* row = lex->rows + (n - 1) * lex->rowBytes;
    const uint32_t keyBase = readLe(row + 4, lex->baseBytes);
    const uint8_t* starts = row + 4 + lex->baseBytes;
    const uint32_t width = lex->keyWidths[n - 1];
    for (uint32_t cls = 0; cls < lex->classes; ++cls) {
      const uint32_t lo = readLe(starts + cls * lex->indexBytes, lex->indexBytes);
      const uint32_t hi = readLe(starts + (cls + 1) * lex->indexBytes, lex->indexBytes);
      for (uint32_t i = lo; i < hi; ++i) {
        const uint8_t* k = lex->keys + keyBase + static_cast<size_t>(width) * i;
        uint32_t c[kPrefix] = {cls, 0, 0, 0};
        for (uint32_t j = 1; j < kPrefix; ++j) c[j] = packedCode(k, width, j - 1, lex->codeBits);
        uint16_t& m = masks_[cls * 256 + c[1]];
        m = static_cast<uint16_t>(m | (1u << (n - 1)));
        if (n > kPrefix) setBits(tuple(c, n));
      }
    }
  }
  indexed_ = true;
}

void LexPrefilter::setBits(uint64_t v) {
  const uint64_t h = mix(v);
  for (int i = 0; i < 3; ++i) {
    const uint32_t bit = static_cast<uint32_t>(h >> (21 * i)) & (kFieldBits - 1);
    field_[bit >> 6] |= 1ull << (bit & 63);
  }
}

bool LexPrefilter::testBits(uint64_t v) const {
  const uint64_t h = mix(v);
  for (int i = 0; i < 3; ++i) {
    const uint32_t bit = static_cast<uint32_t>(h >> (21 * i)) & (kFieldBits - 1);
    if (!((field_[bit >> 6] >> (bit & 63)) & 1u)) return false;
  }
  return true;
}

// The class of the first byte and the codes of the next ones, as the lexicon's lookup forms
// them; false when the lookup would refuse one of them.
bool LexPrefilter::codes(const uint8_t* key, uint32_t n, uint32_t out[kPrefix]) const {
  for (uint32_t j = 0; j < n && j < kPrefix; ++j) {
    const uint8_t b = key[j];
    if (b < lex_->charLo || b > lex_->charHi) return false;
    if (j == 0) {
      const uint8_t cls = lex_->firstClass[b < 33 ? b + 223 : b];
      if (cls == kLexNone || cls >= lex_->classes) return false;
      out[0] = cls;
    } else {
      const uint8_t code = (b < 33 && lex_->lowCodes) ? lex_->lowCodes[b] : lex_->codes[b];
      if (code == kLexNone) return false;
      out[j] = code;
    }
  }
  return true;
}

uint32_t LexPrefilter::lengthsFor(const uint8_t* key) const {
  if (!indexed_) return ~0u;
  uint32_t c[kPrefix] = {};
  if (!codes(key, 2, c)) return 0;
  return masks_[c[0] * 256u + c[1]];
}

bool LexPrefilter::mayHold(const uint8_t* key, uint32_t n, uint32_t lengths) const {
  if (!indexed_ || n > kMaxBytes) return true;
  if (n < 2) return true;
  if (!((lengths >> (n - 1)) & 1u)) return false;
  if (n <= kPrefix) return true;
  uint32_t c[kPrefix] = {};
  return codes(key, kPrefix, c) && testBits(tuple(c, n));
}
