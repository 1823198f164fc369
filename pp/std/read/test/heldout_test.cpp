// Reading quality on phrases the readers have not seen: the packaged data's phrases of five or
// more characters (made at build time, heldout.tsv), each read with the phrase itself taken out
// of the word lexicon, so that it has to be put together from shorter words and characters.
// Every polyphonic character of them must get the reading the data gives it, for at least 92%
// of them.
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "fixture.h"
#include "stdpp/markers.h"

namespace read_test {
namespace {

using stdpp_test::cp;

struct Use {
  size_t position;      // character of the phrase
  std::string reading;
};

const std::set<std::string>* heldOut = nullptr;

uint8_t withoutHeldOut(const uint8_t* key, uint8_t* out, uint16_t* len) {
  if (heldOut && heldOut->count(std::string(reinterpret_cast<const char*>(key), *len))) return 0;
  return rd_WordLex(key, out, len);
}

class HeldOut : public Reader {
 protected:
  void SetUp() override {
    useBuiltLexicons();
    ctx->seg->wordLex = withoutHeldOut;
  }
  void TearDown() override { heldOut = nullptr; }
};

TEST_F(HeldOut, PolyphonicCharactersOfUnseenPhrases) {
  std::ifstream in(STDPP_HELDOUT);
  ASSERT_TRUE(in) << STDPP_HELDOUT;
  std::map<std::string, std::vector<Use>> phrases;  // in the code page
  std::string line;
  while (std::getline(in, line)) {
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    ASSERT_NE(t2, std::string::npos) << line;
    phrases[cp(line.substr(0, t1))].push_back({std::stoul(line.substr(t1 + 1, t2 - t1 - 1)), line.substr(t2 + 1)});
  }
  std::set<std::string> keys;
  for (const auto& [phrase, uses] : phrases) keys.insert(phrase);
  heldOut = &keys;

  size_t total = 0, right = 0;
  std::map<std::string, size_t> missed;  // character -> wrong readings
  for (const auto& [phrase, uses] : phrases) {
    const auto r = readings(normalise(phrase, {{MK_TEXTTYPE, 0, TT_CHINESE}}));
    for (const Use& u : uses) {
      ++total;
      if (r.size() == phrase.size() / 2 && r[u.position].second == u.reading) ++right;
      else ++missed[phrase.substr(2 * u.position, 2)];
    }
  }
  ASSERT_GT(total, 500u) << "too few held-out uses for a figure";
  const double percent = 100.0 * double(right) / double(total);
  std::string worst;
  for (const auto& [c, n] : missed)
    if (n >= 3) worst += " " + c + "x" + std::to_string(n);
  std::cout << "held-out polyphonic characters read right: " << right << " of " << total << " ("
            << percent << "%); missed three times or more:" << worst << "\n";
  RecordProperty("held_out_percent", std::to_string(percent));
  EXPECT_GE(percent, 92.0);
}

}  // namespace
}  // namespace read_test
