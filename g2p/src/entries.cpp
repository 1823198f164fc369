// Module-table entries of the two rule bases: rule sets, tier copies and the lexicons.
#include <cstring>

#include "lex_letters.h"
#include "lex_syllables.h"
#include "lm/lex.h"
#include "lm/rule.h"

namespace {

// Found flags of the lexicons are their numbers among the module's 25 lexicon instances.
enum : uint8_t { kFlagSyllables = 2, kFlagLetters = 5 };

void copyTier(rule_WorkContext* wc, int from, int to, int16_t start, int16_t end) {
  uint8_t* a = wc->tiers[from - 1];
  uint8_t* b = wc->tiers[to - 1];
  if (!a || !b || start < 1 || end < start) return;
  std::memcpy(b + start - 1, a + start - 1, static_cast<size_t>(end - start + 1));
}

uint8_t lookup(rule_WorkContext* wc, const LexInstance* lex, uint8_t flag, int16_t* start,
               int16_t* end) {
  rule_TierRecord* tr = wc->tier_record;
  LexTiers t{};
  for (int i = 0; i < 5; ++i) t.tier[i] = tr->tiers[i];
  t.ends = tr->ends;
  t.keyBuffer = tr->key;
  t.expansion = tr->expansion;
  t.found = &tr->found;
  uint8_t found = lex_Lookup(lex, &t, start, end, tr->limit);
  wc->found[flag] = found;
  return found;
}

}  // namespace

uint8_t g2p_RunSet(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry) {
  return rule_RunSet(wc, entry, *start, end);
}

uint8_t g2p_CopyTier1To2(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  copyTier(wc, 1, 2, *start, *end);
  return 1;
}

uint8_t g2p_CopyTier1To3(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  copyTier(wc, 1, 3, *start, *end);
  return 1;
}

uint8_t g2p_CopyTier3To1(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  copyTier(wc, 3, 1, *start, *end);
  return 1;
}

uint8_t g2p_LexSyllables(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  return lookup(wc, &lex_syllables, kFlagSyllables, start, end);
}

uint8_t g2p_LexLetters(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  return lookup(wc, &lex_letters, kFlagLetters, start, end);
}
