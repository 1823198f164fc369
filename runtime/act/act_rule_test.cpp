// Module-table actions called by rules through the interpreter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lex_act8.h"
#include "lm/act_zh.h"
#include "rules_act_test_rules.h"

// Only slot 8 has a lexicon; the slots not listed are null as well, and a lookup through a null
// slot counts as not found.
extern const LexInstance* const act_zh_lexicons[25] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &lex_act8,
};

namespace {

struct Pass {
  // Five blank tiers and a sixth buffer, zeroed below, which the context gets as its separate work
  // area.
  std::vector<std::vector<uint8_t>> tiers =
      std::vector<std::vector<uint8_t>>(6, std::vector<uint8_t>(kRuleTierBytes, ' '));
  rule_TierRecord tr{};
  rule_WorkContext wc{};
  int16_t end = 0;

  explicit Pass(const std::string& text) {
    for (int i = 0; i < 5; ++i) tr.tiers[i] = tiers[i].data();
    std::memset(tiers[5].data(), 0, kRuleTierBytes);
    rule_InitContext(&wc, &tr, tiers[5].data(), &act_test_rules, nullptr);
    std::memcpy(tiers[0].data(), text.data(), text.size());
    end = static_cast<int16_t>(text.size());
    EXPECT_TRUE(rule_UseMainBase(&wc));
  }
  uint8_t run(uint16_t set) { return rule_RunSet(&wc, set, 1, &end); }
  // Reads up to the current end, so after a run it shows the text at its new length.
  std::string tier(int t) const { return std::string(reinterpret_cast<const char*>(tiers[t - 1].data()), end); }
};

// Both passes rewrite "aqa" to "ara"; what differs is the result that reaches the caller.
TEST(ActRules, FixedResultEntryHidesTheRewriteFromTheCallingRule) {
  Pass hidden("aqa");
  EXPECT_EQ(hidden.run(2), 0);
  EXPECT_EQ(hidden.tier(1), "ara");
  Pass plain("aqa");
  EXPECT_EQ(plain.run(3), 1);
  EXPECT_EQ(plain.tier(1), "ara");
}

TEST(ActRules, RepeatUntilFoundRewritesUntilTheLexiconFinds) {
  Pass p("abxx");
  EXPECT_EQ(p.run(4), 1);
  EXPECT_EQ(p.tier(1), "ZB");
  EXPECT_EQ(p.wc.found[8], 1);
}

// The flag stays 0 and the x-free text keeps its length; the result of the run is left unchecked.
TEST(ActRules, RepeatUntilFoundGivesUpWhenNothingIsRewritten) {
  Pass p("abyy");
  p.run(4);
  EXPECT_EQ(p.tier(1), "Nbyy");
  EXPECT_EQ(p.wc.found[8], 0);
}

TEST(ActRules, ExpandOptionalAndNumberHyphensInAPass) {
  Pass expand("ab(x)d");
  EXPECT_EQ(expand.run(5), 1);
  EXPECT_EQ(expand.tier(1), "abd or abxd");
  Pass hyphens("a-b-c");
  EXPECT_EQ(hyphens.run(6), 1);
  // The blanks are the tier's first filling, since the action writes just the digits.
  EXPECT_EQ(hyphens.tier(4), " 2 1 ");
}

}  // namespace
