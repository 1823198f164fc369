// The packed replacement dictionary: what the compiler refuses, compiler and lookup agreeing
// on every entry, and the lookup's guards.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "build.h"
#include "dictgen_core.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Runs one lookup and returns what it left in dest, which on a miss is the token itself. The array
// is larger than the default capacity.
std::string replace(const em::DictTables& t, const std::string& token, uint32_t capacity = 40,
                    int* hit = nullptr) {
  uint8_t dest[64];
  std::memset(dest, '#', sizeof dest);
  uint32_t len = 0;
  int r = em::dictReplaceWith(t, dest, &len, capacity, reinterpret_cast<const uint8_t*>(token.data()),
                              uint32_t(token.size()));
  if (hit) *hit = r;
  return std::string(reinterpret_cast<char*>(dest), len);
}

TEST(Dict, CompilerAndLookupAgreeOnEveryEntryAndNothingElse) {
  // The entries share first bytes, endings and results, and "8" is also the start of "8-)". The 28
  // byte result is the longest the compiler takes.
  const Entries entries = {
      {":)", "smile"}, {":-)", "smile"}, {":(", "sad_face"}, {":-(", "sad"}, {"=)", "grin"},
      {"x", "one\x7F" "e"}, {"8-)", "glasses"}, {";-D", std::string(28, 'w')}, {"8", "eight"},
      {"=--", "dashes"}, {"(", "ab"},
  };
  em::DictData d;
  std::string error;
  ASSERT_TRUE(em::buildDict(entries, &d, &error)) << error;
  const em::DictTables t = d.tables();
  for (const auto& [token, result] : entries) {
    std::string expect = result;
    // The lookup gives '_' back as a blank and 0x7F as 0x1B, so "sad_face" is expected as "sad
    // face". A result shorter than its token is expected to be filled up with '~'.
    for (char& c : expect) c = c == '_' ? ' ' : c == 0x7F ? '\x1B' : c;
    while (expect.size() < token.size()) expect += '~';
    int hit = 0;
    EXPECT_EQ(replace(t, token, 40, &hit), expect) << token;
    EXPECT_EQ(hit, 1) << token;
  }
  // Mostly beginnings, extensions and mixtures of stored tokens: "8)" joins the start of one entry
  // to the ending of others and must still miss.
  for (std::string miss : {":", ":-", "::)", ":)-", "8)", "=-)", "y", ":-)x", ") ", ":\x01"}) {
    int hit = 1;
    EXPECT_EQ(replace(t, miss, 40, &hit), miss) << miss;
    EXPECT_EQ(hit, 0) << miss;
  }
}

TEST(Dict, CompilerRefusesWhatTheFormatCannotHold) {
  struct Case {
    Entries entries;
    // Part of the expected message, which shows that the intended limit caused the refusal and not
    // another one.
    const char* why;
  };
  std::vector<Case> cases = {
      {{{"abcd", "x"}}, "1 to 3"},
      {{{"a b", "x"}}, "blank"},
      {{{"a", "x"}, {"a", "y"}}, "twice"},
      {{{"a", std::string(29, 'x')}}, "28 bytes"},
      {{{"a", "x\x05"}}, "bytes 0 and 5"},
      {{{":a", "x"}, {":b", "x"}, {":c", "x"}, {":d", "x"}, {":e", "x"}}, "4 distinct"},
  };
  Entries many;
  // 22 different first bytes, one more than allowed.
  for (int c = 0x21; c < 0x21 + 22; ++c) many.push_back({std::string(1, char(c)), "x"});
  cases.push_back({many, "21 distinct"});
  Entries crowded;
  // 20 first bytes with 7 endings make 140 tokens, over 127, while the first bytes stay within
  // their own limit of 21.
  for (int c = 0; c < 20; ++c)
    for (const char* rest : {"a", "b", "ab", "ba", "aa", "bb", "c"})
      crowded.push_back({std::string(1, char('A' + c)) + rest, "x"});
  cases.push_back({crowded, "127 tokens"});
  // Seventeen different replacements: sixteen strings with their ends pass 31 bytes.
  Entries wide;
  // Each one-letter string takes 2 bytes with its end, so sixteen of them already fill 32.
  for (int c = 0; c < 17; ++c) wide.push_back({std::string(1, char('A' + c)), std::string(1, char('a' + c))});
  cases.push_back({wide, "32 bytes"});
  for (const Case& c : cases) {
    em::DictData d;
    std::string error;
    EXPECT_FALSE(em::buildDict(c.entries, &d, &error)) << c.why;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST(Dict, LookupKeepsWithinItsCapacity) {
  em::DictData d;
  std::string error;
  ASSERT_TRUE(em::buildDict({{":)", "happy"}}, &d, &error)) << error;
  const em::DictTables t = d.tables();
  uint8_t dest[40];
  std::memset(dest, '#', sizeof dest);
  uint32_t len = 0;
  // The lookup wants room for 28 bytes, the longest possible replacement, even though "happy"
  // needs only 5. With 27 it reports a miss and the token's length.
  EXPECT_EQ(em::dictReplaceWith(t, dest, &len, 27, reinterpret_cast<const uint8_t*>(":)"), 2), 0);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(dest[0], '#');   // not touched
  // A token longer than the room is neither copied nor looked up.
  std::string big(40, 'x');
  EXPECT_EQ(em::dictReplaceWith(t, dest, &len, 28, reinterpret_cast<const uint8_t*>(big.data()), 40), 0);
  EXPECT_EQ(dest[0], '#');
  EXPECT_EQ(replace(t, ":)", 28), "happy");
}

TEST(Dict, TheBuildsSmileysAreReadInItsOwnCodePage) {
  // 微笑 and 难过 / 難過 in the build's code page.
  const std::string smile = em::kBig5 ? "\xB7\x4C\xAF\xBA" : "\xCE\xA2\xD0\xA6";
  const std::string sad = em::kBig5 ? "\xC3\xF8\xB9\x4C" : "\xC4\xD1\xB9\xFD";
  uint8_t dest[40];
  uint32_t len = 0;
  for (const char* t : {":)", ":-)", "=)"}) {
    ASSERT_EQ(em::dict_Replace(dest, &len, sizeof dest, reinterpret_cast<const uint8_t*>(t), uint32_t(strlen(t))), 1) << t;
    // Just the two characters are compared, leaving open what follows them.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dest), len).substr(0, 4), smile) << t;
  }
  ASSERT_EQ(em::dict_Replace(dest, &len, sizeof dest, reinterpret_cast<const uint8_t*>(":-("), 3), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dest), len), sad);
  EXPECT_EQ(em::dict_Replace(dest, &len, sizeof dest, reinterpret_cast<const uint8_t*>(":-P"), 3), 0);
}

}  // namespace
