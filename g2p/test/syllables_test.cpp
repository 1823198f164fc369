// Every syllable of the table, in every tone, transcribes into one syllable of phones.
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "phone_syntax.h"

namespace {

TEST_F(G2pTest, EverySyllableOfTheTableInEveryTone) {
  std::ifstream in(G2P_SYLLABLE_TABLE);
  ASSERT_TRUE(in) << G2P_SYLLABLE_TABLE;
  std::string line;
  int syllables = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string syl = line.substr(0, line.find('\t'));
    for (char tone = '1'; tone <= '5'; ++tone) {
      std::string out = transcribe("\x10" + syl + tone + "\x11");
      SCOPED_TRACE(syl + tone + " -> " + host::escapeBytes(out));
      ASSERT_EQ(phoneStringFault(out), "");
      std::string body = out.substr(5, out.size() - 6);  // between "\TS\#" and the last "#"
      EXPECT_FALSE(body.empty());
      EXPECT_EQ(body.find_first_of("#%-~"), std::string::npos);
      EXPECT_EQ(body.back(), tone);
    }
    ++syllables;
  }
  EXPECT_GT(syllables, 400);
}

}  // namespace
