// Rule base selection and the rule set runner: span marking, the key-symbol
// filter and the scanning modes.
#include <algorithm>
#include <cstring>
#include <optional>

#include "internal.h"

using namespace lmrule;

namespace {

bool fits(uint32_t size, uint32_t off, uint64_t bytes) { return off <= size && bytes <= size - off; }

// Rows of a 162-byte table at off that lie inside the blob.
uint16_t rowsInside(uint32_t size, uint32_t off, uint32_t width) {
  if (off > size || width == 0) return 0;
  return static_cast<uint16_t>(std::min<uint32_t>((size - off) / width, 254));
}

}  // namespace

bool lmrule::decodeBase(const rule_Base* base, rule_BaseView& v) {
  v = rule_BaseView{};
  if (!base || !base->blob || base->blob_size < static_cast<uint32_t>(kRuleDescriptorBytes)) return false;
  const uint8_t* b = base->blob;
  const uint32_t size = base->blob_size;
  v.base = base;
  v.tier_count = rd16(b);
  v.rule_count = rd16(b + 2);
  v.variable_count = rd16(b + 4);
  v.value_count = rd32(b + 32);
  if (v.tier_count != 5 || v.variable_count > kRuleMaxVariables) return false;
  auto at = [&](int field) { return rd32(b + field); };
  const uint32_t sets = base->set_count;
  if (!fits(size, at(8), 2ull * sets) || !fits(size, at(12), 2ull * sets)) return false;
  if (!fits(size, at(36), 2ull * v.variable_count) || !fits(size, at(40), 4ull * v.rule_count)) return false;
  for (int field = 44; field <= 68; field += 4)
    if (!fits(size, at(field), v.rule_count)) return false;
  if (at(72) > size) return false;
  v.first = b + at(8);
  v.last = b + at(12);
  v.classes = b + at(16);
  v.class_count = rowsInside(size, at(16), kRuleTableRow);
  v.features = b + at(20);
  v.feature_values = b + at(24);
  v.feature_out = b + at(28);
  v.feature_count = std::min({rowsInside(size, at(20), kRuleTableRow), rowsInside(size, at(24), kRuleTableRow),
                              rowsInside(size, at(28), v.value_count)});
  v.variables = b + at(36);
  v.rule_offsets = b + at(40);
  v.left_min = b + at(44);
  v.right_min = b + at(48);
  v.change_len = b + at(52);
  v.left_in_group = b + at(56);
  v.group_span = b + at(60);
  v.key1 = b + at(64);
  v.key2 = b + at(68);
  v.pool = b + at(72);
  v.pool_size = size - at(72);
  for (uint32_t r = 0; r < v.rule_count; ++r) {
    uint32_t off = rd32(v.rule_offsets + 4 * r);
    if (off < 1 || off > v.pool_size) return false;
  }
  for (uint32_t s = 0; s < sets; ++s) {
    int16_t f = static_cast<int16_t>(rd16(v.first + 2 * s)), l = static_cast<int16_t>(rd16(v.last + 2 * s));
    bool empty = f == 0 && l == 0;
    if (!empty && (f < 1 || l < f || l > v.rule_count)) return false;
  }
  if (base->halt_rule <= v.rule_count || base->main_set > sets) return false;
  return true;
}

namespace {

// Boundary symbols standing in the span's tier 1 positions.
int32_t boundariesInSpan(const rule_WorkContext* wc, const TryRecord& tr) {
  int32_t n = 0;
  const uint8_t* t = wc->tiers[0] + tr.S;
  for (size_t left = tr.E > tr.S ? static_cast<size_t>(tr.E - tr.S) : 0; left > 0;) {
    const auto* at = static_cast<const uint8_t*>(std::memchr(t, kRuleBoundary, left));
    if (!at) break;
    ++n;
    left -= static_cast<size_t>(at + 1 - t);
    t = at + 1;
  }
  return n;
}

#if defined(LM_RULE_X86)
inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The lanes of x whose symbol is in t. The shuffle reads a table byte by the low four bits
// (within each half of the vector) and gives zero where the index has its top bit set, which
// splits the symbols at 128.
__attribute__((target("avx2"))) inline unsigned lanesIn(const SymbolTable& t, __m256i x) {
  const __m256i bits = _mm256_broadcastsi128_si256(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128));
  const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F)));
  const __m256i low = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(t.low)), x);
  const __m256i high =
      _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(t.high)), _mm256_xor_si256(x, _mm256_set1_epi8(-128)));
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_or_si256(low, high), bit), _mm256_setzero_si256());
  return ~static_cast<unsigned>(_mm256_movemask_epi8(none));
}
#endif

// keysPresent when the counts may be stale: they are taken again, or a rule keyed by the
// boundary alone asks for the boundaries only.
__attribute__((noinline)) bool keysPresentCounting(const rule_WorkContext* wc, TryRecord& tr, uint8_t k1, uint8_t k2,
                                                   bool only_first) {
  // The span's own two boundaries count, less the interior ones it began with: only a span
  // that began with two or more of those needs the scan.
  if (k1 == kRuleBoundary && (only_first || k2 == kRuleBoundary))
    return tr.boundary_base > 0 || tr.boundary_base + boundariesInSpan(wc, tr) != 0;
  std::memset(tr.hist, 0, 256 * sizeof *tr.hist);
  histogram(tr.hist, wc->tiers[0], tr.S + 1, tr.E, 1);
  tr.hist[kRuleBoundary] += tr.boundary_base;
  tr.hist_stale = false;
  return tr.hist[k1] != 0 && (only_first || tr.hist[k2] != 0);
}

// Whether the rule's key symbols stand in the span. The counts are taken when first asked after
// an action.
inline bool keysPresent(const rule_WorkContext* wc, TryRecord& tr, int r, bool only_first) {
  const uint8_t k1 = wc->view.key1[r - 1], k2 = wc->view.key2[r - 1];
  if (tr.hist_stale) return keysPresentCounting(wc, tr, k1, k2, only_first);
  return tr.hist[k1] != 0 && (only_first || tr.hist[k2] != 0);
}

struct Scan {
  rule_WorkContext* wc;
  TryRecord& tr;
  int S;
  int last;                // last rule of the set
  const RulePlan* plans;   // the base's plan, rule r at plans[r - 1]; null: none (or a plain scan)
  std::optional<RulePlan> scratch = std::nullopt;

  bool ended() const { return wc->halted || tr.stop || tr.rule > last; }

  int modeOf(int r) const {
    if (plans) return plans[r - 1].mode;
    const int m = code(wc, ruleCode(wc, r));
    return m > 100 ? m - 100 : m;
  }

  // Without a plan, the parts and mode of rule r.
  const RulePlan& unplanned(int r) {
    rule_PlanParts(wc, r, scratch.emplace());
    return *scratch;
  }

  // The parts of rule r; without a plan worked out into `scratch`.
  const RuleParts& partsOf(int r, RuleParts& scratch) const {
    if (plans) return plans[r - 1].parts;
    scratch = rule_Parts(wc, r);
    return scratch;
  }

  // Next position of a left-to-right scan. A rule that applied without
  // consuming anything and without shortening the span would be tried at the
  // same place for ever: such a scan moves on by one.
  int next(int p, int advance, int end_before) const {
    int step = advance + 1;
    if (step <= 0 && tr.E >= end_before) step = 1;
    return p + step;
  }

  // First position in [p, last] whose match-tier symbol is s, or 0. The next one mostly stands
  // a few positions on: a call to memchr would cost more than the scan.
  int nextWith(uint8_t s, int p, int last) const {
    if (p < 1) p = 1;
    if (last > kRuleTierBytes) last = kRuleTierBytes;
    const uint8_t* t = tr.def_match;
#if defined(LM_RULE_X86)
    const __m128i want = _mm_set1_epi8(static_cast<char>(s));
    for (; p + 15 <= last; p += 16)
      if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(t + p - 1), want))))
        return p + __builtin_ctz(m);
#endif
    for (; p <= last; ++p)
      if (t[p - 1] == s) return p;
    return 0;
  }

  // First position in [p, last] (last within the tier) whose symbol is in `bits`, or 0.
  static int nextIn(const SymbolBits& bits, const uint8_t* tier, int p, int last) {
    for (; p <= last; ++p)
      if (bits.has(tier[p - 1])) return p;
    return 0;
  }

  // What the scans of a group test at a position, named as in a rule's plan: the symbol at the
  // position and the match-tier symbol right before it.
  struct GroupTests {
    const SymbolTable& firstTable;
    const SymbolTable& nextTable;
    const SymbolTable& previousTable;
    const SymbolBits& first;
  };

  // nextIn for the first symbols of a rule. Thirty-two positions at a time, a position is passed
  // over when its symbol refuses them, or when the symbol right after or right before it is no
  // filler and refuses the neighbour test (the positions it keeps are tested one by one as before).
  template <class Tests>
  int nextFirst(const Tests& t, const uint8_t* tier, int p, int last) const {
#if defined(LM_RULE_X86)
    if (kRuleWide && t.firstTable.used) return nextBy32(t, tier, p, last);
#endif
    return nextIn(t.first, tier, p, last);
  }

  // nextFirst from right to left: the last such position in [lo, p] (lo at least 1), or 0.
  int previousFirst(const RulePlan& t, const uint8_t* tier, int p, int lo) const {
#if defined(LM_RULE_X86)
    if (kRuleWide && t.firstTable.used) return previousBy32(t, tier, p, lo);
#endif
    return previousIn(t.first, tier, p, lo);
  }

  static int previousIn(const SymbolBits& bits, const uint8_t* tier, int p, int lo) {
    for (; p >= lo; --p)
      if (bits.has(tier[p - 1])) return p;
    return 0;
  }

#if defined(LM_RULE_X86)
  template <class Tests>
  __attribute__((target("avx2"))) int nextBy32(const Tests& t, const uint8_t* tier, int p, int last) const {
    // Positions p..p+31 are tier[p-1..p+30]; their neighbours on the match tier are read from
    // p-1 to p+32, all inside the tier buffer. Positions past `last` are masked off.
    const uint8_t* match = tr.def_match;
    for (; p >= 2 && p <= last && p + 32 <= kRuleTierBytes; p += 32) {
      unsigned mask = lanesIn(t.firstTable, load32(tier + p - 1));
      if (mask && t.nextTable.used) mask &= lanesIn(t.nextTable, load32(match + p));
      if (mask && t.previousTable.used) mask &= lanesIn(t.previousTable, load32(match + p - 2));
      if (last - p < 31) mask &= (1u << (last - p + 1)) - 1;
      if (mask) return p + __builtin_ctz(mask);
      if (last - p < 32) return 0;
    }
    return nextIn(t.first, tier, p, last);
  }

  __attribute__((target("avx2"))) int previousBy32(const RulePlan& t, const uint8_t* tier, int p, int lo) const {
    // Positions p-31..p are tier[p-32..p-1]; their neighbours are read from p-32 to p+1.
    // Positions before `lo` are masked off.
    const uint8_t* match = tr.def_match;
    for (; p >= lo && p >= 33 && p < kRuleTierBytes; p -= 32) {
      unsigned mask = lanesIn(t.firstTable, load32(tier + p - 32));
      if (mask && t.nextTable.used) mask &= lanesIn(t.nextTable, load32(match + p - 31));
      if (mask && t.previousTable.used) mask &= lanesIn(t.previousTable, load32(match + p - 33));
      if (p - lo < 31) mask &= ~((1u << (31 - (p - lo))) - 1);
      if (mask) return p - 31 + 31 - __builtin_clz(mask);
      if (p - lo < 32) return 0;
    }
    return previousIn(t.first, tier, p, lo);
  }
#endif

  // Last position in [first, p] whose match-tier symbol is s, or 0.
  int previousWith(uint8_t s, int p, int first) const {
    if (first < 1) first = 1;
    if (p > kRuleTierBytes) p = kRuleTierBytes;
    const uint8_t* t = tr.def_match;
#if defined(LM_RULE_X86)
    const __m128i want = _mm_set1_epi8(static_cast<char>(s));
    for (; p - 15 >= first; p -= 16)
      if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(t + p - 16), want))))
        return p - 15 + 31 - __builtin_clz(m);
#endif
    for (; p >= first; --p)
      if (t[p - 1] == s) return p;
    return 0;
  }

  // Whether the symbol `first` (literal, on the match tier) or one of the rule's first symbols
  // (on `tier`) stands in [from, to] (within the tier). The counts of tier 1, when they are up to
  // date, answer for the whole span without a scan: no count, no such symbol in the span, nor in
  // [from, to] inside it.
  bool standsIn(bool literal, uint8_t first, const RulePlan* known, const uint8_t* tier, int from, int to) const {
    const bool counted = !tr.hist_stale && tier == wc->tiers[0];
    if (literal) {
      if (counted) return tr.hist[first] != 0;
      return std::memchr(tr.def_match + from - 1, first, static_cast<size_t>(to - from + 1)) != nullptr;
    }
    if (counted && known->firstCount <= sizeof known->firstList) {
      for (int i = 0; i < known->firstCount; ++i)
        if (tr.hist[known->firstList[i]] != 0) return true;
      return false;
    }
    // Elsewhere the scan itself answers, which also passes over places the neighbours refuse.
    return nextFirst(*known, tier, from, to) != 0;
  }

  // Whether the symbols before and after p (fillers skipped) refuse a try of the rule there.
  bool neighbourRefuses(const RulePlan& rp, int p) const {
    if (!rp.nextAny) {
      int q = p + 1;
      while (q <= kRuleTierBytes && tr.def_match[q - 1] == kRuleFiller) ++q;
      if (q > kRuleTierBytes || (rp.nextWithinSpan && q > tr.E) || !rp.next.has(tr.def_match[q - 1])) return true;
    }
    if (!rp.previousAny) {
      int q = p - 1;
      while (q >= 1 && tr.def_match[q - 1] == kRuleFiller) --q;
      const bool taken = q >= 1 && rp.previous.has(tr.def_match[q - 1]);
      // A test of another tier reads the position right before p.
      if (!taken && !(rp.previousTier && p >= 2 && rp.previousOn.has(wc->tiers[rp.previousTier - 1][p - 2])))
        return true;
    }
    return false;
  }

  // Whether the rule's first focus item takes the symbol at p (of its tier).
  bool firstTakes(const RulePlan& rp, int p) const {
    const uint8_t* tier = rp.firstTier ? wc->tiers[rp.firstTier - 1] : tr.def_match;
    return rp.first.has(tier[p - 1]);
  }

  bool tryAt(int r, const RuleParts& parts, int p, bool first_checked) {
    if (!first_checked && isFocusLiteral(parts.first)) {
      // The first focus symbol is not looked for across fillers: a plain
      // literal there must be the symbol at p, and the focus goes on after it.
      if (p > tr.E || sym(tr.def_match, p) != parts.first) return false;
      first_checked = true;
    }
    tr.p = static_cast<int16_t>(p);
    return rule_MatchAndApply(wc, tr, r, parts, first_checked);
  }

  // Modes 1 to 8: one rule. Kept out of the set's loop, as the group runner is: inlined there,
  // the loops of all three run short of registers.
  __attribute__((noinline)) void single(int r, int mode) {
    const int lo = S + 1 + wc->view.left_min[r - 1];
    const int rmin = wc->view.right_min[r - 1];
    const bool firstByte = mode <= 4;
    const int extra = firstByte ? 0 : 1;
    const bool leftToRight = mode % 2 == 1;
    const bool firstOnly = mode == 3 || mode == 4 || mode == 7 || mode == 8;
    const RulePlan* known = plans ? &plans[r - 1] : nullptr;
    const uint8_t first = known ? known->parts.first : code(wc, ruleCode(wc, r) + 1);
    // A rule whose focus opens with a plain symbol can only be tried where that symbol
    // stands, so the scan jumps from one to the next instead of stepping every position.
    const bool fast = !wc->plain_scan;
    const bool literal = fast && (firstByte || isFocusLiteral(first));
    // Otherwise a first item that tests one symbol passes over the positions it refuses.
    const bool tested = !literal && known && known->firstTested;
    const uint8_t* firstTier = tested && known->firstTier ? wc->tiers[known->firstTier - 1] : tr.def_match;
    // Most rules find no place to try in a span: the rest is prepared only for one that does.
    if (literal || tested) {
      const int top = leftToRight ? tr.E - rmin + extra : tr.E - rmin + 1;
      const int from = std::max(lo, 1), to = std::min(top, static_cast<int>(kRuleTierBytes));
      if (from > to || !standsIn(literal, first, known, firstTier, from, to)) return;
    }
    const RulePlan& rp = plans ? plans[r - 1] : unplanned(r);
    const RuleParts& parts = rp.parts;
    // A rule anchored at the span's start ("# _") can only be tried while nothing but fillers
    // stands between the start and the position.
    const bool anchored = rp.anchored;
    auto anchorEnd = [&] {
      if (!anchored) return kRuleTierBytes;
      int q = S + 1;
      while (q < kRuleTierBytes && (tr.def_match[q - 1] == kRuleFiller || tr.def_match[q - 1] == kRuleBoundary)) ++q;
      return q;
    };
    int anchoredEnd = anchorEnd();
    // Only a try can end the set: the scan asks after each one.
    bool applied = false;
    if (leftToRight) {
      for (int p = lo; p <= tr.E - rmin + extra && p <= anchoredEnd;) {
        const int bound = std::min(tr.E - rmin + extra, anchoredEnd);
        // The next place the first item and the neighbours allow: only a try changes the span.
        for (;; ++p) {
          if (literal && (p = nextWith(first, p, bound)) == 0) break;
          if (tested && (p = nextFirst(rp, firstTier, p, bound)) == 0) break;
          if (p > bound) {
            p = 0;
            break;
          }
          if (!literal && firstByte && sym(tr.def_match, p) != first) continue;
          if (!neighbourRefuses(rp, p)) break;
        }
        if (p == 0) break;
        tr.advance = 0;
        const int before = tr.E;
        if (tryAt(r, parts, p, firstByte)) {
          applied = true;
          anchoredEnd = anchorEnd();  // the change may have put fillers at the start
        }
        if (ended()) break;
        p = next(p, tr.advance, before);
        if (applied && firstOnly) break;
      }
    } else {
      for (int p = std::min(tr.E - rmin + 1, anchoredEnd); p >= lo; --p) {
        if (literal && (p = previousWith(first, p, lo)) == 0) break;
        if (tested && (p = previousFirst(rp, firstTier, p, lo)) == 0) break;
        if (!literal && firstByte && sym(tr.def_match, p) != first) continue;
        tr.advance = 0;
        if (neighbourRefuses(rp, p)) continue;
        if (tryAt(r, parts, p, firstByte)) applied = true;
        if (ended() || (applied && firstOnly)) break;
      }
    }
    if (applied && firstOnly && !ended()) tr.rule += wc->view.left_in_group[r - 1];
  }

  // Modes 9 to 16: the group headed by rule r shares one scan.
  __attribute__((noinline)) void group(int r, int mode) {
    const int span = wc->view.group_span[r - 1];
    const int lastMember = std::min(r + span, last);
    const int lo = S + 1 + wc->view.left_min[r - 1];
    const int rmin = wc->view.right_min[r - 1];
    const bool leftToRight = mode % 2 == 1;
    const bool firstMember = mode >= 13;        // members until one applies
    const bool firstPosition = mode == 11 || mode == 12 || mode == 15 || mode == 16;
    tr.group = true;
    bool appliedAny = false;
    // A member is tried only while its key symbol stands in the span, which only a change can
    // alter: the members that can be tried are known again after each change. With a plan,
    // only positions holding a symbol the first test of one of them takes can see an
    // application, and a member is only tried where its own first test takes the symbol
    // standing there at that moment (an earlier member may have changed it) and its
    // neighbours do not refuse it. A plain scan asks every member at every position.
    const bool cached = !wc->plain_scan;
    MemberBits live;  // members by their place in the group (at most 256)
    SymbolBits firsts, previous;
    // `firsts` and (all members testing the match tier only) `previous` with the filler, as
    // tables for the scan.
    SymbolTable firstTable, previousTable;
    const SymbolTable noTest;
    bool filtered = false, anyPrevious = true, known = false;
    uint32_t knownAt = tr.changes - 1;
    // Whether a member can be tried depends on its key symbol alone: the members are asked for
    // by key, each key once (a group with more keys asks member by member).
    struct Keyed {
      int member;  // the first member with the key
      MemberBits members;
    };
    constexpr int kKeys = 8;
    Keyed keyed[kKeys];
    int keys = 0;
    for (int m = r; m <= lastMember && keys <= kKeys; ++m) {
      int k = 0;
      while (k < keys && wc->view.key1[keyed[k].member - 1] != wc->view.key1[m - 1]) ++k;
      if (k == keys && ++keys <= kKeys) keyed[k].member = m;
      if (k < kKeys) keyed[k].members.add(m - r);
    }
    auto recount = [&] {
      knownAt = tr.changes;
      MemberBits now;
      if (keys <= kKeys) {
        for (int k = 0; k < keys; ++k)
          if (keysPresent(wc, tr, keyed[k].member, true)) now.addAll(keyed[k].members);
      } else {
        for (int m = r; m <= lastMember; ++m)
          if (keysPresent(wc, tr, m, true)) now.add(m - r);
      }
      // The symbols the members take change only with the members.
      if (known && now == live) return;
      known = true;
      live = now;
      firsts = previous = SymbolBits{};
      firstTable = previousTable = SymbolTable{};
      filtered = plans != nullptr;
      anyPrevious = plans == nullptr;
      for (int m = r; m <= lastMember && plans; ++m) {
        if (!live.has(m - r)) continue;
        const RulePlan& mp = plans[m - 1];
        filtered = filtered && mp.firstTested && mp.firstTier == 0;
        firsts.addAll(mp.first);
        firstTable.addAll(mp.firstTable);
        // A member whose left context may read another tier is not refused by the match tier.
        anyPrevious = anyPrevious || mp.previousAny || mp.previousTier != 0;
        previous.addAll(mp.previous);
        previousTable.addAll(mp.previousTable);
      }
      if (anyPrevious) previousTable = SymbolTable{};
    };
    auto refresh = [&]() __attribute__((always_inline)) {
      if (cached && knownAt != tr.changes) recount();
    };
    // No member can be tried where the symbol before the position refuses them all (a try at
    // the position changes nothing before it).
    auto previousRefuses = [&](int p) {
      if (anyPrevious) return false;
      int q = p - 1;
      while (q >= 1 && tr.def_match[q - 1] == kRuleFiller) --q;
      return q < 1 || !previous.has(tr.def_match[q - 1]);
    };
    RuleParts scratch;
    auto atPosition = [&](int p) {
      tr.advance = -2;
      bool here = false;
      if (previousRefuses(p)) return false;
      for (int m = r; m <= lastMember; ++m) {
        refresh();
        if (cached ? !live.has(m - r) : !keysPresent(wc, tr, m, true)) continue;
        if (plans && (!firstTakes(plans[m - 1], p) || neighbourRefuses(plans[m - 1], p))) continue;
        if (tryAt(m, partsOf(m, scratch), p, false)) {
          here = true;
          if (firstMember) break;
        }
        if (ended()) break;
      }
      return here;
    };
    // No member left to try: nothing changes the span any more.
    auto none = [&]() __attribute__((always_inline)) {
      refresh();
      return cached && live.empty();
    };
    if (leftToRight) {
      for (int p = lo; p <= tr.E - rmin + 1 && !ended() && !none();) {
        if (filtered && (p = nextFirst(GroupTests{firstTable, noTest, previousTable, firsts}, tr.def_match, p, tr.E - rmin + 1)) == 0)
          break;
        const int before = tr.E;
        bool here = atPosition(p);
        appliedAny |= here;
        p = next(p, here ? tr.advance : 0, before);
        if (here && firstPosition) break;
      }
    } else {
      for (int p = tr.E - rmin + 1; p >= lo && !ended() && !none(); --p) {
        if (filtered && !firsts.has(tr.def_match[p - 1])) continue;
        bool here = atPosition(p);
        appliedAny |= here;
        if (here && firstPosition) break;
      }
    }
    tr.group = false;
    if (ended()) return;
    tr.rule += firstPosition && appliedAny ? wc->view.left_in_group[r - 1] : span;
  }
};

}  // namespace

void rule_InitContext(rule_WorkContext* wc, rule_TierRecord* tr, uint8_t* marker_counts,
                      const rule_Base* main_base, const rule_Base* second_base) {
  std::memset(wc, 0, sizeof *wc);
  wc->tier_record = tr;
  wc->marker_counts = marker_counts;
  wc->main_base = main_base;
  wc->second_base = second_base;
  wc->tier_limit = kRuleTierLimit;
}

bool rule_CheckBase(const rule_Base* base) {
  rule_BaseView v;
  return decodeBase(base, v);
}

bool rule_UseBase(rule_WorkContext* wc, const rule_Base* base) {
  wc->tier_limit = kRuleTierLimit;
  wc->action_depth = 0;
  wc->halted = 0;
  if (wc->tier_record) {
    for (int i = 0; i < 5; ++i) wc->tiers[i] = wc->tier_record->tiers[i];
    wc->tier_record->limit = kRuleTierLimit;
  }
  wc->plan = nullptr;
  for (const rule_Plan* plan : wc->plans)
    if (base && plan && plan->base == base && plan->blob == base->blob && plan->blob_size == base->blob_size)
      wc->plan = plan;
  // A plan holds the base as it decoded and checked it.
  if (wc->plan) {
    wc->view = wc->plan->view;
  } else if (!decodeBase(base, wc->view)) {
    wc->base = nullptr;
    return false;
  }
  wc->base = base;
  std::memset(wc->variables, 0, std::min<size_t>(base->variable_area, sizeof wc->variables));
  std::memset(wc->found, 0, std::min<size_t>(base->found_flags, sizeof wc->found));
  return true;
}

bool rule_UseMainBase(rule_WorkContext* wc) { return rule_UseBase(wc, wc->main_base); }
bool rule_UseSecondBase(rule_WorkContext* wc) { return rule_UseBase(wc, wc->second_base); }

uint8_t rule_RunMain(rule_WorkContext* wc, int16_t* start, int16_t* end) {
  if (!wc->base) return 0;
  rule_RunSet(wc, wc->base->main_set, *start, end);
  return wc->halted ? 0 : 1;
}

void rule_MarkSpan(rule_WorkContext* wc, int16_t start, int16_t end) {
  for (uint8_t* t : wc->tiers) {
    std::memmove(t + start, t + start - 1, end - start + 1);
    t[start - 1] = kRuleBoundary;
    t[end + 1] = kRuleBoundary;
  }
  if (wc->marker_counts) {
    uint8_t* m = wc->marker_counts;
    std::memmove(m + start, m + start - 1, end - start + 1);
    m[start - 1] = 0;
    m[end + 1] = 0;
  }
}

void rule_UnmarkSpan(rule_WorkContext* wc, int16_t start, int16_t* end) {
  const int S = start, E = *end;
  for (uint8_t* t : wc->tiers) std::memmove(t + S - 1, t + S, E - S);
  if (wc->marker_counts) {
    uint8_t* m = wc->marker_counts;
    std::memmove(m + S - 1, m + S, E - S);
    m[E - 1] = m[E];  // the trailing boundary's count moves with it
    m[E] = 0;
  }
  *end = static_cast<int16_t>(E - 1);
}

uint8_t rule_RunSet(rule_WorkContext* wc, uint16_t set, int16_t start, int16_t* end) {
  if (!wc->base || !end || set < 1 || set > wc->base->set_count) return 0;
  const rule_BaseView& v = wc->view;
  const int first = static_cast<int16_t>(rd16(v.first + 2 * (set - 1)));
  const int last = static_cast<int16_t>(rd16(v.last + 2 * (set - 1)));
  if (start < 1 || *end < start - 1) return 0;
  if (first == 0) {
    wc->set_ran = 1;
    return 0;
  }
  // The limit never lets a write pass the smallest tier buffer.
  if (wc->tier_limit > kRuleTierLimit) wc->tier_limit = kRuleTierLimit;
  // A top-level span holds at most the limit; inside an action the marked
  // span must stay below the parked tail, which starts above the limit.
  const int room = wc->action_depth == 0 ? wc->tier_limit + 2 : wc->tier_limit;
  if (wc->halted || *end + 2 > room) {
    wc->halted = 1;
    wc->set_ran = 1;
    *end = static_cast<int16_t>(start - 1);
    return 0;
  }
  rule_MarkSpan(wc, start, *end);
  const int S = start;
  int32_t hist[256];
  TryRecord tr{};
  tr.rule = first;
  tr.E = static_cast<int16_t>(*end + 1);
  tr.S = static_cast<int16_t>(S);
  tr.hist = hist;
  tr.def_match = tr.def_output = wc->tiers[0];
  // Counted when first asked: the boundary's count starts at 2 whatever the span holds.
  tr.hist_stale = true;
  tr.boundary_base = 2 - boundariesInSpan(wc, tr);
  wc->match_tier = wc->output_tier = wc->tiers[0];
  Scan scan{wc, tr, S, last, wc->plan && !wc->plain_scan ? wc->plan->rules : nullptr};
  while (!scan.ended()) {
    const int r = tr.rule;
    const int mode = scan.modeOf(r);
    wc->mode = static_cast<int16_t>(mode);
    if (mode == 99) {
      const uint8_t* c = ruleCode(wc, r);
      int m = code(wc, c + 1), o = code(wc, c + 2);
      if (m >= 1 && m <= 5 && o >= 1 && o <= 5) {
        tr.def_match = wc->match_tier = wc->tiers[m - 1];
        tr.def_output = wc->output_tier = wc->tiers[o - 1];
      }
    } else if (mode >= 1 && mode <= 8) {
      if (keysPresent(wc, tr, r, false)) {
        scan.single(r, mode);
      } else if (scan.plans && !tr.hist_stale) {
        // Nothing changes the counts until a rule is tried: the single rules after it whose keys
        // are absent too are passed over at once.
        const RulePlan* plans = scan.plans;
        int n = r;  // rule n + 1 is plans[n]
        for (; n < last && plans[n].mode >= 1 && plans[n].mode <= 8; ++n)
          if (hist[v.key1[n]] != 0 && hist[v.key2[n]] != 0) break;
        tr.rule = n;
      }
    } else if (mode >= 9 && mode <= 16) {
      scan.group(r, mode);
    }
    if (scan.ended()) break;
    ++tr.rule;
  }
  int16_t e = tr.E;
  rule_UnmarkSpan(wc, static_cast<int16_t>(S), &e);
  if (wc->action_depth == 0 && e >= start && wc->marker_counts) {
    uint8_t* m = wc->marker_counts;
    int trailing = m[e];
    m[e] = 0;
    rule_AddCount(m, e, trailing);
  }
  wc->set_ran = 1;
  if (wc->halted) e = static_cast<int16_t>(start - 1);
  *end = e;
  return tr.any_applied ? 1 : 0;
}
