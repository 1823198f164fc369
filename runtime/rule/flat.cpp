// Flat forms of rules: their one-position tests as symbol sets, decoded with the plan, and the
// matcher that reads them.
#include "flat.h"

#include <cstring>
#include <new>

namespace lmrule {
namespace {

using namespace ruleop;

constexpr int kMaxItems = 32;         // of one rule, all parts
// Each alternative list the byte-code matcher passes keeps a backtrack level, which must not run
// out where the flat form matches.
static_assert(kMaxItems < kRuleMaxLevels);
constexpr int kMaxAlternatives = 16;  // of one alternative list
// Alternatives of single stateless tests all read the same position, so trying them one by one
// and their union agree, unless the general matcher runs out of resumptions first: a context
// whose choices multiply past this keeps the general matcher.
constexpr int kMaxChoices = 256;

bool switchesTier(uint8_t op) { return op >= kTierBack && op <= kGroupTier; }

class Builder {
 public:
  explicit Builder(const rule_BaseView& view) { probe_.view = view; }

  // The flat form of a rule into f and items (when build); false when it has none.
  bool rule(const RuleParts& parts, FlatRule& f, FlatItem* items, bool build) {
    build_ = build;
    items_ = items;
    f = FlatRule{};
    f_ = &f;
    n_ = 0;
    const uint8_t* c = parts.focus;
    f.firstLiteral = isFocusLiteral(code(&probe_, c));
    if (!focus(c) || c + 1 != parts.left) return false;
    f.focus = static_cast<uint8_t>(n_);
    c = parts.left;
    if (!context(c) || c + 1 != parts.right) return false;
    f.left = static_cast<uint8_t>(n_ - f.focus);
    c = parts.right;
    if (!context(c) || c + 1 != parts.change) return false;
    f.right = static_cast<uint8_t>(n_ - f.focus - f.left);
    f.focusOnly = f.left == 0 && f.right == 0;
    return true;
  }

 private:
  uint8_t at(const uint8_t* c) const { return code(&probe_, c); }

  void bind(uint8_t var) {
    for (int i = 0; i < f_->binds && i < static_cast<int>(sizeof f_->bound); ++i)
      if (f_->bound[i] == var) return;
    if (f_->binds < sizeof f_->bound) f_->bound[f_->binds] = var;
    if (f_->binds <= sizeof f_->bound) ++f_->binds;
  }

  bool add(const FlatItem& item) {
    if (n_ == kMaxItems) return false;
    if (build_) items_[n_] = item;
    ++n_;
    return true;
  }

  // What one test op takes, read with every variable unbound.
  SymbolBits setOf(uint8_t op, uint8_t operand, bool in_focus) {
    SymbolBits b;
    if (!build_) return b;
    for (int s = 0; s < 256; ++s) {
      if (symbolTest(&probe_, op, operand, s, in_focus)) b.add(s);
      if (op == kVariable) probe_.variables[operand] = 0;
    }
    return b;
  }

  static SymbolBits one(uint8_t s) {
    SymbolBits b;
    b.add(s);
    return b;
  }

  // One test op as an item; false when it records a value outside a focus.
  bool itemOf(uint8_t op, uint8_t operand, bool in_focus, FlatItem& item) {
    const rule_BaseView& v = probe_.view;
    item = FlatItem{};
    const bool variable = op == kVariable || op == kNotVariable;
    if (variable && (operand < 1 || operand > v.variable_count)) return true;  // takes nothing
    if (op == kVariable) {
      item.kind = FlatItem::kVariable;
      item.var = operand;
      bind(operand);
      item.set = setOf(op, operand, in_focus);  // the restriction
    } else if (op == kNotVariable) {
      item.kind = in_focus ? FlatItem::kNotVariableFocus : FlatItem::kNotVariable;
      item.var = operand;
    } else if (op == kFeatureValue) {
      if (!in_focus) return false;
      item.kind = FlatItem::kValue;
      item.set = setOf(op, operand, in_focus);
      if (operand >= 1 && operand <= v.feature_count) item.values = v.feature_values + (operand - 1) * kRuleTableRow;
    } else {
      item.set = setOf(op, operand, in_focus);
    }
    return true;
  }

  // A test group from c up to `close` as the symbols passing all its tests; c ends after it.
  bool group(const uint8_t*& c, uint8_t close, bool in_focus, SymbolBits& set) {
    set = SymbolBits::all();
    for (;;) {
      const uint8_t op = at(c);
      if (op == close) break;
      if (op == kEnd || switchesTier(op) || op == kVariable || op == kNotVariable || op == kFeatureValue) return false;
      if (isTest(op)) {
        const SymbolBits t = setOf(op, at(c + 1), in_focus);
        for (int i = 0; i < 4; ++i) set.w[i] &= t.w[i];
      }
      c += 2;
    }
    ++c;
    return true;
  }

  // A greedy repeat of one test (kRepeatTest) or of a group (kRepeatGroup) at c.
  bool repeat(const uint8_t*& c, bool in_focus) {
    FlatItem item;
    if (at(c) == kRepeatTest) {
      if (!itemOf(at(c + 3), at(c + 4), in_focus, item)) return false;
      item.min = at(c + 1);
      item.max = static_cast<uint16_t>(repeatCount(at(c + 2)));
      c += 6;
    } else {
      item.min = at(c + 1);
      item.max = static_cast<uint16_t>(repeatCount(at(c + 2)));
      c += 3;
      if (!group(c, kRepeatGroup, in_focus, item.set)) return false;
    }
    item.shape = FlatItem::kRepeat;
    return add(item);
  }

  bool focus(const uint8_t*& c) {
    for (;;) {
      const uint8_t op = at(c);
      FlatItem item;
      if (op == kEnd) return true;
      if (isFocusLiteral(op)) {
        item.set = one(op);
        ++c;
      } else if (isTest(op)) {
        if (!itemOf(op, at(c + 1), true, item)) return false;
        c += 2;
      } else if (op == kToEnd || op == kFillers) {
        item.shape = op == kToEnd ? FlatItem::kToEnd : FlatItem::kFillers;
        ++c;
      } else if (op == kRepeatTest || op == kRepeatGroup) {
        if (!repeat(c, true)) return false;
        continue;
      } else if (op == kGroup) {
        ++c;
        if (!group(c, kGroup, true, item.set)) return false;
      } else {
        return false;  // tier switches, and bytes with no meaning in a focus
      }
      if (!add(item)) return false;
    }
  }

  // One context item that reads one position and binds nothing, as a set.
  bool single(const uint8_t*& c, SymbolBits& set) {
    const uint8_t op = at(c);
    if (op == kEnd || op == kFillers || op == kRepeatTest || op == kRepeatGroup || switchesTier(op) ||
        op == kOptional || op == kAlternative || op == kGroup || op == kVariable || op == kNotVariable)
      return false;
    if (isContextTest(op)) {
      set = setOf(op, at(c + 1), false);
      c += 2;
    } else {
      set = one(op);  // compared as it stands
      ++c;
    }
    return true;
  }

  bool context(const uint8_t*& c) {
    int choices = 1;
    for (;;) {
      const uint8_t op = at(c);
      FlatItem item;
      if (op == kEnd) return true;
      if (op == kFillers) {
        ++c;  // a context passes over fillers before every test anyway
        continue;
      }
      if (op == kRepeatTest || op == kRepeatGroup) {
        if (!repeat(c, false)) return false;
        continue;
      }
      if (switchesTier(op) || op == kOptional || op == kGroup) return false;
      if (op == kAlternative) {
        if (at(c + 1) != 1) return false;
        c += 2;
        int count = 1;
        for (;;) {
          SymbolBits s;
          if (!single(c, s)) return false;
          item.set.addAll(s);
          if (at(c) != kAlternative) return false;
          const uint8_t sub = at(c + 1);
          c += 2;
          if (sub == 0) break;
          if (sub != count + 1 || ++count > kMaxAlternatives) return false;
        }
        choices *= count;
        if (choices > kMaxChoices) return false;
      } else if (isContextTest(op)) {
        if (!itemOf(op, at(c + 1), false, item)) return false;
        c += 2;
      } else {
        item.set = one(op);
        ++c;
      }
      if (!add(item)) return false;
    }
  }

  rule_WorkContext probe_{};
  bool build_ = false;
  FlatItem* items_ = nullptr;
  FlatRule* f_ = nullptr;
  int n_ = 0;
};

size_t formBytes(int items) { return sizeof(FlatRule) + sizeof(FlatItem) * static_cast<size_t>(items); }

inline void skip(const uint8_t* tier, int& pos, int dir) {
  while (sym(tier, pos) == kRuleFiller) pos += dir;
}

// Whether the item takes symbol s (at least 0).
inline bool takes(rule_WorkContext* wc, const FlatItem& it, int s) {
  if (it.kind == FlatItem::kTest) return it.set.has(static_cast<uint8_t>(s));
  switch (it.kind) {
    case FlatItem::kVariable: {
      uint8_t& val = wc->variables[it.var];
      if (val != 0) return val == s;
      if (!it.set.has(static_cast<uint8_t>(s))) return false;
      val = static_cast<uint8_t>(s);
      wc->variables_bound = 1;
      return true;
    }
    case FlatItem::kNotVariableFocus:
      if (s == kRuleBoundary) return false;
      [[fallthrough]];
    case FlatItem::kNotVariable: {
      const uint8_t val = wc->variables[it.var];
      return val == 0 || val != s;
    }
    case FlatItem::kValue:
      if (!it.set.has(static_cast<uint8_t>(s))) return false;
      wc->feature_value = it.values[s - kRuleFirstSymbol];
      return true;
    default: return false;
  }
}

// Position after the focus matched from pos, or 0; step: fillers are passed over before the
// next test (not before the first one). Every position tested lies in 1..E, inside the tier.
[[gnu::always_inline]] inline int focusEnd(rule_WorkContext* wc, const FlatItem* it, const FlatItem* end,
                                           const uint8_t* tier, int pos, int E, bool step) {
  for (; it != end; ++it) {
    if (it->shape == FlatItem::kOne) {
      if (step) skip(tier, pos, 1);
      if (pos > E || !takes(wc, *it, tier[pos - 1])) return 0;
      ++pos;
      step = true;
      continue;
    }
    if (it->shape == FlatItem::kRepeat) {
      // The fillers before a repeat belong to the focus even when it matches nothing.
      if (step) skip(tier, pos, 1);
      int n = 0;
      for (; n < it->max; ++n) {
        int q = pos;
        if (n) skip(tier, q, 1);
        if (q > E || !takes(wc, *it, tier[q - 1])) break;
        pos = q + 1;
      }
      if (n) step = true;
      if (n < it->min) return 0;
    } else if (it->shape == FlatItem::kFillers) {
      skip(tier, pos, 1);
    } else {
      pos = E + 1;
      wc->to_end = 1;
    }
  }
  return pos;
}

// A context reads on past the span, up to the ends of the tier.
[[gnu::always_inline]] inline bool contextMatches(rule_WorkContext* wc, const FlatItem* it, const FlatItem* end,
                                                  const uint8_t* tier, int pos, int dir) {
  for (; it != end; ++it) {
    if (it->shape == FlatItem::kOne) {
      skip(tier, pos, dir);
      const int s = sym(tier, pos);
      if (s < 0 || !takes(wc, *it, s)) return false;
      pos += dir;
      continue;
    }
    int n = 0;
    for (; n < it->max; ++n) {
      int q = pos;
      skip(tier, q, dir);
      const int s = sym(tier, q);
      if (s < 0 || !takes(wc, *it, s)) break;
      pos = q + dir;
    }
    if (n < it->min) return false;
  }
  return true;
}

}  // namespace

size_t rule_FlatBytes(const rule_BaseView& view) {
  rule_WorkContext probe{};
  probe.view = view;
  Builder b(view);
  size_t bytes = 0;
  for (int r = 1; r <= view.rule_count; ++r) {
    FlatRule f;
    if (b.rule(rule_Parts(&probe, r), f, nullptr, false)) bytes += formBytes(f.focus + f.left + f.right);
  }
  return bytes;
}

void rule_MakeFlat(const rule_BaseView& view, RulePlan* rules, void* memory) {
  Builder b(view);
  auto* at = static_cast<uint8_t*>(memory);
  FlatItem items[kMaxItems];
  for (int r = 1; r <= view.rule_count; ++r) {
    RuleParts& parts = rules[r - 1].parts;
    FlatRule f;
    if (!b.rule(parts, f, items, true)) continue;
    const int n = f.focus + f.left + f.right;
    auto* form = new (at) FlatRule(f);
    for (int i = 0; i < n; ++i) new (reinterpret_cast<FlatItem*>(form + 1) + i) FlatItem(items[i]);
    parts.flat = form;
    at += formBytes(n);
  }
}

bool rule_MatchFlat(rule_WorkContext* wc, TryRecord& tr, int r, const RuleParts& parts, bool first_checked) {
  const FlatRule& f = *parts.flat;
  const uint8_t* tier = wc->match_tier;
  wc->applied = 0;
  wc->variables_bound = 0;
  wc->feature_value = 0;
  wc->to_end = 0;
  // With the first symbol compared by the scan, the focus goes on after it.
  const FlatItem* it = f.items() + first_checked;
  const FlatItem* left = f.items() + f.focus;
  const FlatItem* right = left + f.left;
  const int F = focusEnd(wc, it, left, tier, tr.p + first_checked, tr.E, first_checked);
  if (F > 0 && (f.focusOnly || (contextMatches(wc, left, right, tier, tr.p - 1, -1) &&
                                contextMatches(wc, right, right + f.right, tier, F, 1)))) {
    const int a = F - tr.p;
    wc->focus_len = static_cast<int16_t>(a);
    wc->cursor = parts.left;
    wc->last_pos = static_cast<int16_t>(F);
    ++tr.changes;
    applyChange(wc, tr, r, parts.change, a);
    if (wc->applied && !wc->halted) tr.any_applied = true;
  }
  if (wc->variables_bound) {
    // Only the variables the rule binds can be set: the change's actions leave them as the match did.
    if (f.binds <= sizeof f.bound) {
      for (int i = 0; i < f.binds; ++i) wc->variables[f.bound[i]] = 0;
    } else {
      std::memset(wc->variables, 0, wc->view.variable_count + 1u);
    }
  }
  wc->match_tier = tr.def_match;
  return wc->applied != 0;
}

}  // namespace lmrule
