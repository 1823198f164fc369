// Module tables of the phonetic module's two rule bases. The main table calls
// 25 compiled lexicons, which the module supplies by defining act_zh_lexicons
// (and linking lm_act_zh), e.g. with
//   cafe_compile_lexicon(<target> syllables <source.tsv> PRESET zh-2)
//   extern const LexInstance* const act_zh_lexicons[25] = {nullptr, nullptr, &lex_syllables, ...};
// Lexicon k stores found flag k; a null lexicon finds nothing.
#pragma once

#include "lm/act.h"

extern const LexInstance* const act_zh_lexicons[25];

constexpr uint16_t kActZhMainEntries = 160;
constexpr uint16_t kActZhSecondEntries = 10;
constexpr uint16_t kActZhMainSet = 28;
// Module-table entry of lexicon k.
constexpr uint16_t kActZhLexiconEntry[25] = {35, 36, 40, 20, 55, 57, 58, 54, 46, 59, 73, 74, 47,
                                             97, 99, 98, 100, 101, 102, 21, 22, 103, 23, 25, 24};

// kActZhMainEntries and kActZhSecondEntries entries, for rule_Base::entries.
const rule_Entry* act_ZhMainTable();
const rule_Entry* act_ZhSecondTable();
