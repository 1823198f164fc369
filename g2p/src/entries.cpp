// The lexicon entries of the main rule base; every other entry is a shared action.
#include "lex_letters.h"
#include "lex_syllables.h"
#include "lm/act.h"

namespace {

// Found flags are the lexicons' numbers among the module's 25 lexicon instances.
enum : uint8_t { kFlagSyllables = 2, kFlagLetters = 5 };

}  // namespace

uint8_t g2p_LexSyllables(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  return act_RunLexicon(wc, &lex_syllables, kFlagSyllables, start, end);
}

uint8_t g2p_LexLetters(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  return act_RunLexicon(wc, &lex_letters, kFlagLetters, start, end);
}
