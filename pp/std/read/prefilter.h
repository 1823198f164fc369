// What a compiled lexicon may hold, read once from the lexicon's own tables, so that the
// longest match skips most of its misses without a search. The match asks the word lexicon
// for up to seven candidates per word and nearly all of them miss.
// Two stages, neither of which ever turns a key away that the lexicon holds:
// - per first and second byte, the key lengths that occur (exact);
// - for keys of 5 bytes or more, a bit field over the first four bytes and the length (it may
//   let a missing key through, which the lexicon then refuses).
#pragma once

#include <cstdint>

#include "lm/lex.h"

class LexPrefilter {
 public:
  // Keys of 2 to kMaxBytes bytes are filtered; longer ones always pass.
  static constexpr uint32_t kMaxBytes = 16;

  explicit LexPrefilter(const LexInstance* lex);
  // Bit n - 1 set: a key of n bytes may begin with the two bytes at key. Without an index (a
  // folding lexicon, one-symbol keys) every bit is set.
  uint32_t lengthsFor(const uint8_t* key) const;
  // Whether the n-byte key may be held; lengths is lengthsFor(key).
  bool mayHold(const uint8_t* key, uint32_t n, uint32_t lengths) const;

 private:
  static constexpr uint32_t kPrefix = 4;     // bytes the bit field looks at
  static constexpr uint32_t kFieldBits = 1u << 21;
  bool codes(const uint8_t* key, uint32_t n, uint32_t out[kPrefix]) const;
  void setBits(uint64_t v);
  bool testBits(uint64_t v) const;

  const LexInstance* lex_;
  bool indexed_ = false;
  uint16_t masks_[256 * 256] = {};      // [first-symbol class][code of the second byte]
  uint64_t field_[kFieldBits / 64] = {};
};

// The filter of the build's word lexicon.
const LexPrefilter* rd_WordPrefilter();
