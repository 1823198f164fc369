// Rules whose focus and contexts are plain sequences of one-position tests (symbols, classes,
// features, variables, greedy repeats of one test, alternatives of single tests), decoded once
// with the plan so that a try reads neither the byte code nor the tables. Every other rule
// keeps the general matcher.
#pragma once

#include "internal.h"

namespace lmrule {

struct FlatItem {
  enum Kind : uint8_t {
    kTest,              // `set` takes the symbol
    kVariable,          // bound: the same symbol; unbound: `set` (the restriction) takes it, and binds
    kNotVariable,       // unbound or another symbol
    kNotVariableFocus,  // the same, never the boundary
    kValue,             // `set` takes it; records its feature value from `values`
  };
  enum Shape : uint8_t {
    kOne,      // one position
    kRepeat,   // greedy, from min up to max positions
    kFillers,  // focus: passes over fillers
    kToEnd,    // focus: runs to the end of the span
  };
  SymbolBits set;
  const uint8_t* values = nullptr;  // kValue: the feature's value row, from symbol 14
  uint16_t max = 1;
  uint8_t min = 1;
  Shape shape = kOne;
  Kind kind = kTest;
  uint8_t var = 0;
};

// The items of the focus, then of the left context (outwards), then of the right one.
struct alignas(FlatItem) FlatRule {
  uint8_t focus = 0, left = 0, right = 0;
  bool firstLiteral = false;  // the focus opens with one plain symbol, its first item
  bool focusOnly = false;     // both contexts are empty
  uint8_t binds = 0;          // variables the rule can bind; more than `bound` holds: all of them
  uint8_t bound[10] = {};
  const FlatItem* items() const { return reinterpret_cast<const FlatItem*>(this + 1); }
};

// Bytes the flat forms of a base's rules take after its plans.
size_t rule_FlatBytes(const rule_BaseView& view);
// Writes them into `memory` (at least rule_FlatBytes, aligned for FlatItem) and points each
// flat rule's parts at its form.
void rule_MakeFlat(const rule_BaseView& view, RulePlan* rules, void* memory);
// rule_MatchAndApply for a rule with a flat form.
bool rule_MatchFlat(rule_WorkContext* wc, TryRecord& tr, int r, const RuleParts& parts, bool first_checked);

}  // namespace lmrule
