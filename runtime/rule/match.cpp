// Matching one rule at one position: focus forwards, left context backwards,
// right context forwards, with fillers skipped and bounded backtracking.
#include "internal.h"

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
    if (op == 0xFF) return c;
    c += 2;
  }
}

// All tests of a group against one position (on the current match tier).
bool groupTest(rule_WorkContext* wc, const uint8_t* c, uint8_t close, int pos, bool in_focus) {
  uint8_t* tier = wc->match_tier;
  uint8_t* saved = nullptr;
  for (;;) {
    uint8_t op = code(wc, c);
    if (op == close) return true;
    if (op == 0xFF) return false;
    uint8_t operand = code(wc, c + 1);
    c += 2;
    if (op == 0xF1) {
      if (operand < 1 || operand > 5) return false;
      saved = wc->saved_tiers[0] = tier;
      tier = wc->tiers[operand - 1];
      if (sym(tier, pos) == kRuleBoundary) return false;
    } else if (op == 0xF0) {
      if (!saved) return false;
      tier = saved;
      saved = nullptr;
    } else if (op == 0xEA || op == 0xF2 || op == 0xF3 || (op >= 0xF8 && op <= 0xFD)) {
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

// Tier switch (0xEF/0xF1 n) or return (0xEE/0xF0) of a focus (slot 1) or a
// context (slot 2); either sets the skip step to 0.
bool switchTier(rule_WorkContext* wc, uint8_t op, uint8_t n, int slot) {
  wc->skip_step = 0;
  if (op == 0xEE || op == 0xF0) {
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

bool isTestOp(uint8_t op) { return op == 0xEA || (op >= 0xF2 && op <= 0xF3) || (op >= 0xF8 && op <= 0xFD); }

// Past one context item at c (nested optional parts and alternatives are
// walked by their markers, not skipped whole).
const uint8_t* nextItem(const rule_WorkContext* wc, const uint8_t* c) {
  uint8_t op = code(wc, c);
  switch (op) {
    case 0xFF: return c;
    case 0xEC: return c + 1;
    case 0xED: return c + 6;
    case 0xF4:
    case 0xF7: return groupEnd(wc, c + 3, op);
    case 0xEE: case 0xEF: case 0xF0: case 0xF1: case 0xF5: case 0xF6: return c + 2;
    default: return op == 0xEA || (op >= 0xF2 && op <= 0xF3) || (op >= 0xF9 && op <= 0xFD) ? c + 2 : c + 1;
  }
}

// From the items after an opener, the marker closing it (sub 0) or, for
// alternatives, the marker of alternative `want` at the same depth; returns
// the position after that marker, or null when there is none.
const uint8_t* findMarker(const rule_WorkContext* wc, const uint8_t* c, uint8_t opcode, int want) {
  int depth = 0;
  for (;;) {
    uint8_t op = code(wc, c);
    if (op == 0xFF) return nullptr;
    if (op == 0xF5 || op == 0xF6) {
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
  if (op == 0xEA || op == 0xFD) {
    if (operand < 1 || operand > v.variable_count) return false;
    uint8_t& val = wc->variables[operand];
    if (op == 0xEA) {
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
    case 0xF2: return s != operand;
    case 0xF3: return s == operand;
    case 0xF8: {
      if (operand < 1 || operand > v.feature_count || s > kRuleLastSymbol || s < kRuleFirstSymbol) return false;
      size_t at = (operand - 1) * kRuleTableRow + (s - kRuleFirstSymbol);
      if (v.features[at] != 1) return false;
      wc->feature_value = v.feature_values[at];
      return true;
    }
    case 0xF9: return !inRow(v.features, v.feature_count, operand, s);
    case 0xFA: return inRow(v.features, v.feature_count, operand, s);
    case 0xFB: return !inRow(v.classes, v.class_count, operand, s);
    case 0xFC: return inRow(v.classes, v.class_count, operand, s);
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
  } else if (op == 0xF3) {
    t.kind = FirstTest::kSymbol;
    t.symbol = operand;
    t.noBoundary = true;
  } else if (op == 0xF2) {
    t.kind = FirstTest::kNotSymbol;
    t.symbol = operand;
  } else if (op == 0xFC || op == 0xFB || op == 0xFA || op == 0xF9 || op == 0xF8) {
    const bool cls = op == 0xFC || op == 0xFB;
    t.row = cls ? row(v.classes, v.class_count, operand) : row(v.features, v.feature_count, operand);
    t.kind = op == 0xF8 ? FirstTest::kValue : (op == 0xFC || op == 0xFA) ? FirstTest::kRow : FirstTest::kNotRow;
  } else if (op == 0xFD && operand >= 1 && operand <= v.variable_count) {
    // Unbound: the symbol must meet the variable's restriction, if any.
    const uint8_t kind = v.variables[2 * (operand - 1)];
    const int n = v.variables[2 * (operand - 1) + 1] + 1;
    if (kind == 4 || kind == 5) {
      t.kind = FirstTest::kRow;
      t.row = kind == 4 ? row(v.classes, v.class_count, n) : row(v.features, v.feature_count, n);
      t.boundaryAllowed = true;
    }
  } else if (op == 0xFD) {
    t.kind = FirstTest::kNothing;
  }
  return t;
}

}  // namespace

FirstTest rule_FirstTest(const rule_WorkContext* wc, int r) {
  const uint8_t* c = ruleCode(wc, r) + 1;
  uint8_t op = code(wc, c), operand = code(wc, c + 1);
  if (op == 0xED) {
    // A repeat that needs a symbol reads the first one with its test.
    if (code(wc, c + 1) < 1 || realMax(code(wc, c + 2)) < 1 || !isTestOp(code(wc, c + 3))) return {};
    op = code(wc, c + 3);
    operand = code(wc, c + 4);
  }
  return testOf(wc, op, operand);
}

NextTest rule_NextTest(const rule_WorkContext* wc, const RuleParts& parts) {
  NextTest n;
  if (wc->plain_scan) return n;
  const uint8_t* c = parts.focus;
  const uint8_t op = code(wc, c);
  // A variable the first item binds needs no care: its value met the variable's restriction.
  if (isFocusLiteral(op)) {
    c += 1;
  } else if (isTestOp(op)) {
    c += 2;
  } else {
    return n;
  }
  const uint8_t op2 = code(wc, c), operand2 = code(wc, c + 1);
  if (op2 == 0xFF) {
    // A focus of one symbol: the first item of the right context, as a context reads it.
    if (!parts.plainFocus) return n;
    const uint8_t rop = code(wc, parts.right);
    const bool literal = rop < 0xE9 && rop != 0xEC;
    const bool test = rop == 0xF2 || rop == 0xF3 || (rop >= 0xF9 && rop <= 0xFC);
    if (literal || test) n.test = testOf(wc, rop, code(wc, parts.right + 1));
    return n;
  }
  if (!isFocusLiteral(op2) && !isTestOp(op2)) return n;
  n.test = testOf(wc, op2, operand2);
  n.withinSpan = true;
  return n;
}

int rule_MatchFocus(rule_WorkContext* wc, const uint8_t* c, int pos, int E) {
  wc->to_end = 0;
  for (;;) {
    uint8_t op = code(wc, c);
    if (op == 0xFF) {
      wc->cursor = c + 1;
      wc->last_pos = static_cast<int16_t>(pos);
      return pos;
    }
    const bool literal = isFocusLiteral(op);
    if (literal || isTestOp(op) || op == 0xED || op == 0xF4 || op == 0xF7) {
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
      case 0xEB:
        pos = E + 1;
        wc->to_end = 1;
        ++c;
        break;
      case 0xEC:
        skipFillers(wc->match_tier, pos, 1);
        ++c;
        break;
      case 0xED: {
        wc->repeat_max = static_cast<int16_t>(realMax(code(wc, c + 2)));
        wc->repeat_operand = code(wc, c + 4);
        int n = greedy(wc, pos, 1, wc->repeat_max, true, code(wc, c + 3), wc->repeat_operand, nullptr, 0, true, E);
        if (n < code(wc, c + 1)) return 0;
        if (n) wc->skip_step = 1;
        c += 6;
        break;
      }
      case 0xF4: {
        wc->repeat_max = static_cast<int16_t>(realMax(code(wc, c + 2)));
        int n = greedy(wc, pos, 1, wc->repeat_max, false, 0, 0, c + 3, 0xF4, true, E);
        if (n < code(wc, c + 1)) return 0;
        if (n) wc->skip_step = 1;
        c = groupEnd(wc, c + 3, 0xF4);
        break;
      }
      case 0xF7:
        if (pos > E || !groupTest(wc, c + 1, 0xF7, pos, true)) return 0;
        ++pos;
        wc->skip_step = 1;
        c = groupEnd(wc, c + 1, 0xF7);
        break;
      case 0xEE:
      case 0xF0:
      case 0xEF:
      case 0xF1:
        if (!switchTier(wc, op, code(wc, c + 1), 1)) return 0;
        c += 2;
        break;
      default:
        if (isTestOp(op)) {
          if (pos > E || !symbolTest(wc, op, code(wc, c + 1), sym(wc->match_tier, pos), true)) return 0;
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
  if (code(wc, c) == 0xFF) return true;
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
    uint8_t op = code(wc, c);
    if (op == 0xFF) {
      wc->backtrack_depth = 0;
      wc->context_pos = static_cast<int16_t>(pos);
      return true;
    }
    bool ok = true;
    switch (op) {
      case 0xEC:
        skipFillers(wc->match_tier, pos, dir);
        ++c;
        break;
      case 0xED: {
        int n = greedy(wc, pos, dir, realMax(code(wc, c + 2)), true, code(wc, c + 3), code(wc, c + 4), nullptr, 0,
                       false, 0);
        ok = n >= code(wc, c + 1);
        if (ok) wc->skip_step = static_cast<int16_t>(dir);
        c += 6;
        break;
      }
      case 0xF4: {
        int n = greedy(wc, pos, dir, realMax(code(wc, c + 2)), false, 0, 0, c + 3, 0xF4, false, 0);
        ok = n >= code(wc, c + 1);
        if (ok) wc->skip_step = static_cast<int16_t>(dir);
        c = groupEnd(wc, c + 3, 0xF4);
        break;
      }
      case 0xEE:
      case 0xF0:
      case 0xEF:
      case 0xF1:
        ok = switchTier(wc, op, code(wc, c + 1), 2);
        c += 2;
        break;
      case 0xF5:
        if (code(wc, c + 1) == 1) {
          ok = push(kOptional, c + 2, 0);
          const uint8_t* after = ok ? findMarker(wc, c + 2, 0xF5, 0) : nullptr;
          if (!after) return false;  // malformed or too deep
          c = after;
        } else {
          c += 2;
        }
        break;
      case 0xF6: {
        uint8_t sub = code(wc, c + 1);
        if (sub == 1) {
          if (!push(kAlternatives, c + 2, 0)) return false;
          c += 2;
        } else if (sub == 0) {
          c += 2;
        } else {
          // The next alternative's marker: this one matched.
          const uint8_t* after = findMarker(wc, c + 2, 0xF6, 0);
          if (!after) return false;
          c = after;
        }
        break;
      }
      case 0xF7: {
        int min = code(wc, c + 1);
        for (int k = 0; k < min && ok; ++k) ok = one(false, 0, 0, c + 3, 0xF7);
        if (ok && !push(kLazy, c, static_cast<uint16_t>(min))) return false;
        c = groupEnd(wc, c + 3, 0xF7);
        break;
      }
      default:
        if (op == 0xEA || (op >= 0xF2 && op <= 0xF3) || (op >= 0xF9 && op <= 0xFD)) {
          ok = one(true, op, code(wc, c + 1), nullptr, 0);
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
        const uint8_t* next = findMarker(wc, cur, 0xF6, count + 1);
        if (next) {
          c = next;
          ok = true;
        } else {
          --depth;
        }
      } else {
        if (count > realMax(code(wc, cur + 2)) || !one(false, 0, 0, cur + 3, 0xF7)) {
          --depth;
        } else {
          wc->level_positions[top] = static_cast<int16_t>(pos);
          wc->level_steps[top] = wc->skip_step;
          c = groupEnd(wc, cur + 3, 0xF7);
          ok = true;
        }
      }
      wc->backtrack_depth = static_cast<int16_t>(depth);
    }
  }
}

namespace {

bool switchesTier(const rule_WorkContext* wc, const uint8_t* c) {
  for (uint8_t op; (op = code(wc, c)) != 0xFF; ++c)
    if (op >= 0xEE && op <= 0xF1) return true;
  return false;
}

// A context that opens with a plain symbol or class test can refuse the try by that one symbol
// before the other parts are matched: rules such as "# _" or "[x]* _ #" would otherwise match
// a long focus or a far context at every position of the span only to fail on it. Such a test
// binds nothing, so the outcome of the try is the same.
bool contextRefuses(rule_WorkContext* wc, const uint8_t* context, int pos, int dir) {
  uint8_t op = code(wc, context);
  bool literal = op < 0xE9 && op != 0xEC;
  bool test = op == 0xF2 || op == 0xF3 || (op >= 0xF9 && op <= 0xFC);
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

bool rule_MatchAndApply(rule_WorkContext* wc, TryRecord& tr, int r, const RuleParts& parts, bool first_checked) {
  const uint8_t* focus = parts.focus;
  // Only when the focus cannot switch the match tier, so that the contexts read this tier.
  const bool plainFocus = parts.plainFocus;
  wc->applied = 0;
  if (plainFocus && contextRefuses(wc, parts.left, tr.p - 1, -1)) return false;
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
    if (!(plainFocus && contextRefuses(wc, right, F, 1)) && rule_MatchContext(wc, left, tr.p - 1, -1) &&
        rule_MatchContext(wc, right, F, 1)) {
      applyChange(wc, tr, r, known ? parts.change : nextPart(wc, right), a);
      if (wc->applied && !wc->halted) tr.any_applied = true;
    }
  }
  if (wc->variables_bound) std::memset(wc->variables, 0, wc->view.variable_count + 1u);
  wc->match_tier = tr.def_match;
  return wc->applied != 0;
}

}  // namespace lmrule
