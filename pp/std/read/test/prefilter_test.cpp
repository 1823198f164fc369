// The filter in front of the word lexicon must never turn away a word the lexicon holds; what
// it turns away is only spared a search.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "lm/lex.h"
#include "prefilter.h"
#include "read.h"
#include "support.h"

extern const LexInstance FIXTURE_WORD;

namespace {

bool passes(const LexPrefilter& f, const std::string& key) {
  const uint32_t bit = 1u << (key.size() - 1);
  return f.held(reinterpret_cast<const uint8_t*>(key.data()), bit) == bit;
}

TEST(WordPrefilter, LetsEveryWordOfTheBuiltLexiconThrough) {
  std::ifstream in(STDPP_WORD_SOURCE);
  ASSERT_TRUE(in) << STDPP_WORD_SOURCE;
  const LexPrefilter* f = rd_WordPrefilter();
  std::string line;
  size_t words = 0, refused = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string key = stdpp_test::cp(line.substr(0, line.find('\t')));
    if (key.size() < 2 || key.size() > LexPrefilter::kMaxBytes) continue;
    ++words;
    if (!passes(*f, key) && ++refused <= 5) ADD_FAILURE() << "refused: " << line;
  }
  EXPECT_GT(words, 300000u);
  EXPECT_EQ(refused, 0u);
}

TEST(WordPrefilter, RefusesLengthsAndBeginningsTheLexiconLacks) {
  const LexPrefilter f(&FIXTURE_WORD);
  using stdpp_test::cp;
  // Held words of 2, 3 and 7 characters pass.
  for (const char* w : {"山水", "大火山", "一行人", "一二三四五六七"}) EXPECT_TRUE(passes(f, cp(w))) << w;
  // By the first character: 山 begins no word of three characters, 大 none of four, 地 none.
  // By the first two: 一 and 大 begin words of three, 一二 and 大人 do not.
  // By the whole key: 大火 begins a word of three, 大火水 is none.
  for (const char* w : {"山水山", "大火山水", "地上", "一二人", "大人山", "大火水"})
    EXPECT_FALSE(passes(f, cp(w))) << w;
  // A second byte the lexicon's keys never hold.
  EXPECT_FALSE(passes(f, cp("大").substr(0, 1) + "\x01" + cp("人")));
  // Keys longer than the filter looks at are left to the lexicon.
  EXPECT_TRUE(passes(f, std::string(LexPrefilter::kMaxBytes + 2, '\xB4')));
}

// The segmenter asks for all beginnings of a stretch of text in one call: the held ones are
// exactly those that would pass one by one.
TEST(WordPrefilter, AnswersForEveryBeginningAtOnce) {
  const LexPrefilter f(&FIXTURE_WORD);
  using stdpp_test::cp;
  const struct {
    const char* text;
    std::vector<size_t> held;   // characters of the beginnings that pass
  } cases[] = {
      {"大火山水", {3}},
      {"一二三四五六七八九", {7, 8, 9}},   // 9: longer than the filter looks at
      {"一行人生", {3}},
      {"地大", {}},
  };
  for (const auto& c : cases) {
    const std::string key = cp(c.text);
    const uint32_t all = (1u << key.size()) - 1;
    uint32_t want = 0;
    for (size_t n : c.held) want |= 1u << (2 * n - 1);
    EXPECT_EQ(f.held(reinterpret_cast<const uint8_t*>(key.data()), all & 0xAAAAAAAAu), want)
        << c.text;
  }
}

}  // namespace
