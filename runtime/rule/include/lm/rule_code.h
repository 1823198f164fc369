// Opcodes of the rule byte code, shared by the rule compiler and the interpreter.
// A rule is four parts (focus, left context, right context, change), each closed
// by kEnd. Bytes below kFirstOp are symbols compared or written as they stand.
// Several opcodes mean different things in a match and in a change; both
// meanings are given. The numeric order matters: the interpreter tests ranges.
#pragma once

#include <cstdint>

namespace ruleop {

inline constexpr uint8_t kFirstOp = 0xE9;

inline constexpr uint8_t kKeepLength = 0xE9;   // change, first byte: a shorter change stays focus-long
inline constexpr uint8_t kNotVariable = 0xEA;  // n: variable n unbound or not this symbol
inline constexpr uint8_t kToEnd = 0xEB;        // focus: extends to the end of the span
inline constexpr uint8_t kFillers = 0xEC;      // match: skip fillers; change: write the kept difference as fillers
inline constexpr uint8_t kRepeatTest = 0xED;   // min max op operand kRepeatTest: greedy repeat of one test
inline constexpr uint8_t kTierBack = 0xEE;     // x: back to the saved tier (change: the default output tier)
inline constexpr uint8_t kTier = 0xEF;         // n: switch to tier n
inline constexpr uint8_t kGroupTierBack = 0xF0;  // as kTierBack; also inside a test group
inline constexpr uint8_t kGroupTier = 0xF1;      // as kTier; also inside a test group
inline constexpr uint8_t kNotSymbol = 0xF2;    // x: the symbol is not x
inline constexpr uint8_t kSymbol = 0xF3;       // x: the symbol is x
inline constexpr uint8_t kRepeatGroup = 0xF4;  // min max {tests} kRepeatGroup: greedy repeat of a test group
inline constexpr uint8_t kOptional = 0xF5;     // context: 1 {items} kOptional 0
inline constexpr uint8_t kAlternative = 0xF6;  // context: 1 {items} kAlternative 2 {items} ... kAlternative 0
// focus: {tests} kGroup, one symbol passing the group;
// context: min max {tests} kGroup, lazy repeat of the group.
inline constexpr uint8_t kGroup = 0xF7;
inline constexpr uint8_t kFeatureValue = 0xF8;  // focus n: feature byte exactly 1, value recorded; change n: write it
inline constexpr uint8_t kNotFeature = 0xF9;    // n
inline constexpr uint8_t kFeature = 0xFA;       // n
inline constexpr uint8_t kNotClass = 0xFB;      // n
inline constexpr uint8_t kClass = 0xFC;         // n
inline constexpr uint8_t kVariable = 0xFD;      // match n: bind variable n or compare it; change n: write it
inline constexpr uint8_t kAction = 0xFE;        // change n: 1 no change, 2 stop, 3.. module-table entry
inline constexpr uint8_t kEnd = 0xFF;           // closes each part

inline constexpr uint8_t kActionNoChange = 1;
inline constexpr uint8_t kActionStop = 2;

// A repeat maximum byte of kRepeatMany stands for kRepeatManyCount symbols.
inline constexpr uint8_t kRepeatMany = 220;
inline constexpr int kRepeatManyCount = 2200;
inline int repeatCount(uint8_t max) { return max == kRepeatMany ? kRepeatManyCount : max; }

// One symbol test and its operand; kFeatureValue records a value and tests only in a focus.
inline bool isTest(uint8_t op) {
  return op == kNotVariable || op == kNotSymbol || op == kSymbol || (op >= kFeatureValue && op <= kVariable);
}
inline bool isContextTest(uint8_t op) { return isTest(op) && op != kFeatureValue; }

// A focus item that is one plain symbol, compared as it stands.
inline bool isFocusLiteral(uint8_t op) {
  return op < kFirstOp || op == kOptional || op == kAlternative || op == kAction;
}

}  // namespace ruleop
