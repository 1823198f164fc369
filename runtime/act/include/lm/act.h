// Module-table actions: the operations a rule's change calls with 0xFE n. All
// have the rule_EntryFn signature (work context, &start, &end, own entry number),
// work over tier positions *start..*end and return the calling rule's applied flag.
#pragma once

#include <cstdint>

#include "lm/lex.h"
#include "lm/rule.h"

// Runs rule set `entry` of the current base; 1 when any rule applied.
uint8_t act_RunRuleSet(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
// Run rule set `entry`, then answer 1 (or 0) whatever the set did.
uint8_t act_RunRuleSetTrue(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_RunRuleSetFalse(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
// Runs the base's main program; answers 1.
uint8_t act_RunMain(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);

// Runs a compiled lexicon on the tier record over *start..*end, stores the result
// in found flag `flag` of the context and returns it.
uint8_t act_RunLexicon(rule_WorkContext* wc, const LexInstance* lex, uint8_t flag, int16_t* start,
                       int16_t* end);
// The two halves of act_RunLexicon (rule_Entry::measure and write): the lookup and its
// found flag, then the write of what it found.
uint8_t act_MeasureLexicon(rule_WorkContext* wc, const LexInstance* lex, uint8_t flag, int16_t* start,
                           int16_t* end);
uint8_t act_WriteLexicon(rule_WorkContext* wc, const LexInstance* lex, int16_t* start);
// How far a lexicon entry writes from its start (its rule_Entry reach).
constexpr int16_t kActLexiconReach = kLexExpansionSize;
static_assert(kActLexiconReach <= kRuleMaxReach);
// The entry of one lexicon: act_Lexicon<&lex_name, flag>.
template <const LexInstance* Lex, uint8_t Flag>
uint8_t act_Lexicon(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  return act_RunLexicon(wc, Lex, Flag, start, end);
}

// act_CopyTier family: copies (or blanks) positions start..end; answer 1.
uint8_t act_CopyTier1To2(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_CopyTier1To3(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_CopyTier3To1(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_CopyTier2To1(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_CopyTier4To1(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_CopyTier1To234(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_BlankTier3(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_BlankTier4(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);

// Walking tier 1 from end to start, the k-th "-" gets the digit k ("1".."9") at
// the same position of tier 4; from the tenth on nothing is written. Answers 1.
uint8_t act_NumberHyphens(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
// Tier 1 A(B)C becomes "A C or A B C" (without the blanks), built in tier 2 and
// copied back; *end moves to the new end and the grown positions of tiers 3 to 5
// get "~". A text without "(" is left alone; a result that would pass the tier
// limit writes nothing and reports *end at the limit (an overflow). Answers 1.
uint8_t act_ExpandOptional(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
// Clears found flags 8 and 12, runs set 50, then while neither flag is set runs
// set 49 and, when it applied, set 50 again (at most kActRepeatRounds rounds, and
// never after the pass halted). Then set 51 and 1 when a flag is set, else set 52 and 0.
uint8_t act_RepeatUntilFound(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
constexpr int kActRepeatRounds = 1500;
