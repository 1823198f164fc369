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

// The lexicon entries by name, for rule sources that declare their own table:
//   entry 35 act_ZhLexicon0   ...   entry 24 act_ZhLexicon24   (see kActZhLexiconEntry)
// The rest of the main table in that form:
//   entry 5-158 act_RunRuleSet          entry 51 act_RunRuleSetTrue (also 52, 66)
//   entry 56 act_RunRuleSetFalse (also 67, 68, 69)
//   entry 3 act_CopyTier1To2   entry 4 act_CopyTier1To3   entry 30 act_CopyTier3To1
//   entry 44 act_CopyTier2To1  entry 45 act_CopyTier4To1  entry 62 act_CopyTier1To234
//   entry 63 act_ExpandOptional  entry 64 act_BlankTier3  entry 65 act_BlankTier4
//   entry 79 act_NumberHyphens   entry 80 act_RepeatUntilFound
uint8_t act_ZhLexicon0(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon1(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon2(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon3(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon4(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon5(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon6(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon7(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon8(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon9(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon10(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon11(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon12(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon13(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon14(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon15(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon16(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon17(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon18(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon19(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon20(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon21(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon22(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon23(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
uint8_t act_ZhLexicon24(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
