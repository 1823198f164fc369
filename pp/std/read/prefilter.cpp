#include "prefilter.h"

namespace {

uint32_t readLe(const uint8_t* p, unsigned bytes) {
  uint32_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The first count codes of a packed key (most significant bit first) into out.
void unpack(const uint8_t* key, uint32_t width, uint32_t count, unsigned bits, uint8_t* out) {
  if (bits == 8) {
    for (uint32_t i = 0; i < count; ++i) out[i] = i < width ? key[i] : 0;
    return;
  }
  uint32_t acc = 0;   // its lowest `have` bits are the next ones
  unsigned have = 0;
  uint32_t next = 0;
  for (uint32_t i = 0; i < count; ++i) {
    while (have < bits) {
      acc = (acc << 8) | (next < width ? key[next] : 0u);
      ++next;
      have += 8;
    }
    have -= bits;
    out[i] = static_cast<uint8_t>((acc >> have) & ((1u << bits) - 1));
  }
}

uint64_t mix(uint64_t v) {
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdull;
  v ^= v >> 33;
  v *= 0xc4ceb9fe1a85ec53ull;
  return v ^ (v >> 33);
}

// The class and codes of a key's first n symbols, folded one by one, so that every beginning of
// a key has its own word on the way.
uint64_t addCode(uint64_t v, uint8_t c) { return v * 0x100000001b3ull + c + 1; }
// The folded codes of an n-byte key made one word with its length.
uint64_t withLength(uint64_t v, uint32_t n) { return v ^ (uint64_t(n) << 56); }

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
        uint8_t c[kMaxBytes] = {static_cast<uint8_t>(cls)};
        unpack(k, width, n - 1, lex->codeBits, c + 1);
        uint16_t& m = masks_[cls * 256 + c[1]];
        m = static_cast<uint16_t>(m | (1u << (n - 1)));
        if (n > 2) {
          uint64_t v = 0;
          for (uint32_t j = 0; j < n; ++j) v = addCode(v, c[j]);
          setBits(withLength(v, n));
        }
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

uint32_t LexPrefilter::held(const uint8_t* key, uint32_t wanted) const {
  if (!indexed_) return wanted;
  // One byte and more than kMaxBytes are left to the lexicon.
  const uint32_t passed = wanted & (1u | ~((1u << kMaxBytes) - 1));
  uint32_t asked = wanted & ((1u << kMaxBytes) - 1) & ~1u;
  if (!asked) return passed;
  // The class of the first byte and the codes of the next ones, as the lexicon's lookup forms
  // them: a byte the lookup refuses refuses every beginning that holds it.
  auto code = [this](const uint8_t b, uint32_t j) -> uint8_t {
    if (b < lex_->charLo || b > lex_->charHi) return kLexNone;
    if (j == 0) {
      const uint8_t cls = lex_->firstClass[b < 33 ? b + 223 : b];
      return cls < lex_->classes ? cls : kLexNone;
    }
    return (b < 33 && lex_->lowCodes) ? lex_->lowCodes[b] : lex_->codes[b];
  };
  const uint8_t c0 = code(key[0], 0), c1 = code(key[1], 1);
  if (c0 == kLexNone || c1 == kLexNone) return passed;
  asked &= masks_[c0 * 256u + c1];
  uint32_t out = passed | (asked & 2u);
  uint64_t v = addCode(addCode(0, c0), c1);
  for (uint32_t n = 3; asked >> (n - 1); ++n) {
    const uint8_t c = code(key[n - 1], n - 1);
    if (c == kLexNone) break;
    v = addCode(v, c);
    if (((asked >> (n - 1)) & 1u) && testBits(withLength(v, n))) out |= 1u << (n - 1);
  }
  return out;
}
