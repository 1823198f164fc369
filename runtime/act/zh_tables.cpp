#include <array>
#include <utility>

#include "lm/act_zh.h"

namespace {

template <int K>
uint8_t lexiconEntry(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  return act_RunLexicon(wc, act_zh_lexicons[K], K, start, end);
}

template <int... K>
constexpr std::array<rule_EntryFn, sizeof...(K)> lexiconFns(std::integer_sequence<int, K...>) {
  return {lexiconEntry<K>...};
}

constexpr std::array<rule_EntryFn, 25> kLexiconFns = lexiconFns(std::make_integer_sequence<int, 25>());

constexpr std::array<rule_Entry, kActZhMainEntries> makeMain() {
  std::array<rule_Entry, kActZhMainEntries> t{};
  for (int n = 5; n <= 158; ++n) t[n].fn = act_RunRuleSet;
  for (int n : {51, 52, 66}) t[n].fn = act_RunRuleSetTrue;
  for (int n : {56, 67, 68, 69}) t[n].fn = act_RunRuleSetFalse;
  t[3].fn = act_CopyTier1To2;
  t[4].fn = act_CopyTier1To3;
  t[30].fn = act_CopyTier3To1;
  t[44].fn = act_CopyTier2To1;
  t[45].fn = act_CopyTier4To1;
  t[62].fn = act_CopyTier1To234;
  t[63].fn = act_ExpandOptional;
  t[64].fn = act_BlankTier3;
  t[65].fn = act_BlankTier4;
  t[79].fn = act_NumberHyphens;
  t[80].fn = act_RepeatUntilFound;
  for (int k = 0; k < 25; ++k) t[kActZhLexiconEntry[k]].fn = kLexiconFns[k];
  return t;
}

constexpr std::array<rule_Entry, kActZhSecondEntries> makeSecond() {
  std::array<rule_Entry, kActZhSecondEntries> t{};
  t[3].fn = act_CopyTier3To1;
  t[4].fn = act_CopyTier1To3;
  for (int n = 5; n <= 8; ++n) t[n].fn = act_RunRuleSet;
  return t;
}

constexpr std::array<rule_Entry, kActZhMainEntries> kMain = makeMain();
constexpr std::array<rule_Entry, kActZhSecondEntries> kSecond = makeSecond();

}  // namespace

const rule_Entry* act_ZhMainTable() { return kMain.data(); }
const rule_Entry* act_ZhSecondTable() { return kSecond.data(); }
