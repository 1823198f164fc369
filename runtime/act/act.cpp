/*
 * Actions that rules call by table entry: they run further rule sets, look up lexicons, or copy,
 * blank and rewrite parts of the tiers. They work in place on the tiers of the work context, over
 * a span from start to end that includes both ends, and some move the end. The returned byte is
 * the result the calling rule sees. Lexicon lookups also leave their result in a found flag, and
 * the repeating action at the bottom reads two of these flags to decide when to stop.
 */
#include <cstring>

#include "lm/act.h"

namespace {

// Positions count from 1: position p of a tier is byte p - 1.
void copyTier(rule_WorkContext* wc, int from, int to, int16_t start, int16_t end) {
  // The end is clamped before the span is tested, so a start past the tier also leaves an empty
  // span and nothing is copied.
  if (end > kRuleTierBytes) end = kRuleTierBytes;
  if (start < 1 || end < start) return;
  std::memmove(wc->tiers[to - 1] + start - 1, wc->tiers[from - 1] + start - 1,
               static_cast<size_t>(end - start + 1));
}

void blankTier(rule_WorkContext* wc, int tier, int16_t start, int16_t end) {
  if (end > kRuleTierBytes) end = kRuleTierBytes;
  if (start < 1 || end < start) return;
  std::memset(wc->tiers[tier - 1] + start - 1, ' ', static_cast<size_t>(end - start + 1));
}

uint8_t runSet(rule_WorkContext* wc, uint16_t set, int16_t start, int16_t* end) {
  return rule_RunSet(wc, set, start, end);
}

}  // namespace

uint8_t act_RunRuleSet(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry) {
  return runSet(wc, entry, *start, end);
}

uint8_t act_RunRuleSetTrue(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry) {
  // The result is dropped, but what the set did to the tiers and to the end stays.
  runSet(wc, entry, *start, end);
  return 1;
}

uint8_t act_RunRuleSetFalse(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry) {
  runSet(wc, entry, *start, end);
  return 0;
}

uint8_t act_RunMain(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  // Unlike the rule set runs, this one hands over start by address, so the main run can move both
  // ends.
  rule_RunMain(wc, start, end);
  return 1;
}

namespace {

// The view holds pointers into the context and the tier record, not copies, so what a lexicon
// writes through it lands in the tiers directly.
LexTiers lexTiers(rule_WorkContext* wc, rule_TierRecord* tr) {
  return {{wc->tiers[0], wc->tiers[1], wc->tiers[2], wc->tiers[3], wc->tiers[4]},
          tr->ends, tr->key, tr->expansion, &tr->found};
}

// A lookup step on the lexicon's view of the tiers; its result goes to found flag `flag`.
template <typename Step>
uint8_t lookUp(rule_WorkContext* wc, const LexInstance* lex, uint8_t flag, Step step) {
  rule_TierRecord* tr = wc->tier_record;
  uint8_t found = 0;
  // A missing tier record or lexicon counts as not found. The flag is still written then, which
  // clears a hit left from an earlier lookup.
  if (tr != nullptr && lex != nullptr) {
    const LexTiers tiers = lexTiers(wc, tr);
    found = step(&tiers);
  }
  // A flag number out of range stores nothing, but the caller still gets the result.
  if (flag < kRuleMaxFoundFlags) wc->found[flag] = found;
  return found;
}

}  // namespace

uint8_t act_RunLexicon(rule_WorkContext* wc, const LexInstance* lex, uint8_t flag, int16_t* start,
                       int16_t* end) {
  return lookUp(wc, lex, flag,
                [&](const LexTiers* tiers) { return lex_Lookup(lex, tiers, start, end, wc->tier_limit); });
}

// Start goes in by value here, so measuring can move the end but not the start.
uint8_t act_MeasureLexicon(rule_WorkContext* wc, const LexInstance* lex, uint8_t flag, int16_t* start,
                           int16_t* end) {
  return lookUp(wc, lex, flag,
                [&](const LexTiers* tiers) { return lex_Measure(lex, tiers, *start, end, wc->tier_limit); });
}

// Stores no found flag, and returns 1 whenever there is a record and a lexicon.
uint8_t act_WriteLexicon(rule_WorkContext* wc, const LexInstance* lex, int16_t* start) {
  rule_TierRecord* tr = wc->tier_record;
  if (tr == nullptr || lex == nullptr) return 0;
  const LexTiers tiers = lexTiers(wc, tr);
  lex_WriteMeasured(lex, &tiers, *start);
  return 1;
}

uint8_t act_CopyTier1To2(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  copyTier(wc, 1, 2, *start, *end);
  return 1;
}

uint8_t act_CopyTier1To3(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  copyTier(wc, 1, 3, *start, *end);
  return 1;
}

uint8_t act_CopyTier3To1(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  copyTier(wc, 3, 1, *start, *end);
  return 1;
}

uint8_t act_CopyTier2To1(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  copyTier(wc, 2, 1, *start, *end);
  return 1;
}

uint8_t act_CopyTier4To1(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  copyTier(wc, 4, 1, *start, *end);
  return 1;
}

uint8_t act_CopyTier1To234(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  for (int t = 2; t <= 4; ++t) copyTier(wc, 1, t, *start, *end);
  return 1;
}

uint8_t act_BlankTier3(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  blankTier(wc, 3, *start, *end);
  return 1;
}

uint8_t act_BlankTier4(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  blankTier(wc, 4, *start, *end);
  return 1;
}

uint8_t act_NumberHyphens(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  uint8_t* t1 = wc->tiers[0];
  uint8_t* t4 = wc->tiers[3];
  int k = 0;
  // Goes from right to left, so the last hyphen gets 1: "a-b-c" puts 1 at position 4 and 2 at
  // position 2. It stops after nine because a position holds one digit; hyphens further left keep
  // what tier 4 had.
  for (int p = *end > kRuleTierBytes ? kRuleTierBytes : *end; p >= *start && p >= 1 && k < 9; --p)
    if (t1[p - 1] == '-') t4[p - 1] = static_cast<uint8_t>('0' + ++k);
  return 1;
}

// Rewrites A(B)C as "AC or ABC". For "ab(x)d" the lengths are a = 2, b = 1 and c = 1, so len is 2
// + 1 + 4 + 2 + 1 + 1 = 11, the length of "abd or abxd".
uint8_t act_ExpandOptional(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  const int s = *start, e = *end;
  if (s < 1 || e < s) return 1;
  const uint8_t* t1 = wc->tiers[0] + s - 1;
  const int n = e - s + 1;
  // Keeps the span within the local buffer src.
  if (n > kRuleTierBytes) return 1;
  const uint8_t* open = static_cast<const uint8_t*>(std::memchr(t1, '(', static_cast<size_t>(n)));
  if (open == nullptr) return 1;
  const int a = static_cast<int>(open - t1);
  const uint8_t* close = static_cast<const uint8_t*>(
      std::memchr(open + 1, ')', static_cast<size_t>(n - a - 1)));
  // Without a closing bracket B runs to the end of the span and C is empty: "ab(x" becomes "ab or
  // abx".
  const int b = close ? static_cast<int>(close - open - 1) : n - a - 1;
  const int c0 = close ? a + b + 2 : n;  // C starts here
  const int c = n - c0;
  static const char kOr[] = " or ";
  const int len = a + c + 4 + a + b + c;
  // Tested before anything is written, so on overflow the tiers keep their text and only the end
  // changes.
  if (s + len - 1 > wc->tier_limit) {
    *end = wc->tier_limit;  // does not fit below the lowered limit: an overflow
    return 1;
  }
  uint8_t* t2 = wc->tiers[1] + s - 1;
  uint8_t* w = t2;
  uint8_t src[kRuleTierBytes];
  std::memcpy(src, t1, static_cast<size_t>(n));
  auto put = [&w](const uint8_t* from, int count) {
    std::memcpy(w, from, static_cast<size_t>(count));
    w += count;
  };
  put(src, a);
  put(src + c0, c);
  put(reinterpret_cast<const uint8_t*>(kOr), 4);
  put(src, a);
  put(src + a + 1, b);
  put(src + c0, c);
  // The text is built in tier 2 and copied back, so both tiers hold the result.
  std::memcpy(wc->tiers[0] + s - 1, t2, static_cast<size_t>(len));
  // The result is longer than the span in every case, so no old text is left inside it. The
  // positions gained are filled with '~' in tiers 3 to 5.
  const int newEnd = s + len - 1;
  for (int t = 2; t < 5; ++t)
    for (int p = e + 1; p <= newEnd; ++p) wc->tiers[t][p - 1] = '~';
  *end = static_cast<int16_t>(newEnd);
  return 1;
}

// Set 50 has to raise flag 8 or 12 to report a find, and set 49 rewrites the text between two
// tries. Set 51 closes a success and set 52 a failure.
uint8_t act_RepeatUntilFound(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  auto found = [wc]() { return wc->found[8] != 0 || wc->found[12] != 0; };
  // A flag left from an earlier lookup would end the search before it began.
  wc->found[8] = wc->found[12] = 0;
  runSet(wc, 50, *start, end);
  for (int round = 0; !found() && !rule_Halted(wc) && round < kActRepeatRounds; ++round) {
    // If set 49 did not apply, the text is unchanged and another try could find nothing new.
    if (!runSet(wc, 49, *start, end)) break;
    runSet(wc, 50, *start, end);
  }
  // After a halt neither closing set is run.
  if (rule_Halted(wc)) return 0;
  if (found()) {
    runSet(wc, 51, *start, end);
    return 1;
  }
  runSet(wc, 52, *start, end);
  return 0;
}
