// The filter in front of the word lexicon must never turn away a word the lexicon holds; what
// it turns away is only spared a search.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lm/lex.h"
#include "prefilter.h"
#include "read.h"
#include "support.h"

extern const LexInstance FIXTURE_WORD;

namespace {

bool passes(const LexPrefilter& f, const std::string& key) {
  const auto* k = reinterpret_cast<const uint8_t*>(key.data());
  return f.mayHold(k, uint32_t(key.size()), f.lengthsFor(k));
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
  for (const char* w : {"山水山", "大火山水", "地上", "一二人", "大人山"}) EXPECT_FALSE(passes(f, cp(w))) << w;
  // A second byte the lexicon's keys never hold.
  EXPECT_FALSE(passes(f, cp("大").substr(0, 1) + "\x01" + cp("人")));
  // Keys longer than the filter looks at are left to the lexicon.
  EXPECT_TRUE(passes(f, std::string(LexPrefilter::kMaxBytes + 2, '\xB4')));
}

}  // namespace
