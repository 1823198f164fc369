// What a compiled lexicon may hold, read once from the lexicon's own tables, so that the
// longest match skips most of its misses without a search. The match asks the word lexicon
// for up to seven candidates per word and nearly all of them miss.
// Two stages, neither of which ever turns a key away that the lexicon holds:
// - per first and second byte, the key lengths that occur (exact);
// - for keys of 3 bytes or more, a bit field over the whole key (it may let a missing key
//   through, which the lexicon then refuses). The whole key, not a beginning: most misses share
//   their first characters with a held word.
#pragma once

#include <cstdint>

#include "lm/lex.h"

class LexPrefilter {
 public:
  // Keys of 2 to kMaxBytes bytes are filtered; longer ones always pass.
  static constexpr uint32_t kMaxBytes = 16;

  explicit LexPrefilter(const LexInstance* lex);
  // Of the key's beginnings asked for in wanted (bit n - 1: the first n bytes), those the
  // lexicon may hold. Reads no byte past the longest one asked for. Without an index (a folding
  // lexicon, one-symbol keys) all of wanted.
  uint32_t held(const uint8_t* key, uint32_t wanted) const;

 private:
  static constexpr uint32_t kFieldBits = 1u << 22;
  void setBits(uint64_t v);
  bool testBits(uint64_t v) const;

  const LexInstance* lex_;
  bool indexed_ = false;
  uint16_t masks_[256 * 256] = {};      // [first-symbol class][code of the second byte]
  uint64_t field_[kFieldBits / 64] = {};
};

// The filter of the build's word lexicon.
const LexPrefilter* rd_WordPrefilter();
