// The word segmenter over the test lexicons.
#include "fixture.h"

namespace read_test {
namespace {

using stdpp_test::cp;

struct WordCase {
  std::string segment;  // code-page bytes
  uint32_t offset;
  uint8_t kind;
  std::string output;
  uint32_t consumed;
};

class Segmenter : public Reader {};

TEST_F(Segmenter, NextWord) {
  const std::string digits = cp("１２３４５大");
  const WordCase cases[] = {
      {cp("一行人走"), 0, WK_WORD, "yi4xing2ren2", 6},        // the longest match
      {cp("行 走"), 0, WK_WORD, "xing2zou3", 5},              // a blank inside the word
      {cp("行\r\n走"), 0, WK_WORD, "xing2zou3", 6},           // CR with the byte after it
      {cp(" 大人"), 0, WK_WORD, "da4ren2", 5},                // blanks before it are consumed
      {digits, 0, WK_DIGITS, "12345", 10},
      {digits, 10, WK_WORD, "da4", 2},                       // the character after the run
      {cp("我"), 0, WK_NONE, "", 2},                         // neither lexicon knows it
      {cp("，"), 0, WK_SYMBOL, ",", 2},                      // "#44" is the byte 44
      {cp("℃"), 0, WK_SYMBOL, "she4shi4du4", 2},
      {cp("※"), 0, WK_NONE, "", 2},                          // no reading (0xAC)
      {cp("ㄅ"), 0, WK_WORD, "bo1", 2},                      // past the symbol rows
      {cp("  "), 0, WK_NONE, "", 2},
      {cp("大小人生"), 4, WK_WORD, "ren2sheng1", 4},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(stdpp_test::utf8(c.segment) + " at " + std::to_string(c.offset));
    uint32_t consumed = 0;
    uint8_t kind = 9;
    EXPECT_EQ(nextWord(c.segment, c.offset, &consumed, &kind), c.output);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(consumed, c.consumed);
  }
}

TEST_F(Segmenter, CandidateLimitOfTheBuild) {
  // Eight characters are 16 bytes: the Big5 build looks them up whole, the GB build at most 14.
  uint32_t consumed = 0;
  uint8_t kind = 0;
  const std::string out = nextWord(cp("一二三四五六七八"), 0, &consumed, &kind);
  EXPECT_EQ(kind, WK_WORD);
  if (STDPP_GB) {
    EXPECT_EQ(out, "yi1er4san1si4wu3liu4qi1");
    EXPECT_EQ(consumed, 14u);
  } else {
    EXPECT_EQ(out, "yi1er4san1si4wu3liu4qi1ba1");
    EXPECT_EQ(consumed, 16u);
  }
}

TEST_F(Segmenter, EdgesOfTheDigitAndSymbolRanges) {
  struct Edge {
    const char* bytes;
    uint8_t kind;
    const char* output;
  };
#if STDPP_GB
  const Edge edges[] = {
      {"\xA3\xAF", WK_SYMBOL, "/"},  {"\xA3\xB0", WK_DIGITS, "0"}, {"\xA3\xB9", WK_DIGITS, "9"},
      {"\xA3\xBA", WK_SYMBOL, ":"},  {"\xA1\xE6", WK_SYMBOL, "she4shi4du4"},  // first symbol row
      {"\xA3\xAC", WK_SYMBOL, ","},  {"\xA8\xC5", WK_WORD, "bo1"},            // last row, past it
  };
#else
  const Edge edges[] = {
      {"\xA2\xAE", WK_NONE, ""},     {"\xA2\xAF", WK_DIGITS, "0"}, {"\xA2\xB8", WK_DIGITS, "9"},
      {"\xA2\xB9", WK_SYMBOL, "yi1"}, {"\xA1\x41", WK_SYMBOL, ","},             // first symbol row
      {"\xA2\x4A", WK_SYMBOL, "she4shi4du4"}, {"\xA3\x74", WK_WORD, "bo1"},     // last row, past it
  };
#endif
  for (const Edge& e : edges) {
    SCOPED_TRACE(stdpp_test::showText(e.bytes));
    uint32_t consumed = 0;
    uint8_t kind = 9;
    EXPECT_EQ(nextWord(e.bytes, 0, &consumed, &kind), e.output);
    EXPECT_EQ(kind, e.kind);
    EXPECT_EQ(consumed, 2u);
  }
}

TEST_F(Segmenter, DictionaryAnswersAreFramed) {
  struct Case {
    std::string answer;
    bool accepted;
    std::string payload;
  } cases[] = {
      {answer('>', "abc"), true, "abc"},
      {answer('+', "x"), true, "x"},
      {answer('>', ""), true, ""},          // the frame alone: an empty payload
      {std::string("\x11/>ab", 5), false, ""},  // shorter than its frame
      {std::string("\x11/?abc/\x11/"), false, ""},
      {std::string("x/>abc/\x11/"), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(stdpp_test::showText(c.answer));
    dict[cp("天上")] = c.answer;
    char buf[64];
    uint8_t flag = 0;
    uint32_t n = 99;
    const std::string word = cp("天上");
    EXPECT_EQ(seg_DictLookup(ctx->seg, word.data(), 4, buf, sizeof buf, &flag, &n), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(std::string(buf, n), c.payload);
      EXPECT_EQ(flag, c.answer[2] == '+' ? WD_PLUS : WD_LEXICON);
    }
  }
  EXPECT_EQ(roomSeen, SEG_DICT_ROOM);
  // An answer as long as the caller's buffer is refused.
  dict[cp("天上")] = answer('>', std::string(58, 'a'));
  char buf[64];
  uint8_t flag = 0;
  EXPECT_FALSE(seg_DictLookup(ctx->seg, cp("天上").data(), 4, buf, sizeof buf, &flag, nullptr));
  dict[cp("天上")] = answer('>', std::string(57, 'a'));
  EXPECT_TRUE(seg_DictLookup(ctx->seg, cp("天上").data(), 4, buf, sizeof buf, &flag, nullptr));
}

}  // namespace
}  // namespace read_test
