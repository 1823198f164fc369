// The built lexicons of both code pages: every output they hold is made of syllables
// the phonetic module knows, and a few readings that the data must carry are there.
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <set>
#include <string>

#include "lex_big5_char.h"
#include "lex_big5_spell.h"
#include "lex_big5_word.h"
#include "lex_big5_zhuyin.h"
#include "lex_gb_char.h"
#include "lex_gb_spell.h"
#include "lex_gb_word.h"
#include "lex_gb_zhuyin.h"

namespace {

const std::set<std::string>& syllables() {
  // Read once and then shared. The syllable is what stands before the first tab, or the whole line
  // if there is none. A file that can't be opened gives an empty set, which the size check in the
  // first test catches.
  static const std::set<std::string> table = [] {
    std::set<std::string> s;
    std::ifstream in(PPSTD_SYLLABLE_TABLE);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') s.insert(line.substr(0, line.find('\t')));
    return s;
  }();
  return table;
}

// Empty when `out` is one or more known syllables, each with a tone digit 1-5.
std::string syllableFault(const std::string& out) {
  // Letters gather in cur until a tone digit closes the syllable: "hang2zhang3" checks "hang" and
  // then "zhang". A digit without letters before it fails as well, the empty string being no
  // syllable.
  if (out.empty()) return "empty output";
  std::string cur;
  for (char c : out) {
    if (c >= '1' && c <= '5') {
      if (!syllables().count(cur)) return "\"" + cur + "\" is no syllable";
      cur.clear();
    } else if (c >= 'a' && c <= 'z') {
      cur += c;
    } else {
      return std::string("byte ") + std::to_string(static_cast<unsigned char>(c)) + " in a reading";
    }
  }
  // Letters left over mean that the last syllable lacks its tone, as in "hang2zhang".
  return cur.empty() ? "" : "\"" + cur + "\" has no tone digit";
}

enum class Kind { Word, Char, Zhuyin, Spell };

// Empty when the output is what a lexicon of that kind may hold.
std::string outputFault(Kind kind, const std::string& out) {
  switch (kind) {
    case Kind::Zhuyin:
      // These outputs are a single syllable without a tone digit, so they are looked up whole.
      return syllables().count(out) ? "" : "\"" + out + "\" is no syllable";
    case Kind::Char:
      if (out == "\xAC") return "";
      if (out.size() >= 2 && out[0] == '#') {
        // "#44" gives 44, the comma. stoi stops at the first character that is no digit, so the
        // search beside it makes sure that nothing follows the number.
        const int n = std::stoi(out.substr(1));
        // The ASCII byte a symbol stands for: printable, never the tier filler "~".
        return n > 32 && n < 126 && out.find_first_not_of("0123456789", 1) == std::string::npos ? ""
                                                                                                : "bad " + out;
      }
      return syllableFault(out);
    case Kind::Spell:
      // The phrase has to contain the linking "de5" and must also pass as ordinary syllables.
      if (out.find("de5") == std::string::npos) return "no \"de5\" in " + out;
      return syllableFault(out);
    case Kind::Word:
      return syllableFault(out);
  }
  return "";
}

struct Instance {
  const LexInstance* lex;
  Kind kind;
  uint32_t atLeast;  // real data, not a toy
};

TEST(BuiltLexicons, EveryOutputIsMadeOfKnownSyllables) {
  // Without a filled table every output would be reported as a fault, so the test stops here
  // first.
  ASSERT_GT(syllables().size(), 400u);
  const Instance all[] = {
      {&lex_gb_word, Kind::Word, 300000},   {&lex_gb_char, Kind::Char, 20000},
      {&lex_gb_zhuyin, Kind::Zhuyin, 400},  {&lex_gb_spell, Kind::Spell, 5000},
      {&lex_big5_word, Kind::Word, 300000}, {&lex_big5_char, Kind::Char, 13000},
      {&lex_big5_zhuyin, Kind::Zhuyin, 400}, {&lex_big5_spell, Kind::Spell, 5000},
  };
  for (const Instance& in : all) {
    SCOPED_TRACE(in.lex->name);
    EXPECT_GE(in.lex->entries, in.atLeast);
    int faults = 0;
    // Five faults are enough to show that a lexicon is bad; stopping there keeps the log readable.
    for (uint32_t e = 0; e < in.lex->entries && faults < 5; ++e) {
      uint8_t buf[kLexExpansionSize];
      // The result is the number of bytes written. The string is built from that count, so buf
      // needs no closing zero.
      const int n = lex_Expand(in.lex, e, buf, sizeof buf);
      ASSERT_GE(n, 0) << "entry " << e;
      const std::string fault = outputFault(in.kind, std::string(reinterpret_cast<char*>(buf), n));
      if (!fault.empty()) {
        ADD_FAILURE() << "entry " << e << ": " << fault;
        ++faults;
      }
    }
  }
}

// Turns a literal into the bytes of a code page, which is how the lexicon keys are stored. Text
// that can't be converted gives an empty string, which the caller asserts against.
std::string encode(const std::string& utf8, const char* codepage) {
  iconv_t cd = iconv_open(codepage, "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t il = utf8.size(), ol = out.size();
  char* op = out.data();
  const size_t r = iconv(cd, &in, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "";
  // iconv counts ol down by what it writes, so the difference is the length of the result: 行 takes
  // three bytes in UTF-8 and leaves two here.
  out.resize(out.size() - ol);
  return out;
}

std::string lookup(const LexInstance* lex, const std::string& key) {
  uint8_t out[kLexExpansionSize];
  // len goes in as the length of the key and comes back as the length of the output.
  uint16_t len = static_cast<uint16_t>(key.size());
  // The brackets can't occur in a reading, so this text stands for a missing key without being
  // mistaken for one.
  if (!lex_LookupInto(lex, reinterpret_cast<const uint8_t*>(key.data()), out, &len)) return "(none)";
  return std::string(reinterpret_cast<char*>(out), len);
}

TEST(BuiltLexicons, ReadingsInBothScripts) {
  // One reading is expected from both scripts. A null big5 leaves that half out.
  struct Case {
    const char* gb;    // simplified, UTF-8
    const char* big5;  // traditional, UTF-8
    Kind kind;
    const char* reading;
  } cases[] = {
      {"行长", "行長", Kind::Word, "hang2zhang3"},
      {"银行", "銀行", Kind::Word, "yin2hang2"},
      {"行走", "行走", Kind::Word, "xing2zou3"},
      {"还要", "還要", Kind::Word, "hai2yao4"},
      {"还钱", "還錢", Kind::Word, "huan2qian2"},
      {"绿色", "綠色", Kind::Word, "lv4se4"},
      {"中华人民共和国", nullptr, Kind::Word, "zhong1hua2ren2min2gong4he2guo2"},
      {"长", "長", Kind::Char, "chang2"},
      {"了", "了", Kind::Char, "le5"},
      {"℃", "℃", Kind::Char, "she4shi4du4"},
      {"，", "，", Kind::Char, "#44"},
      {"ㄓㄨㄤ", "ㄓㄨㄤ", Kind::Zhuyin, "zhuang"},
      {"ㄐㄩ", "ㄐㄩ", Kind::Zhuyin, "ju"},
      {"ㄦ", "ㄦ", Kind::Zhuyin, "er"},
  };
  for (const Case& c : cases) {
    for (int big5 = 0; big5 < 2; ++big5) {
      const char* text = big5 ? c.big5 : c.gb;
      if (!text) continue;
      SCOPED_TRACE(std::string(text) + (big5 ? " (Big5)" : " (GB)"));
      const std::string key = encode(text, big5 ? "CP950" : "CP936");
      ASSERT_FALSE(key.empty());
      // Spell is not handled here and would fall through to the zhuyin lexicon; those keys have
      // their own test below.
      const LexInstance* lex =
          c.kind == Kind::Word ? (big5 ? &lex_big5_word : &lex_gb_word)
          : c.kind == Kind::Char ? (big5 ? &lex_big5_char : &lex_gb_char)
                                 : (big5 ? &lex_big5_zhuyin : &lex_gb_zhuyin);
      EXPECT_EQ(lookup(lex, key), c.reading);
    }
  }
}

TEST(BuiltLexicons, SpellKeysAreTheCharactersHexAndSyllable) {
  // 行 is d0d0 in GB and a6e6 in Big5; read xing2 it is spelled through a word holding it.
  for (const auto& [lex, key] : {std::pair{&lex_gb_spell, "d0d0xing2"}, std::pair{&lex_big5_spell, "a6e6xing2"},
                                 std::pair{&lex_gb_spell, "d0d0hang2"}}) {
    const std::string out = lookup(lex, key);
    SCOPED_TRACE(std::string(key) + " -> " + out);
    // Must stop the test: "(none)" is shorter than the tail cut off below, so the subtraction
    // would wrap and substr would throw.
    ASSERT_NE(out, "(none)");
    // The first four characters of the key are hex digits and the syllable starts at key + 4. For
    // "d0d0xing2" the last 5 + 3 = 8 characters of the output must be "de5xing2".
    EXPECT_EQ(out.substr(out.size() - std::string(key + 4).size() - 3), std::string("de5") + (key + 4));
    EXPECT_EQ(syllableFault(out), "");
  }
  EXPECT_EQ(lookup(&lex_gb_word, std::string(16, '\xB0')), "(none)");  // longer than any key
}

}  // namespace
