// The packed replacement dictionary: tokens of one to three characters and the text that
// replaces them, in a few hundred bytes of tables.
#pragma once

#include <cstdint>

namespace em {

struct DictTables {
  const uint8_t* code;         // 256 code entries; the class table starts 224 bytes in
  const uint8_t* header;       // H[d] = offset base, key base, range bytes running on
  uint32_t headerSize;
  const uint8_t* keyLength;    // bytes of a packed key, per key length 1..3
  const uint8_t* keys;         // 256 bytes, 8-bit addressed
  const uint16_t* offsets;     // 5-bit fields, most significant bit first
  uint32_t offsetWords;
  const uint8_t* strings;      // replacement symbols, each string ended by 5
  uint32_t stringsSize;
  const uint8_t* pairs;        // 256 pairs (first, second); first 0: a terminal byte
};

inline constexpr uint32_t kDictMaxResult = 28;
inline constexpr uint8_t kDictEnd = 5;

// 1 when the token was replaced in dest (length set to the result's), else 0 with the token
// copied unchanged (or, without room for it, dest untouched).
int dictReplaceWith(const DictTables& t, uint8_t* dest, uint32_t* length, uint32_t capacity,
                    const uint8_t* token, uint32_t tokenLength);

// The build's own dictionary (the smileys read aloud).
extern const DictTables kSmileyDict;
int dict_Replace(uint8_t* dest, uint32_t* length, uint32_t capacity, const uint8_t* token,
                 uint32_t tokenLength);

}  // namespace em
