#include "lm/lex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LexPackKey, CodesAreConcatenatedMostSignificantBitFirst) {
  const uint8_t codes[] = {0x01, 0x02, 0x1F};
  uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  // 00001 00010 11111 -> 0000 1000 1011 1110 (last bit padding)
  EXPECT_EQ(lex_PackKey(out, codes, 3, 5), 2u);
  EXPECT_EQ(out[0], 0x08);
  EXPECT_EQ(out[1], 0xBE);
  EXPECT_EQ(out[2], 0xAA);  // nothing beyond the key's width

  // 1111111 0000000 1010101 -> 11111110 00000010 10101000; whole bytes at 8 bits.
  const uint8_t seven[] = {0x7F, 0x00, 0x55};
  EXPECT_EQ(lex_PackKey(out, seven, 3, 7), 3u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0xFE, 0x02, 0xA8}));
  const uint8_t eight[] = {0xD0, 0x01};
  EXPECT_EQ(lex_PackKey(out, eight, 2, 8), 2u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{0xD0, 0x01}));
}

TEST(LexSearchKeys, LowerBoundWithinTheRangeOnly) {
  // Two-byte keys: 0x0102, 0x0104, 0x0300, 0x0400.
  const uint8_t keys[] = {1, 2, 1, 4, 3, 0, 4, 0};
  struct Case {
    uint32_t lo, hi;
    uint8_t key[2];
    int32_t want;
  } cases[] = {
      {0, 4, {1, 4}, 1},
      {0, 4, {4, 0}, 3},
      {0, 4, {1, 3}, -1},
      {1, 3, {1, 2}, -1},  // before the range
      {0, 2, {3, 0}, -1},  // the lower bound lies past the range, on a matching key
      {2, 2, {3, 0}, -1},  // empty range
      {0, 4, {9, 9}, -1},  // above every key
  };
  // The same keys behind a common prefix, as wide as keys of 8 bytes and of more.
  for (size_t prefix : {0, 6, 9}) {
    const size_t width = prefix + 2;
    std::vector<uint8_t> wide;
    for (size_t i = 0; i < 4; ++i) {
      wide.insert(wide.end(), prefix, 0xC5);
      wide.insert(wide.end(), keys + 2 * i, keys + 2 * i + 2);
    }
    for (const Case& c : cases) {
      std::vector<uint8_t> key(prefix, 0xC5);
      key.insert(key.end(), c.key, c.key + 2);
      EXPECT_EQ(lex_SearchKeys(wide.data(), c.lo, c.hi, width, key.data()), c.want)
          << width << " bytes, " << c.lo << "-" << c.hi;
    }
  }
}

TEST(LexEntryOffset, OffsetsWiderThanAWordSpanWords) {
  // Three 19-bit offsets packed into 16-bit words, with the two guard words.
  const uint32_t values[] = {0x7FFFF, 0x12345, 0x00001};
  std::vector<uint16_t> words(57 / 16 + 1 + 2, 0);
  unsigned pos = 0;
  for (uint32_t v : values)
    for (int b = 18; b >= 0; --b, ++pos)
      if ((v >> b) & 1) words[pos / 16] |= static_cast<uint16_t>(0x8000u >> (pos % 16));
  LexInstance lex{};
  lex.offsetBits = 19;
  lex.offsets = words.data();
  for (uint32_t e = 0; e < 3; ++e) EXPECT_EQ(lex_EntryOffset(&lex, e), values[e]) << e;

  const uint8_t bytes[] = {7, 200};
  lex.offsetBits = 8;
  lex.offsets = bytes;
  EXPECT_EQ(lex_EntryOffset(&lex, 1), 200u);
}

TEST(LexPadTiers, EveryTierReachesTheLargestEnd) {
  std::vector<uint8_t> data(5 * 16, 'x');
  int16_t ends[5] = {6, 3, 3, 3, 3};
  LexTiers t{{&data[0], &data[16], &data[32], &data[48], &data[64]}, ends, nullptr, nullptr, nullptr};
  EXPECT_EQ(lex_PadTiers(&t, 3), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&data[16]), 7), "xxx~~~x");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&data[0]), 7), "xxxxxxx");
  for (int16_t e : ends) EXPECT_EQ(e, 6);
}

}  // namespace
