// A base compiled at build time runs through the interpreter with its module table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rules_rulec_sample.h"

// Positions are 1-based and inclusive, hence q - 1 for the buffer index. Subtracting 32 turns 'a'
// (97) into 'A' (65).
uint8_t sample_Shout(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  for (int q = *start; q <= *end; ++q) wc->tiers[0][q - 1] = static_cast<uint8_t>(wc->tiers[0][q - 1] - 32);
  return 1;
}

// Uses the entry number as the number of the set to run. The end goes on as a pointer, so a change
// of length in that set reaches the caller.
uint8_t sample_RunSet(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry) {
  return rule_RunSet(wc, entry, *start, end);
}

TEST(RulecBuild, GeneratedBaseRunsWithItsEntries) {
  ASSERT_TRUE(rule_CheckBase(&rulec_sample));
  std::vector<std::vector<uint8_t>> tiers(6, std::vector<uint8_t>(kRuleTierBytes, ' '));
  rule_TierRecord tr{};
  for (int i = 0; i < 5; ++i) tr.tiers[i] = tiers[i].data();
  rule_WorkContext wc;
  rule_InitContext(&wc, &tr, tiers[5].data(), &rulec_sample, nullptr);
  std::memcpy(tiers[0].data(), "xa!e", 4);
  std::memset(tiers[5].data(), 0, kRuleTierBytes);
  ASSERT_TRUE(rule_UseMainBase(&wc));
  // Positions 1 to 4 cover "xa!e". The expected text has five characters, so the run must also
  // move end to 5.
  int16_t start = 1, end = 4;
  EXPECT_EQ(rule_RunMain(&wc, &start, &end), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tiers[0].data()), end), "ksA!e");
}
