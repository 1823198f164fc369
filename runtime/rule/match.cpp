// Matching one rule at one position: focus forwards, left context backwards,
// right context forwards, with fillers skipped and bounded backtracking.
#include "flat.h"

namespace lmrule {
namespace {

enum LevelKind : int16_t { kOptional = 1, kAlternatives = 2, kLazy = 3 };
// Resumptions allowed in one context match: keeps pathological nestings of
// optional parts and alternatives from running for ages.
constexpr int kMaxResumes = 1 << 16;

bool inRow(const uint8_t* table, int count, int n, int s) {
  if (n < 1 || n > count || s < kRuleFirstSymbol || s > kRuleLastSymbol) return false;
  return table[(n - 1) * kRuleTableRow + (s - kRuleFirstSymbol)] != 0;
}

bool satisfiesRestriction(const rule_WorkContext* wc, int n, int s) {
  const rule_BaseView& v = wc->view;
  uint8_t kind = v.variables[2 * (n - 1)];
  int row = v.variables[2 * (n - 1) + 1] + 1;
  if (kind == 4) return inRow(v.classes, v.class_count, row, s);
  if (kind == 5) return inRow(v.features, v.feature_count, row, s);
  return true;
}

void skipFillers(const uint8_t* tier, int& pos, int dir) {
  while (sym(tier, pos) == kRuleFiller) pos += dir;
}

// End of a test group whose pairs start at c and which closes with `close`.
const uint8_t* groupEnd(const rule_WorkContext* wc, const uint8_t* c, uint8_t close) {
  for (;;) {
    uint8_t op = code(wc, c);
    if (op == close) return c + 1;
    if (op == ruleop::kEnd) return c;
    c += 2;
  }
}

// All tests of a group against one position (on the current match tier).
bool groupTest(rule_WorkContext* wc, const uint8_t* c, uint8_t close, int pos, bool in_focus) {
  const CodeReader at(wc);
  uint8_t* tier = wc->match_tier;
  uint8_t* saved = nullptr;
  for (;;) {
    uint8_t op = at(c);
    if (op == close) return true;
    if (op == ruleop::kEnd) return false;
    uint8_t operand = at(c + 1);
    c += 2;
    if (op == ruleop::kGroupTier) {
      if (operand < 1 || operand > 5) return false;
      saved = wc->saved_tiers[0] = tier;
      tier = wc->tiers[operand - 1];
      if (sym(tier, pos) == kRuleBoundary) return false;
    } else if (op == ruleop::kGroupTierBack) {
      if (!saved) return false;
      tier = saved;
      saved = nullptr;
    } else if (ruleop::isTest(op)) {
      if (!symbolTest(wc, op, operand, sym(tier, pos), in_focus)) return false;
    }
  }
}

// Greedy count of symbols passing one test (single) or a group, moving in dir.
// Returns the count; pos ends after the last matched symbol.
int greedy(rule_WorkContext* wc, int& pos, int dir, int max, bool single, uint8_t op, uint8_t operand,
           const uint8_t* group, uint8_t close, bool in_focus, int limit) {
  int count = 0;
  int step = wc->skip_step;
  while (count < max) {
    int q = pos;
    if (step) skipFillers(wc->match_tier, q, dir);
    if (in_focus && q > limit) break;
    int s = sym(wc->match_tier, q);
    if (s < 0) break;
    bool ok = single ? symbolTest(wc, op, operand, s, in_focus) : groupTest(wc, group, close, q, in_focus);
    if (!ok) break;
    pos = q + dir;
    step = dir;
    ++count;
  }
  return count;
}

// Tier switch (kTier/kGroupTier n) or return (kTierBack/kGroupTierBack) of a focus (slot 1) or a
// context (slot 2); either sets the skip step to 0.
bool switchTier(rule_WorkContext* wc, uint8_t op, uint8_t n, int slot) {
  wc->skip_step = 0;
  if (op == ruleop::kTierBack || op == ruleop::kGroupTierBack) {
    if (!wc->saved_tiers[slot]) return false;
    wc->match_tier = wc->saved_tiers[slot];
    wc->saved_tiers[slot] = nullptr;
    return true;
  }
  if (n < 1 || n > 5) return false;
  wc->saved_tiers[slot] = wc->match_tier;
  wc->match_tier = wc->tiers[n - 1];
  return true;
}

// Past one context item at c (nested optional parts and alternatives are
// walked by their markers, not skipped whole).
const uint8_t* nextItem(const rule_WorkContext* wc, const uint8_t* c) {
  uint8_t op = code(wc, c);
  switch (op) {
    case ruleop::kEnd: return c;
    case ruleop::kFillers: return c + 1;
    case ruleop::kRepeatTest: return c + 6;
    case ruleop::kRepeatGroup:
    case ruleop::kGroup: return groupEnd(wc, c + 3, op);
    case ruleop::kTierBack:
    case ruleop::kTier:
    case ruleop::kGroupTierBack:
    case ruleop::kGroupTier:
    case ruleop::kOptional:
    case ruleop::kAlternative: return c + 2;
    default: return ruleop::isContextTest(op) ? c + 2 : c + 1;
  }
}

// From the items after an opener, the marker closing it (sub 0) or, for
// alternatives, the marker of alternative `want` at the same depth; returns
// the position after that marker, or null when there is none.
const uint8_t* findMarker(const rule_WorkContext* wc, const uint8_t* c, uint8_t opcode, int want) {
  int depth = 0;
  for (;;) {
    uint8_t op = code(wc, c);
    if (op == ruleop::kEnd) return nullptr;
    if (op == ruleop::kOptional || op == ruleop::kAlternative) {
      uint8_t sub = code(wc, c + 1);
      if (sub == 1) {
        ++depth;
      } else if (sub == 0) {
        if (depth == 0) return op == opcode && want == 0 ? c + 2 : nullptr;
        --depth;
      } else if (depth == 0 && op == opcode && sub == want) {
        return c + 2;
      }
      c += 2;
      continue;
    }
    c = nextItem(wc, c);
  }
}

}  // namespace

bool symbolTest(rule_WorkContext* wc, uint8_t op, uint8_t operand, int s, bool in_focus) {
  if (s < 0) return false;
  wc->symbol = static_cast<uint8_t>(s);
  const rule_BaseView& v = wc->view;
  if (op == ruleop::kNotVariable || op == ruleop::kVariable) {
    if (operand < 1 || operand > v.variable_count) return false;
    uint8_t& val = wc->variables[operand];
    if (op == ruleop::kNotVariable) {
      if (in_focus && s == kRuleBoundary) return false;
      return val == 0 || val != s;
    }
    if (val != 0) return val == s;
    if (!satisfiesRestriction(wc, operand, s)) return false;
    val = static_cast<uint8_t>(s);
    wc->variables_bound = 1;
    return true;
  }
  if (s == kRuleBoundary) return false;
  switch (op) {
    case ruleop::kNotSymbol: return s != operand;
    case ruleop::kSymbol: return s == operand;
    case ruleop::kFeatureValue: {
      if (operand < 1 || operand > v.feature_count || s > kRuleLastSymbol || s < kRuleFirstSymbol) return false;
      size_t at = (operand - 1) * kRuleTableRow + (s - kRuleFirstSymbol);
      if (v.features[at] != 1) return false;
      wc->feature_value = v.feature_values[at];
      return true;
    }
    case ruleop::kNotFeature: return !inRow(v.features, v.feature_count, operand, s);
    case ruleop::kFeature: return inRow(v.features, v.feature_count, operand, s);
    case ruleop::kNotClass: return !inRow(v.classes, v.class_count, operand, s);
    case ruleop::kClass: return inRow(v.classes, v.class_count, operand, s);
    default: return false;
  }
}

namespace {
bool switchesTier(const rule_WorkContext* wc, const uint8_t* c);
}  // namespace

bool rule_LeftAnchored(const rule_WorkContext* wc, int r) {
  const uint8_t* focus = ruleCode(wc, r) + 1;
  return !switchesTier(wc, focus) && code(wc, nextPart(wc, focus)) == kRuleBoundary;
}

namespace {

// One symbol test (a plain symbol or a test op with its operand) as a table test, read with every
// variable unbound.
FirstTest testOf(const rule_WorkContext* wc, uint8_t op, uint8_t operand) {
  FirstTest t;
  const rule_BaseView& v = wc->view;
  // A row of a class or feature table, or null when the number names none (no symbol is in it).
  auto row = [](const uint8_t* table, int count, int n) -> const uint8_t* {
    return n >= 1 && n <= count ? table + (n - 1) * kRuleTableRow : nullptr;
  };
  if (isFocusLiteral(op)) {
    t.kind = FirstTest::kSymbol;
    t.symbol = op;
  } else if (op == ruleop::kSymbol) {
    t.kind = FirstTest::kSymbol;
    t.symbol = operand;
    t.noBoundary = true;
  } else if (op == ruleop::kNotSymbol) {
    t.kind = FirstTest::kNotSymbol;
    t.symbol = operand;
  } else if (op == ruleop::kClass || op == ruleop::kNotClass || op == ruleop::kFeature || op == ruleop::kNotFeature ||
             op == ruleop::kFeatureValue) {
    const bool cls = op == ruleop::kClass || op == ruleop::kNotClass;
    t.row = cls ? row(v.classes, v.class_count, operand) : row(v.features, v.feature_count, operand);
    t.kind = op == ruleop::kFeatureValue                        ? FirstTest::kValue
             : (op == ruleop::kClass || op == ruleop::kFeature) ? FirstTest::kRow
                                                                : FirstTest::kNotRow;
  } else if (op == ruleop::kVariable && operand >= 1 && operand <= v.variable_count) {
    // Unbound: the symbol must meet the variable's restriction, if any.
    const uint8_t kind = v.variables[2 * (operand - 1)];
    const int n = v.variables[2 * (operand - 1) + 1] + 1;
    if (kind == 4 || kind == 5) {
      t.kind = FirstTest::kRow;
      t.row = kind == 4 ? row(v.classes, v.class_count, n) : row(v.features, v.feature_count, n);
      t.boundaryAllowed = true;
    }
  } else if (op == ruleop::kVariable) {
    t.kind = FirstTest::kNothing;
  }
  return t;
}

}  // namespace

FirstTest rule_FirstTest(const rule_WorkContext* wc, int r) {
  const uint8_t* c = ruleCode(wc, r) + 1;
  uint8_t op = code(wc, c), operand = code(wc, c + 1);
  if (op == ruleop::kRepeatTest) {
    // A repeat that needs a symbol reads the first one with its test.
    if (code(wc, c + 1) < 1 || ruleop::repeatCount(code(wc, c + 2)) < 1 || !ruleop::isTest(code(wc, c + 3))) return {};
    op = code(wc, c + 3);
    operand = code(wc, c + 4);
  } else if (op == ruleop::kGroup) {
    // One symbol passing every test of the group passes its first one, on the tier the group
    // switches to first.
    uint8_t tier = 0;
    op = code(wc, c + 1);
    operand = code(wc, c + 2);
    if (op == ruleop::kGroupTier) {
      if (operand < 1 || operand > 5) return {};
      tier = operand;
      op = code(wc, c + 3);
      operand = code(wc, c + 4);
    }
    if (!ruleop::isTest(op)) return {};
    FirstTest t = testOf(wc, op, operand);
    t.tier = tier;
    return t;
  }
  return testOf(wc, op, operand);
}

namespace {

// Adds to `set` what the first position read by the items from c can take; false when that is
// not known (any symbol). A greedy repeat that may match nothing adds its test and goes on
// with what follows; alternatives add the first item of each.
bool addFirst(const rule_WorkContext* wc, const uint8_t* c, bool in_focus, SymbolSet& set, bool& done) {
  using namespace ruleop;
  auto add = [&](uint8_t op, uint8_t operand) {
    if (set.count == SymbolSet::kMax) return false;
    set.tests[set.count++] = testOf(wc, op, operand);
    return true;
  };
  // A test a repeat repeats: kNotVariable passes almost anything, kFeatureValue tests only in a focus.
  auto repeated = [&](uint8_t op) { return isTest(op) && op != kNotVariable && (in_focus || op != kFeatureValue); };
  // One item that reads exactly one position; false when c is none. At the part's first
  // position, a switch to another tier reads that tier at the position itself.
  bool atStart = true;
  auto single = [&](const uint8_t* at) {
    uint8_t tier = 0;
    if (code(wc, at) == kTier && atStart) {
      tier = code(wc, at + 1);
      if (tier < 1 || tier > 5) return false;
      at += 2;
    }
    const uint8_t op = code(wc, at), operand = code(wc, at + 1);
    if (tier) {
      if (in_focus || !(op < kFirstOp || (isContextTest(op) && op != kNotVariable))) return false;
      if (!add(op, operand)) return false;
      set.tests[set.count - 1].tier = tier;
      return true;
    }
    const bool literal = in_focus ? isFocusLiteral(op) : op < kFirstOp;
    const bool test = in_focus ? isTest(op) && op != kNotVariable : isContextTest(op) && op != kNotVariable;
    if (literal || test) return add(op, operand);
    if (op == kRepeatTest && code(wc, at + 1) >= 1 && repeatCount(code(wc, at + 2)) >= 1)
      return repeated(code(wc, at + 3)) && add(code(wc, at + 3), code(wc, at + 4));
    return false;
  };
  done = false;
  for (;;) {
    const uint8_t op = code(wc, c);
    if (op == kEnd) return true;  // the part ends: what follows it decides
    if (op == kFillers) {
      ++c;  // fillers are passed over anyway
      atStart = false;
    } else if (op == kRepeatTest) {
      if (!repeated(code(wc, c + 3)) || !add(code(wc, c + 3), code(wc, c + 4))) return false;
      if (code(wc, c + 1) >= 1 && repeatCount(code(wc, c + 2)) >= 1) break;
      c += 6;
      atStart = false;
    } else if (!in_focus && op == kAlternative && code(wc, c + 1) == 1) {
      int want = 1;
      for (const uint8_t* alt = c + 2; alt; alt = findMarker(wc, alt, kAlternative, ++want))
        if (!single(alt)) return false;
      break;
    } else {
      if (!single(c)) return false;
      break;
    }
  }
  done = true;
  return true;
}

}  // namespace

SymbolSet rule_NextSet(const rule_WorkContext* wc, const RuleParts& parts) {
  SymbolSet set;
  if (wc->plain_scan) return set;
  const uint8_t* c = parts.focus;
  const uint8_t op = code(wc, c);
  if (isFocusLiteral(op)) {
    c += 1;
  } else if (ruleop::isTest(op)) {
    c += 2;  // a variable it binds needs no care: its value met the variable's restriction
  } else {
    return set;
  }
  bool done = false;
  if (!addFirst(wc, c, true, set, done)) return {};
  if (done) {
    set.withinSpan = true;
    return set;
  }
  if (!parts.plainFocus || !addFirst(wc, parts.right, false, set, done) || !done) return {};
  return set;
}

SymbolSet rule_PreviousSet(const rule_WorkContext* wc, const RuleParts& parts) {
  SymbolSet set;
  bool done = false;
  if (wc->plain_scan || !parts.plainFocus || !addFirst(wc, parts.left, false, set, done) || !done) return {};
  return set;
}

int rule_MatchFocus(rule_WorkContext* wc, const uint8_t* c, int pos, int E) {
  const CodeReader at(wc);
  wc->to_end = 0;
  for (;;) {
    uint8_t op = at(c);
    if (op == ruleop::kEnd) {
      wc->cursor = c + 1;
      wc->last_pos = static_cast<int16_t>(pos);
      return pos;
    }
    const bool literal = isFocusLiteral(op);
    if (literal || ruleop::isTest(op) || op == ruleop::kRepeatTest || op == ruleop::kRepeatGroup ||
        op == ruleop::kGroup) {
      if (wc->skip_step) skipFillers(wc->match_tier, pos, 1);
    }
    if (literal) {
      if (pos > E || sym(wc->match_tier, pos) != op) return 0;
      ++pos;
      wc->skip_step = 1;
      ++c;
      continue;
    }
    switch (op) {
      case ruleop::kToEnd:
        pos = E + 1;
        wc->to_end = 1;
        ++c;
        break;
      case ruleop::kFillers:
        skipFillers(wc->match_tier, pos, 1);
        ++c;
        break;
      case ruleop::kRepeatTest: {
        wc->repeat_max = static_cast<int16_t>(ruleop::repeatCount(at(c + 2)));
        wc->repeat_operand = at(c + 4);
        int n = greedy(wc, pos, 1, wc->repeat_max, true, at(c + 3), wc->repeat_operand, nullptr, 0, true, E);
        if (n < at(c + 1)) return 0;
        if (n) wc->skip_step = 1;
        c += 6;
        break;
      }
      case ruleop::kRepeatGroup: {
        wc->repeat_max = static_cast<int16_t>(ruleop::repeatCount(at(c + 2)));
        int n = greedy(wc, pos, 1, wc->repeat_max, false, 0, 0, c + 3, ruleop::kRepeatGroup, true, E);
        if (n < at(c + 1)) return 0;
        if (n) wc->skip_step = 1;
        c = groupEnd(wc, c + 3, ruleop::kRepeatGroup);
        break;
      }
      case ruleop::kGroup:
        if (pos > E || !groupTest(wc, c + 1, ruleop::kGroup, pos, true)) return 0;
        ++pos;
        wc->skip_step = 1;
        c = groupEnd(wc, c + 1, ruleop::kGroup);
        break;
      case ruleop::kTierBack:
      case ruleop::kGroupTierBack:
      case ruleop::kTier:
      case ruleop::kGroupTier:
        if (!switchTier(wc, op, at(c + 1), 1)) return 0;
        c += 2;
        break;
      default:
        if (ruleop::isTest(op)) {
          if (pos > E || !symbolTest(wc, op, at(c + 1), sym(wc->match_tier, pos), true)) return 0;
          ++pos;
          wc->skip_step = 1;
          c += 2;
          break;
        }
        return 0;  // no meaning in a focus
    }
  }
}

bool rule_MatchContext(rule_WorkContext* wc, const uint8_t* c, int pos, int dir) {
  const CodeReader at(wc);
  if (at(c) == ruleop::kEnd) return true;
  wc->context_pos = static_cast<int16_t>(pos);
  wc->context_dir = static_cast<int16_t>(dir);
  wc->skip_step = static_cast<int16_t>(dir);
  int depth = 0;
  int resumes = 0;
  auto push = [&](LevelKind kind, const uint8_t* cur, uint16_t count) {
    if (depth >= kRuleMaxLevels) return false;
    wc->level_kinds[depth] = kind;
    wc->level_cursors[depth] = cur;
    wc->level_positions[depth] = static_cast<int16_t>(pos);
    wc->level_steps[depth] = wc->skip_step;
    wc->level_tiers[depth] = wc->match_tier;
    wc->level_counts[depth] = count;
    ++depth;
    wc->backtrack_depth = static_cast<int16_t>(depth);
    return true;
  };
  // One symbol of a test group or a single test at pos, in the context direction.
  auto one = [&](bool single, uint8_t op, uint8_t operand, const uint8_t* group, uint8_t close) {
    if (wc->skip_step) skipFillers(wc->match_tier, pos, dir);
    int s = sym(wc->match_tier, pos);
    bool ok = single ? symbolTest(wc, op, operand, s, false) : groupTest(wc, group, close, pos, false);
    if (ok) {
      pos += dir;
      wc->skip_step = static_cast<int16_t>(dir);
    }
    return ok;
  };
  for (;;) {
    uint8_t op = at(c);
    if (op == ruleop::kEnd) {
      wc->backtrack_depth = 0;
      wc->context_pos = static_cast<int16_t>(pos);
      return true;
    }
    bool ok = true;
    switch (op) {
      case ruleop::kFillers:
        skipFillers(wc->match_tier, pos, dir);
        ++c;
        break;
      case ruleop::kRepeatTest: {
        int n = greedy(wc, pos, dir, ruleop::repeatCount(at(c + 2)), true, at(c + 3), at(c + 4),
                       nullptr, 0, false, 0);
        ok = n >= at(c + 1);
        if (ok) wc->skip_step = static_cast<int16_t>(dir);
        c += 6;
        break;
      }
      case ruleop::kRepeatGroup: {
        int n = greedy(wc, pos, dir, ruleop::repeatCount(at(c + 2)), false, 0, 0, c + 3, ruleop::kRepeatGroup,
                       false, 0);
        ok = n >= at(c + 1);
        if (ok) wc->skip_step = static_cast<int16_t>(dir);
        c = groupEnd(wc, c + 3, ruleop::kRepeatGroup);
        break;
      }
      case ruleop::kTierBack:
      case ruleop::kGroupTierBack:
      case ruleop::kTier:
      case ruleop::kGroupTier:
        ok = switchTier(wc, op, at(c + 1), 2);
        c += 2;
        break;
      case ruleop::kOptional:
        if (at(c + 1) == 1) {
          ok = push(kOptional, c + 2, 0);
          const uint8_t* after = ok ? findMarker(wc, c + 2, ruleop::kOptional, 0) : nullptr;
          if (!after) return false;  // malformed or too deep
          c = after;
        } else {
          c += 2;
        }
        break;
      case ruleop::kAlternative: {
        uint8_t sub = at(c + 1);
        if (sub == 1) {
          if (!push(kAlternatives, c + 2, 0)) return false;
          c += 2;
        } else if (sub == 0) {
          c += 2;
        } else {
          // The next alternative's marker: this one matched.
          const uint8_t* after = findMarker(wc, c + 2, ruleop::kAlternative, 0);
          if (!after) return false;
          c = after;
        }
        break;
      }
      case ruleop::kGroup: {
        int min = at(c + 1);
        for (int k = 0; k < min && ok; ++k) ok = one(false, 0, 0, c + 3, ruleop::kGroup);
        if (ok && !push(kLazy, c, static_cast<uint16_t>(min))) return false;
        c = groupEnd(wc, c + 3, ruleop::kGroup);
        break;
      }
      default:
        if (ruleop::isContextTest(op)) {
          ok = one(true, op, at(c + 1), nullptr, 0);
          c += 2;
        } else {
          if (wc->skip_step) skipFillers(wc->match_tier, pos, dir);
          ok = sym(wc->match_tier, pos) == op;
          if (ok) {
            pos += dir;
            wc->skip_step = static_cast<int16_t>(dir);
          }
          ++c;
        }
        break;
    }
    // Backtrack to the newest level that still has a choice.
    while (!ok) {
      if (depth == 0 || ++resumes > kMaxResumes) {
        wc->backtrack_depth = 0;
        return false;
      }
      int top = depth - 1;
      pos = wc->level_positions[top];
      wc->skip_step = wc->level_steps[top];
      wc->match_tier = wc->level_tiers[top];
      uint16_t count = ++wc->level_counts[top];
      const uint8_t* cur = wc->level_cursors[top];
      if (wc->level_kinds[top] == kOptional) {
        --depth;
        c = cur;
        ok = true;
      } else if (wc->level_kinds[top] == kAlternatives) {
        const uint8_t* next = findMarker(wc, cur, ruleop::kAlternative, count + 1);
        if (next) {
          c = next;
          ok = true;
        } else {
          --depth;
        }
      } else {
        if (count > ruleop::repeatCount(at(cur + 2)) || !one(false, 0, 0, cur + 3, ruleop::kGroup)) {
          --depth;
        } else {
          wc->level_positions[top] = static_cast<int16_t>(pos);
          wc->level_steps[top] = wc->skip_step;
          c = groupEnd(wc, cur + 3, ruleop::kGroup);
          ok = true;
        }
      }
      wc->backtrack_depth = static_cast<int16_t>(depth);
    }
  }
}

namespace {

bool switchesTier(const rule_WorkContext* wc, const uint8_t* c) {
  for (uint8_t op; (op = code(wc, c)) != ruleop::kEnd; ++c)
    if (op >= ruleop::kTierBack && op <= ruleop::kGroupTier) return true;
  return false;
}

// A context that opens with a plain symbol or class test can refuse the try by that one symbol
// before the other parts are matched: rules such as "# _" or "[x]* _ #" would otherwise match
// a long focus or a far context at every position of the span only to fail on it. Such a test
// binds nothing, so the outcome of the try is the same.
bool contextRefuses(rule_WorkContext* wc, const uint8_t* context, int pos, int dir) {
  uint8_t op = code(wc, context);
  bool literal = op < ruleop::kFirstOp && op != ruleop::kFillers;
  bool test = op == ruleop::kNotSymbol || op == ruleop::kSymbol || (op >= ruleop::kNotFeature && op <= ruleop::kClass);
  if (!literal && !test) return false;
  skipFillers(wc->match_tier, pos, dir);
  int s = sym(wc->match_tier, pos);
  return literal ? s != op : !symbolTest(wc, op, code(wc, context + 1), s, false);
}

}  // namespace

RuleParts rule_Parts(const rule_WorkContext* wc, int r) {
  RuleParts rp;
  rp.focus = ruleCode(wc, r) + 1;
  rp.first = code(wc, rp.focus);
  rp.left = nextPart(wc, rp.focus);
  rp.right = nextPart(wc, rp.left);
  rp.change = nextPart(wc, rp.right);
  rp.plainFocus = !wc->plain_scan && !switchesTier(wc, rp.focus);
  return rp;
}

namespace {

// The byte-code matcher, kept out of line so that a try of a flat rule sets up no frame for it.
[[gnu::noinline]] bool matchCode(rule_WorkContext* wc, TryRecord& tr, int r, const RuleParts& parts,
                                 bool first_checked) {
  const uint8_t* focus = parts.focus;
  // Only when the focus cannot switch the match tier, so that the contexts read this tier.
  const bool plainFocus = parts.plainFocus;
  wc->applied = 0;
  if (plainFocus && !parts.leftTested && contextRefuses(wc, parts.left, tr.p - 1, -1)) return false;
  wc->variables_bound = 0;
  wc->feature_value = 0;
  wc->saved_tiers[1] = wc->saved_tiers[2] = nullptr;
  int start = tr.p;
  if (first_checked) {
    ++focus;
    ++start;
    wc->skip_step = 1;
  } else {
    wc->skip_step = 0;
  }
  int F = rule_MatchFocus(wc, focus, start, tr.E);
  if (F > 0) {
    int a = F - tr.p;
    wc->focus_len = static_cast<int16_t>(a);
    const uint8_t* left = wc->cursor;
    const bool known = left == parts.left;
    const uint8_t* right = known ? parts.right : nextPart(wc, left);
    // An empty context matches without a call.
    auto context = [wc](const uint8_t* c, int pos, int dir) {
      return code(wc, c) == ruleop::kEnd || rule_MatchContext(wc, c, pos, dir);
    };
    if (!(plainFocus && contextRefuses(wc, right, F, 1)) && context(left, tr.p - 1, -1) && context(right, F, 1)) {
      ++tr.changes;
      applyChange(wc, tr, r, known ? parts.change : nextPart(wc, right), a);
      if (wc->applied && !wc->halted) tr.any_applied = true;
    }
  }
  if (wc->variables_bound) std::memset(wc->variables, 0, wc->view.variable_count + 1u);
  wc->match_tier = tr.def_match;
  return wc->applied != 0;
}

}  // namespace

bool rule_MatchAndApply(rule_WorkContext* wc, TryRecord& tr, int r, const RuleParts& parts, bool first_checked) {
  if (parts.flat && (!first_checked || parts.flat->firstLiteral)) return rule_MatchFlat(wc, tr, r, parts, first_checked);
  return matchCode(wc, tr, r, parts, first_checked);
}

}  // namespace lmrule
