/*
 * Holds a constant table of named lookup layouts and finds a row by its name. Rows are filled by
 * position, so a value's column decides its meaning. Rows with characters 15 to 237 also set
 * remap, under which lex_Expand adds 33 to codes above 237, wrapping at 256: 238 becomes 15.
 */
#include "lm/lex.h"

#include <cstring>

// name, max key, characters, code bits, index bits, base bits, offset bits, fold, remap, tier
const LexPreset kLexPresets[] = {
    {"zh-0", 6, 33, 254, 5, 8, 16, 10, LEX_FOLD_NONE, 0, 1},  // entry 35
    {"zh-1", 8, 15, 237, 5, 8, 8, 7, LEX_FOLD_ALL, 1, 1},  // entry 36
    {"zh-2", 15, 33, 254, 6, 16, 16, 14, LEX_FOLD_NONE, 0, 1},  // entry 40
    {"zh-3", 12, 15, 237, 6, 8, 16, 11, LEX_FOLD_NONE, 1, 1},  // entry 20
    {"zh-4", 14, 33, 254, 6, 16, 16, 14, LEX_FOLD_NONE, 0, 1},  // entry 55
    {"zh-5", 8, 33, 254, 6, 8, 16, 12, LEX_FOLD_ALL, 0, 1},  // entry 57
    {"zh-6", 7, 33, 254, 5, 8, 16, 11, LEX_FOLD_NONE, 0, 1},  // entry 58
    {"zh-7", 15, 33, 254, 5, 8, 16, 12, LEX_FOLD_NONE, 0, 1},  // entry 54
    {"zh-8", 15, 33, 254, 5, 8, 16, 14, LEX_FOLD_NONE, 0, 1},  // entry 46
    {"zh-9", 18, 32, 254, 6, 8, 16, 12, LEX_FOLD_NONE, 0, 1},  // entry 59
    {"zh-10", 7, 33, 254, 5, 8, 16, 10, LEX_FOLD_NONE, 0, 1},  // entry 73
    {"zh-11", 10, 33, 254, 5, 8, 16, 12, LEX_FOLD_NONE, 0, 1},  // entry 74
    {"zh-12", 18, 33, 254, 5, 16, 16, 16, LEX_FOLD_NONE, 0, 1},  // entry 47
    {"zh-13", 1, 15, 237, 0, 0, 0, 6, LEX_FOLD_FIRST, 1, 1},  // entry 97
    {"zh-14", 1, 15, 237, 0, 0, 0, 3, LEX_FOLD_FIRST, 1, 1},  // entry 99
    {"zh-15", 1, 15, 237, 0, 0, 0, 6, LEX_FOLD_FIRST, 1, 1},  // entry 98
    {"zh-16", 9, 15, 237, 5, 8, 8, 7, LEX_FOLD_ALL, 1, 1},  // entry 100
    {"zh-17", 2, 15, 237, 4, 8, 8, 7, LEX_FOLD_ALL, 1, 1},  // entry 101
    {"zh-18", 4, 15, 237, 5, 8, 8, 9, LEX_FOLD_ALL, 1, 1},  // entry 102
    {"zh-19", 10, 33, 254, 6, 8, 8, 8, LEX_FOLD_NONE, 0, 1},  // entry 21
    {"zh-20", 18, 33, 254, 5, 8, 16, 9, LEX_FOLD_NONE, 0, 1},  // entry 22
    {"zh-21", 5, 15, 237, 2, 8, 8, 8, LEX_FOLD_ALL, 1, 1},  // entry 103
    {"zh-22", 9, 33, 254, 5, 8, 8, 8, LEX_FOLD_ALL, 0, 1},  // entry 23
    {"zh-23", 9, 15, 237, 5, 8, 8, 9, LEX_FOLD_ALL, 1, 1},  // entry 25
    {"zh-24", 5, 33, 254, 3, 8, 8, 7, LEX_FOLD_NONE, 0, 1},  // entry 24
    {"vf-A", 6, 33, 254, 6, 16, 16, 11, LEX_FOLD_NONE, 0, 2},
    {"vf-B", 41, 15, 237, 6, 8, 16, 9, LEX_FOLD_NONE, 1, 1},
};
// Taken from the array itself, so adding or removing a row needs no second edit.
const size_t kLexPresetCount = sizeof kLexPresets / sizeof kLexPresets[0];

// The name must be a non-null, terminated string. The result points into the static table, so the
// caller never frees it.
const LexPreset* lex_FindPreset(const char* name) {
  // Whole names are compared, case included: "zh-1" does not stop at "zh-10". If two rows shared a
  // name, the earlier would win.
  for (const LexPreset& p : kLexPresets)
    if (std::strcmp(p.name, name) == 0) return &p;
  // An unknown name gives null, so callers must test the result before reading it.
  return nullptr;
}
