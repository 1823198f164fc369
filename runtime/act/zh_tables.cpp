/*
 * Builds both entry tables as compile-time constants in which the array index is the entry number.
 * Each lexicon number k leads to three functions, the whole lookup, its measuring half and its
 * writing half. All three read act_zh_lexicons[k] when called, so the tables hold no lexicon
 * pointer themselves. The accessors return pointers to static storage, which a caller must not
 * free.
 */
#include <array>
#include <utility>

#include "lm/act_zh.h"

namespace {

// Position k must hold the function of lexicon k, because makeMain pairs this array with
// kActZhLexiconEntry and with both halves by the same k.
constexpr rule_EntryFn kLexiconFns[25] = {
    act_ZhLexicon0, act_ZhLexicon1, act_ZhLexicon2, act_ZhLexicon3, act_ZhLexicon4,
    act_ZhLexicon5, act_ZhLexicon6, act_ZhLexicon7, act_ZhLexicon8, act_ZhLexicon9,
    act_ZhLexicon10, act_ZhLexicon11, act_ZhLexicon12, act_ZhLexicon13, act_ZhLexicon14,
    act_ZhLexicon15, act_ZhLexicon16, act_ZhLexicon17, act_ZhLexicon18, act_ZhLexicon19,
    act_ZhLexicon20, act_ZhLexicon21, act_ZhLexicon22, act_ZhLexicon23, act_ZhLexicon24,
};

// The lookup in two halves, so that the interpreter sets nothing of the tail aside.
template <int K>
uint8_t measureLexicon(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  // K is both the lexicon's index and its found flag. It has to be a template argument because the
  // entry signature passes no lexicon number.
  return act_MeasureLexicon(wc, act_zh_lexicons[K], K, start, end);
}
template <int K>
uint8_t writeLexicon(rule_WorkContext* wc, int16_t* start, int16_t*, uint16_t) {
  return act_WriteLexicon(wc, act_zh_lexicons[K], start);
}
template <int... K>
constexpr std::array<rule_EntryFn, 25> measureFns(std::integer_sequence<int, K...>) {
  return {measureLexicon<K>...};
}
template <int... K>
constexpr std::array<rule_EntryFn, 25> writeFns(std::integer_sequence<int, K...>) {
  return {writeLexicon<K>...};
}
// The sequence expands to 0 to 24 in order, so element k is measureLexicon<k>.
constexpr std::array<rule_EntryFn, 25> kMeasureFns = measureFns(std::make_integer_sequence<int, 25>{});
constexpr std::array<rule_EntryFn, 25> kWriteFns = writeFns(std::make_integer_sequence<int, 25>{});

constexpr std::array<rule_Entry, kActZhMainEntries> makeMain() {
  std::array<rule_Entry, kActZhMainEntries> t{};
  // The order matters: this fills the whole range first and the later lines overwrite single
  // slots. Entry 51, for example, is set here and then becomes act_RunRuleSetTrue. Slots 0 to 2
  // and 159 keep their defaults.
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
  // A lookup writes its expansion from the start and pads up to the old end: no further.
  for (int k = 0; k < 25; ++k)
    t[kActZhLexiconEntry[k]] = {kLexiconFns[k], kActLexiconReach, kMeasureFns[k], kWriteFns[k]};
  return t;
}

// Numbers do not carry over between the two tables: entry 3 copies tier 3 to 1 here, but tier 1 to
// 2 in the main table.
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

// The argument must be a literal number, since ## pastes it into the function name.
#define ACT_ZH_LEXICON(k)                                                                    \
  uint8_t act_ZhLexicon##k(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) { \
    return act_RunLexicon(wc, act_zh_lexicons[k], k, start, end);                          \
  }
ACT_ZH_LEXICON(0) ACT_ZH_LEXICON(1) ACT_ZH_LEXICON(2) ACT_ZH_LEXICON(3) ACT_ZH_LEXICON(4)
ACT_ZH_LEXICON(5) ACT_ZH_LEXICON(6) ACT_ZH_LEXICON(7) ACT_ZH_LEXICON(8) ACT_ZH_LEXICON(9)
ACT_ZH_LEXICON(10) ACT_ZH_LEXICON(11) ACT_ZH_LEXICON(12) ACT_ZH_LEXICON(13) ACT_ZH_LEXICON(14)
ACT_ZH_LEXICON(15) ACT_ZH_LEXICON(16) ACT_ZH_LEXICON(17) ACT_ZH_LEXICON(18) ACT_ZH_LEXICON(19)
ACT_ZH_LEXICON(20) ACT_ZH_LEXICON(21) ACT_ZH_LEXICON(22) ACT_ZH_LEXICON(23) ACT_ZH_LEXICON(24)
#undef ACT_ZH_LEXICON

const rule_Entry* act_ZhMainTable() { return kMain.data(); }
const rule_Entry* act_ZhSecondTable() { return kSecond.data(); }
