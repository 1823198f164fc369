// The phonetic module runs its rule bases through the two module tables of the runtime. Of
// the table's 25 lexicon instances the rules call two: the syllable lexicon (instance 2, entry
// 40) and the letter lexicon (instance 5, entry 57). The other instances hold no data: they
// are empty on purpose, and an entry that calls one finds nothing.
#include "entries.h"

#include "lex_letters.h"
#include "lex_syllables.h"
#include "lm/act_zh.h"

extern const LexInstance* const act_zh_lexicons[25] = {
    nullptr, nullptr, &lex_syllables, nullptr, nullptr, &lex_letters, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,        nullptr, nullptr, nullptr,      nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,        nullptr, nullptr, nullptr,      nullptr,
};

rule_Base g2p_WithModuleTable(const rule_Base& compiled, bool main) {
  rule_Base b = compiled;
  b.entries = main ? act_ZhMainTable() : act_ZhSecondTable();
  b.entry_count = main ? kActZhMainEntries : kActZhSecondEntries;
  return b;
}
