// Applying a matched rule: replacement with tier shifting, or a module-table
// action run on the focus with the tail parked out of its way (or, for an action
// that declares how far it writes, only that much of the tail).
#include <algorithm>

#include "internal.h"

namespace lmrule {
namespace {

inline uint8_t& mc(rule_WorkContext* wc, int pos) { return wc->marker_counts[pos - 1]; }

#if defined(LM_RULE_X86)
__attribute__((target("avx2"))) inline void store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
// A tail moves in all its arrays by the same distance: one pass moves 32 bytes of each a step,
// instead of a library call per array. Moves n >= 32 bytes at offset from to offset dest in
// each of the K arrays, which may overlap as memmove allows; the 32 bytes the steps would
// overwrite before reading are read first.
template <int K>
__attribute__((target("avx2"))) void moveWide(uint8_t* const* arrays, size_t from, size_t dest, size_t n) {
  __m256i kept[K];
  if (dest < from) {
    for (int i = 0; i < K; ++i) kept[i] = load32(arrays[i] + from + n - 32);
    for (size_t off = 0; off + 32 < n; off += 32)
      for (int i = 0; i < K; ++i) store32(arrays[i] + dest + off, load32(arrays[i] + from + off));
    for (int i = 0; i < K; ++i) store32(arrays[i] + dest + n - 32, kept[i]);
  } else {
    for (int i = 0; i < K; ++i) kept[i] = load32(arrays[i] + from);
    for (size_t off = n - 32; off > 0; off = off > 32 ? off - 32 : 0)
      for (int i = 0; i < K; ++i) store32(arrays[i] + dest + off, load32(arrays[i] + from + off));
    for (int i = 0; i < K; ++i) store32(arrays[i] + dest, kept[i]);
  }
}
#endif

// Moves positions from..to (inclusive) of every tier and of the marker count
// tier to start at dest. One position (a tail that is only the span's boundary, the
// count a shift by one clears) is common enough to be done without library calls.
void moveAll(rule_WorkContext* wc, int from, int to, int dest) {
  if (to < from || dest == from) return;
  if (to == from) {
    for (uint8_t* t : wc->tiers) t[dest - 1] = t[from - 1];
    if (wc->marker_counts) wc->marker_counts[dest - 1] = wc->marker_counts[from - 1];
    return;
  }
  size_t n = static_cast<size_t>(to - from + 1);
#if defined(LM_RULE_X86)
  if (kRuleWide && n >= 32) {
    uint8_t* const arrays[6] = {wc->tiers[0], wc->tiers[1], wc->tiers[2], wc->tiers[3], wc->tiers[4],
                                wc->marker_counts};
    const size_t f = static_cast<size_t>(from - 1), d = static_cast<size_t>(dest - 1);
    if (wc->marker_counts)
      moveWide<6>(arrays, f, d, n);
    else
      moveWide<5>(arrays, f, d, n);
    return;
  }
#endif
  for (uint8_t* t : wc->tiers) std::memmove(t + dest - 1, t + from - 1, n);
  if (wc->marker_counts) std::memmove(wc->marker_counts + dest - 1, wc->marker_counts + from - 1, n);
}

void clearCounts(rule_WorkContext* wc, int from, int to) {
  if (!wc->marker_counts || to < from) return;
  if (to == from)
    wc->marker_counts[from - 1] = 0;
  else
    std::memset(wc->marker_counts + from - 1, 0, to - from + 1);
}

// Fillers at positions from..to of every tier.
void fillTiers(rule_WorkContext* wc, int from, int to) {
  if (to < from) return;
  if (to == from) {
    for (uint8_t* t : wc->tiers) t[from - 1] = kRuleFiller;
    return;
  }
  for (uint8_t* t : wc->tiers) std::memset(t + from - 1, kRuleFiller, static_cast<size_t>(to - from + 1));
}

void setLimit(rule_WorkContext* wc, int limit) {
  wc->tier_limit = static_cast<int16_t>(limit);
  if (wc->tier_record) wc->tier_record->limit = static_cast<int16_t>(limit);
}

void setAdvance(TryRecord& tr, int advance) {
  if (!tr.group || advance > tr.advance) tr.advance = static_cast<int16_t>(advance);
}

void halt(rule_WorkContext* wc, TryRecord& tr) {
  wc->halted = 1;
  wc->applied = 1;
  tr.any_applied = false;
  tr.advance = static_cast<int16_t>(tr.E - tr.p);
  tr.rule = wc->base->halt_rule;
}

// Counts of the few places a replacement removes or writes (the span-wide count is unrolled,
// which costs more for these).
inline void countPlaces(int32_t* hist, const uint8_t* tier, int from, int to, int sign) {
  for (int q = from; q <= to; ++q) hist[tier[q - 1]] += sign;
}

void replace(rule_WorkContext* wc, TryRecord& tr, int r, const uint8_t* change, int a) {
  const int p = tr.p, F = p + a;
  wc->applied = 1;
  // The writes go through byte pointers that may alias the context: what the loop reads of it
  // is held in locals.
  const CodeReader code(wc);
  int b = wc->view.change_len[r - 1];
  int d = 0;
  const bool keep = code(change) == ruleop::kKeepLength;
  if (keep && a > b) {
    d = a - b;
    b = a;
  }
  const int diff = b - a;
  uint8_t* const def = tr.def_output;
  // The counts of tier 1 follow what leaves and enters it. A change of the same length on
  // another tier (a tone tier, say) leaves them alone unless it switches to tier 1.
  int32_t* hist = tr.hist_stale || (diff == 0 && def != wc->tiers[0]) ? nullptr : tr.hist;
  int counted = p;  // the first position the counts were taken away for
  if (hist) countPlaces(hist, wc->tiers[0], p, F - 1, -1);
  if (diff != 0) {
    int e = rule_ShiftTiersBy(wc, static_cast<int16_t>(F), tr.E, static_cast<int16_t>(diff));
    if (e < 0) {
      if (hist) countPlaces(hist, wc->tiers[0], p, F - 1, 1);
      halt(wc, tr);
      return;
    }
    tr.E = static_cast<int16_t>(e);
    if (diff > 0) fillTiers(wc, F, F + diff - 1);
  }
  // Write exactly b positions from p; a change that would write more is cut.
  uint8_t* out = def;
  int pos = p;
  const int last = p + b - 1;
  const uint8_t* c = keep ? change + 1 : change;
  // Once every position is written the rest of the change has nothing left to do.
  while (pos <= last) {
    const uint8_t op = code(c);
    if (op < ruleop::kFirstOp) {
      out[pos++ - 1] = op;
      ++c;
      continue;
    }
    if (op == ruleop::kEnd) break;
    const uint8_t n = code(c + 1);
    switch (op) {
      case ruleop::kFillers:
        for (int k = 0; k < d && pos <= last; ++k) out[pos++ - 1] = kRuleFiller;
        ++c;
        continue;
      case ruleop::kTier:
      case ruleop::kGroupTier:
        if (n >= 1 && n <= 5) out = wc->tiers[n - 1];
        // The rest of the change may write tier 1 after all: its places leave the counts now.
        if (!hist && !tr.hist_stale && out == wc->tiers[0]) {
          hist = tr.hist;
          counted = pos;
          countPlaces(hist, out, pos, last, -1);
        }
        break;
      case ruleop::kTierBack:
      case ruleop::kGroupTierBack:
        out = def;
        break;
      case ruleop::kFeatureValue: {
        const rule_BaseView& v = wc->view;
        const int fv = wc->feature_value;
        if (n >= 1 && n <= v.feature_count && fv >= 1 && static_cast<uint32_t>(fv) <= v.value_count)
          out[pos - 1] = v.feature_out[(n - 1) * v.value_count + fv - 1];
        ++pos;
        break;
      }
      case ruleop::kVariable:
        if (n >= 1 && n <= wc->view.variable_count && wc->variables[n]) out[pos - 1] = wc->variables[n];
        ++pos;
        break;
      default:
        out[pos++ - 1] = op;
        ++c;
        continue;
    }
    c += 2;
  }
  if (hist) countPlaces(hist, wc->tiers[0], counted, last, 1);
  setAdvance(tr, b - 1);
}

// The first positions of the tail that a bounded action may overwrite, with their counts, kept
// aside while it runs. The rest of the tail stays in place and moves once, by what the action
// changed the focus's length.
struct TailHead {
  static constexpr int kTiers = 6;  // the five tiers and the marker counts
  int F = 0, k = 0, z = 0;
  uint8_t bytes[kTiers][kRuleMaxReach + 1];
};

// The places set aside read as the vacated ones of a parked tail: fillers, no markers. One
// position past the reach is kept too, so that the count at the action's end + 1 is always
// one of these.
void setTailHeadAside(rule_WorkContext* wc, TailHead& h, int p, int F, int E, int reach, int lowered) {
  h.F = F;
  h.k = E + 2 - F;
  const int W = std::min(std::max(F - 1, p + reach - 1), lowered);
  h.z = std::min(h.k, W - F + 2);
  const size_t z = static_cast<size_t>(h.z);
  for (int t = 0; t < 5; ++t) {
    std::memcpy(h.bytes[t], wc->tiers[t] + F - 1, z);
    std::memset(wc->tiers[t] + F - 1, kRuleFiller, z);
  }
  if (uint8_t* counts = wc->marker_counts) {
    std::memcpy(h.bytes[5], counts + F - 1, z);
    std::memset(counts + F - 1, 0, z);
  }
  setLimit(wc, wc->tier_limit - h.k);
}

// As rule_ShiftTiersBack for a tail set aside: the tail follows the action's end E.
void bringTailHeadBack(rule_WorkContext* wc, const TailHead& h, int E) {
  const int F = h.F, k = h.k, z = h.z, oldE = F + k - 2;
  int moved = 0;
  if (wc->marker_counts) {
    moved = mc(wc, E + 1);
    mc(wc, E + 1) = 0;
  }
  moveAll(wc, F + z, oldE + 1, E + 1 + z);
  for (int t = 0; t < 5; ++t) std::memcpy(wc->tiers[t] + E, h.bytes[t], static_cast<size_t>(z));
  if (wc->marker_counts) {
    std::memcpy(wc->marker_counts + E, h.bytes[5], static_cast<size_t>(z));
    rule_AddCount(wc->marker_counts, E + 1, moved);
  }
  // Places the tail left when the focus shrank read as vacated.
  clearCounts(wc, std::max(E + k + 1, F), oldE + 1);
  setLimit(wc, wc->tier_limit + k);
}

// An entry split in two: the tail moves once, past the end measured, before the write. False:
// the measured end shortens the focus, and the entry is to be run whole.
bool runSplit(rule_WorkContext* wc, TryRecord& tr, const rule_Entry& entry, int n, int a) {
  const int p = tr.p, F = p + a, L = wc->tier_limit;
  const int k = tr.E + 2 - F, lowered = L - k;
  int16_t s = static_cast<int16_t>(p), e = static_cast<int16_t>(F - 1);
  const int16_t to_end = wc->to_end;
  setLimit(wc, lowered);
  ++wc->action_depth;
  wc->set_ran = 0;
  uint8_t result = entry.measure(wc, &s, &e, static_cast<uint16_t>(n));
  const int E = result ? std::max<int>(e, p - 1) : F - 1;
  const bool overflow = E >= lowered - 1 || wc->halted;
  if (result && !overflow && E > F - 1) {
    moveAll(wc, F, tr.E + 1, E + 1);
    fillTiers(wc, F, E);
    clearCounts(wc, F, E);
  }
  if (result && !overflow && E >= F - 1) {
    e = static_cast<int16_t>(E);
    result = entry.write(wc, &s, &e, static_cast<uint16_t>(n));
  }
  --wc->action_depth;
  wc->to_end = to_end;
  setLimit(wc, wc->tier_limit + k);
  if (overflow) {
    halt(wc, tr);
    return true;
  }
  if (E < F - 1) return false;
  wc->applied = result ? 1 : 0;
  setAdvance(tr, wc->applied ? E + wc->to_end - p : 0);
  tr.E = static_cast<int16_t>(E + k - 1);
  return true;
}

void runEntry(rule_WorkContext* wc, TryRecord& tr, int n, int a) {
  const rule_Base* base = wc->base;
  const int p = tr.p, F = p + a;
  int L = wc->tier_limit;
  if (n >= base->entry_count || !base->entries[n].fn) {
    wc->applied = 0;
    return;
  }
  // The focus is marked again inside a nested set: its trailing boundary must
  // stay below the parked tail. A set that keeps calling itself ends here too,
  // long before the stack would.
  if (tr.E + 3 > L || wc->action_depth >= kRuleMaxActionDepth) {
    halt(wc, tr);
    return;
  }
  // The action may change its whole focus (a nested set often has the whole span): the counts
  // are taken again when a rule next asks for them.
  tr.hist_stale = true;
  const rule_Entry& entry = base->entries[n];
  if (entry.measure && entry.write && !wc->plain_scan && runSplit(wc, tr, entry, n, a)) return;
  const int reach = entry.reach;
  const bool bounded = reach > 0 && reach <= kRuleMaxReach && !wc->plain_scan;
  TailHead head;
  int k;
  if (bounded) {
    setTailHeadAside(wc, head, p, F, tr.E, reach, L - (tr.E + 2 - F));
    k = head.k;
  } else {
    k = rule_ShiftTiers(wc, static_cast<int16_t>(F), tr.E);
  }
  const int lowered = L - k;

  int16_t s = static_cast<int16_t>(p), e = static_cast<int16_t>(F - 1);
  ++wc->action_depth;
  int16_t to_end = wc->to_end;
  wc->set_ran = 0;
  // Every try starts with its variables unbound, the tries of a nested set too; and those
  // tries must not clear this rule's bindings or its flag, which this try clears at its end.
  // Only the base's own variables can be bound.
  const size_t bindable = wc->view.variable_count + 1u;
  uint8_t outer[kRuleMaxVariables + 1];
  std::memcpy(outer, wc->variables, bindable);
  const uint8_t outerBound = wc->variables_bound;
  std::memset(wc->variables, 0, bindable);
  uint8_t result = entry.fn(wc, &s, &e, static_cast<uint16_t>(n));
  std::memcpy(wc->variables, outer, bindable);
  wc->variables_bound = outerBound;
  wc->to_end = to_end;
  wc->applied = result ? 1 : 0;
  --wc->action_depth;
  int E = std::max<int>(e, p - 1);
  if (E >= lowered - 1 || wc->halted) {
    setLimit(wc, L);
    halt(wc, tr);
    return;
  }
  if (!wc->set_ran && wc->marker_counts) {
    // Keep the markers of the removed part of the focus.
    if (E < F - 1) {
      int sum = 0;
      for (int q = E + 1; q <= F - 1; ++q) sum += mc(wc, q);
      clearCounts(wc, E + 1, F - 1);
      if (E >= 1 && wc->tiers[1][E - 1] != kRuleBoundary) {
        rule_AddCount(wc->marker_counts, E, sum);
      } else {
        rule_AddCount(wc->marker_counts, E + 1, sum);
      }
    } else if (E > F - 1) {
      clearCounts(wc, F, E);
    }
  }
  setAdvance(tr, wc->applied ? E + wc->to_end - p : 0);
  if (bounded) {
    bringTailHeadBack(wc, head, E);
  } else {
    rule_ShiftTiersBack(wc, static_cast<int16_t>(E), static_cast<int16_t>(k));
  }
  tr.E = static_cast<int16_t>(E + k - 1);
}

}  // namespace

void histogram(int32_t* hist, const uint8_t* tier, int from, int to, int sign) {
  // A set's first count reads its whole span: eight places a step halve the loop's share.
  const uint8_t* t = tier + from - 1;
  const uint8_t* const end = tier + (to >= from ? to : from - 1);
  for (; end - t >= 8; t += 8) {
    hist[t[0]] += sign;
    hist[t[1]] += sign;
    hist[t[2]] += sign;
    hist[t[3]] += sign;
    hist[t[4]] += sign;
    hist[t[5]] += sign;
    hist[t[6]] += sign;
    hist[t[7]] += sign;
  }
  for (; t < end; ++t) hist[*t] += sign;
}

void applyChange(rule_WorkContext* wc, TryRecord& tr, int r, const uint8_t* change, int a) {
  if (code(wc, change) != ruleop::kAction) return replace(wc, tr, r, change, a);
  int n = code(wc, change + 1);
  if (n == ruleop::kActionNoChange || n == ruleop::kActionStop) {
    wc->applied = 1;
    setAdvance(tr, a - 1);
    if (n == ruleop::kActionStop) tr.stop = true;
    return;
  }
  runEntry(wc, tr, n, a);
}

}  // namespace lmrule

using namespace lmrule;

int16_t rule_ShiftTiersBy(rule_WorkContext* wc, int16_t F, int16_t E, int16_t diff) {
  if (diff == 0) return E;
  if (diff < 0) {
    int k = -diff;
    // The markers of the removed places join the first kept one.
    int sum = 0;
    if (wc->marker_counts)
      for (int q = F - k; q <= F - 1; ++q) sum += mc(wc, q);
    moveAll(wc, F, E + 1, F - k);
    if (wc->marker_counts) rule_AddCount(wc->marker_counts, F - k, sum);
    clearCounts(wc, E + 2 - k, E + 1);
    return static_cast<int16_t>(E - k);
  }
  if (E + diff + 1 >= wc->tier_limit - 1) return -1;
  moveAll(wc, F, E + 1, F + diff);
  clearCounts(wc, F, F + diff - 1);
  return static_cast<int16_t>(E + diff);
}

int16_t rule_ShiftTiers(rule_WorkContext* wc, int16_t F, int16_t E) {
  const int L = wc->tier_limit;
  const int k = E + 2 - F;
  const int dest = L - k + 1;
  moveAll(wc, F, E + 1, dest);
  // The vacated places read as fillers, so that an action growing the focus
  // without writing every tier finds no stale text or boundary there.
  const int vacatedEnd = std::min(E + 1, dest - 1);
  fillTiers(wc, F, vacatedEnd);
  clearCounts(wc, F, vacatedEnd);
  setLimit(wc, L - k);
  return static_cast<int16_t>(k);
}

int16_t rule_ShiftTiersBack(rule_WorkContext* wc, int16_t E, int16_t k) {
  const int lowered = wc->tier_limit, L = lowered + k;
  int moved = 0;
  if (wc->marker_counts) {
    moved = mc(wc, E + 1);
    mc(wc, E + 1) = 0;
  }
  moveAll(wc, lowered + 1, L, E + 1);
  if (wc->marker_counts) rule_AddCount(wc->marker_counts, E + 1, moved);
  clearCounts(wc, std::max(E + k + 1, lowered + 1), L);
  setLimit(wc, L);
  return static_cast<int16_t>(E + k - 1);
}
