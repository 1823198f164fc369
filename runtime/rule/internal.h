// Shared pieces of the interpreter: bounded reads of the byte code and the
// tiers, the try record, and the matcher and rewrite entry points.
#pragma once

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#define LM_RULE_X86 1
#endif

#include "lm/rule.h"
#include "lm/rule_code.h"

namespace lmrule {

#if defined(LM_RULE_X86)
// The build targets the plain x86-64 set: the scans and tail moves that use the 32-byte
// registers are chosen at run time, the byte-at-a-time forms elsewhere.
inline const bool kRuleWide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

__attribute__((target("avx2"))) inline __m256i load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
#endif

inline uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Byte code read that never leaves the pool: past its end everything reads as
// the part terminator.
inline uint8_t code(const rule_WorkContext* wc, const uint8_t* c) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(c) - reinterpret_cast<uintptr_t>(wc->view.pool);
  return at < wc->view.pool_size ? *c : ruleop::kEnd;
}

// The same read with the pool held in registers, for a loop that stores through the context
// (which may alias the view): the pool does not change while a rule is matched.
struct CodeReader {
  const uint8_t* pool;
  uintptr_t size;
  explicit CodeReader(const rule_WorkContext* wc) : pool(wc->view.pool), size(wc->view.pool_size) {}
  uint8_t operator()(const uint8_t* c) const {
    return reinterpret_cast<uintptr_t>(c) - reinterpret_cast<uintptr_t>(pool) < size ? *c : ruleop::kEnd;
  }
};

// Symbol at a 1-based position, or -1 outside the tier buffer.
inline int sym(const uint8_t* tier, int pos) {
  return pos >= 1 && pos <= kRuleTierBytes ? tier[pos - 1] : -1;
}

using ruleop::isFocusLiteral;

struct FlatRule;

// Per-try state shared by the runner, the matcher and the rewrite.
struct TryRecord {
  int rule;        // rule being tried; moved beyond the set to end it
  int16_t p;       // try position
  int16_t E;       // span end (last position; boundary at E + 1)
  int32_t* hist;   // tier 1 symbol counts over the span, 256 entries; the boundary's starts at 2
  int16_t S;       // span start (the leading boundary)
  bool hist_stale; // counted again when next asked: an action may have changed anything
  int32_t boundary_base;  // the boundary's count less the boundaries standing in the span
  int16_t advance;
  bool group;
  bool any_applied;
  bool stop;       // the stop code ended the set
  uint32_t changes;  // changes tried on the span (each may have changed the counts)
  uint8_t* def_match;
  uint8_t* def_output;
};

inline const uint8_t* ruleCode(const rule_WorkContext* wc, int r) {
  return wc->view.pool + rd32(wc->view.rule_offsets + 4 * (r - 1)) - 1;
}

// Start of the part after the one beginning at c.
inline const uint8_t* nextPart(const rule_WorkContext* wc, const uint8_t* c) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(c) - reinterpret_cast<uintptr_t>(wc->view.pool);
  if (at >= wc->view.pool_size) return c + 1;
  const void* end = std::memchr(c, ruleop::kEnd, wc->view.pool_size - at);
  return end ? static_cast<const uint8_t*>(end) + 1 : wc->view.pool + wc->view.pool_size + 1;
}

bool symbolTest(rule_WorkContext* wc, uint8_t op, uint8_t operand, int s, bool in_focus);
// The first item of a rule's focus as a plain table test of one symbol, read as the focus reads
// its first symbol (no filler skipped, every variable unbound as at the start of a try), so
// that a scan can pass over positions where the rule cannot match. kAny: no such test.
struct FirstTest {
  enum Kind : uint8_t { kAny, kNothing, kSymbol, kNotSymbol, kRow, kNotRow, kValue } kind = kAny;
  uint8_t symbol = 0;
  bool noBoundary = false;       // kSymbol of a test op: never the boundary
  bool boundaryAllowed = false;  // kRow of a variable's restriction: the boundary counts too
  const uint8_t* row = nullptr;  // one byte per symbol 14..175; null: the row names no table
  uint8_t tier = 0;  // 0: the match tier; n: tier n, read at the position itself (no filler skipped)
  bool accepts(int s) const {
    if (s < 0) return false;
    const bool inRange = s >= kRuleFirstSymbol && s <= kRuleLastSymbol;
    const bool boundary = s == kRuleBoundary;
    switch (kind) {
      case kAny: return true;
      case kNothing: return false;
      case kSymbol: return s == symbol && !(noBoundary && boundary);
      case kNotSymbol: return !boundary && s != symbol;
      case kRow: return (boundaryAllowed || !boundary) && row && inRange && row[s - kRuleFirstSymbol] != 0;
      case kNotRow: return !boundary && !(row && inRange && row[s - kRuleFirstSymbol] != 0);
      case kValue: return !boundary && row && inRange && row[s - kRuleFirstSymbol] == 1;
    }
    return true;
  }
};
FirstTest rule_FirstTest(const rule_WorkContext* wc, int r);
// Whether rule r can only apply right after the span's start: its left context opens with the
// boundary and its focus keeps the match tier.
bool rule_LeftAnchored(const rule_WorkContext* wc, int r);
// Where the parts of rule r begin, found once per run of the rule instead of at every try.
struct RuleParts {
  const uint8_t* focus = nullptr;
  const uint8_t* left = nullptr;
  const uint8_t* right = nullptr;
  const uint8_t* change = nullptr;
  uint8_t first = 0;        // first focus byte
  bool plainFocus = false;  // the focus never switches the match tier, so the contexts read this one
  bool leftTested = false;  // a plan's neighbour test before each try covers the left context's first item
  const FlatRule* flat = nullptr;  // the plan's flat form of the rule (flat.h), or null
};
RuleParts rule_Parts(const rule_WorkContext* wc, int r);
// Tests of which the symbol at one position must pass at least one for a rule to match: what
// the first position read by a part of the rule can take, or a wider set. Empty: any symbol.
struct SymbolSet {
  static constexpr int kMax = 8;
  FirstTest tests[kMax];
  int count = 0;
  bool withinSpan = false;  // the position is read by a focus item, so it lies inside the span
  bool any() const { return count == 0; }
};
// For the symbol after a try position (fillers skipped): the focus after its first item when
// that item is one symbol, then the right context. For the symbol before it: the left context.
SymbolSet rule_NextSet(const rule_WorkContext* wc, const RuleParts& parts);
SymbolSet rule_PreviousSet(const rule_WorkContext* wc, const RuleParts& parts);
// A set of the 256 byte values, one bit each (a plan holds several per rule: bits keep it
// within the caches); also a group's members by their place in it (at most 256).
struct SymbolBits {
  uint64_t w[4] = {};
  bool has(unsigned s) const { return (w[s >> 6] >> (s & 63)) & 1u; }
  void add(unsigned s) { w[s >> 6] |= uint64_t{1} << (s & 63); }
  void addAll(const SymbolBits& o) {
    for (int i = 0; i < 4; ++i) w[i] |= o.w[i];
  }
  int count() const {
    return __builtin_popcountll(w[0]) + __builtin_popcountll(w[1]) + __builtin_popcountll(w[2]) +
           __builtin_popcountll(w[3]);
  }
  bool empty() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
  bool operator==(const SymbolBits&) const = default;
  static SymbolBits all() {
    SymbolBits b;
    for (uint64_t& x : b.w) x = ~uint64_t{0};
    return b;
  }
};
using MemberBits = SymbolBits;

// A set of the 256 byte values laid out for a byte-shuffle lookup of many symbols at once: bit h of
// low[n] stands for symbol 16h + n, bit h of high[n] for symbol 128 + 16h + n. Not used: no test.
struct SymbolTable {
  bool used = false;
  uint8_t low[16] = {};
  uint8_t high[16] = {};
  static SymbolTable of(const SymbolBits& bits) {
    SymbolTable t;
    t.used = true;
    for (int s = 0; s < 256; ++s)
      if (bits.has(static_cast<uint8_t>(s))) (s < 128 ? t.low : t.high)[s & 15] |= static_cast<uint8_t>(1u << ((s >> 4) & 7));
    return t;
  }
  void addAll(const SymbolTable& o) {
    used = used || o.used;
    orInto(low, o.low);
    orInto(high, o.high);
  }
  // Sixteen bytes as two words: a group's members are joined at each change of its live set.
  static void orInto(uint8_t* to, const uint8_t* from) {
    uint64_t a[2], b[2];
    std::memcpy(a, to, sizeof a);
    std::memcpy(b, from, sizeof b);
    a[0] |= b[0];
    a[1] |= b[1];
    std::memcpy(to, a, sizeof a);
  }
};

// What a set run needs of one rule, read from its byte code. A plan of the whole base holds
// one per rule with every test; without one the runner works out only the parts and the mode
// at each run and tries the rule without the symbol tests (all of them "any").
struct RulePlan {
  RuleParts parts;
  uint8_t mode = 0;           // 1..16, 99 for a tier switch
  bool anchored = false;      // rule_LeftAnchored
  bool firstTested = false;   // the first focus item is a one-symbol test: `first` holds its symbols
  bool nextAny = true;        // no test of the symbol after the position
  bool nextWithinSpan = false;
  bool previousAny = true;
  uint8_t firstTier = 0;      // 0: `first` tests the match tier; n: tier n
  uint8_t previousTier = 0;   // n: the symbol of tier n right before the position may pass `previousOn`
  uint16_t firstCount = 256;  // symbols in `first`
  uint8_t firstList[64] = {};  // the symbols of `first`, when there are at most 64
  // `first`, and `next` and (without a test of another tier) `previous` with the filler, as
  // tables for a scan that tests many positions at a time.
  SymbolTable firstTable, nextTable, previousTable;
  SymbolBits first = SymbolBits::all();
  SymbolBits next = SymbolBits::all();
  SymbolBits previous = SymbolBits::all();
  SymbolBits previousOn;
};
bool decodeBase(const rule_Base* base, rule_BaseView& view);
// The parts and mode of rule r only, as a run without a plan needs them.
void rule_PlanParts(const rule_WorkContext* wc, int r, RulePlan& plan);

// Position after the focus matched from pos, or 0.
int rule_MatchFocus(rule_WorkContext* wc, const uint8_t* c, int pos, int E);
bool rule_MatchContext(rule_WorkContext* wc, const uint8_t* c, int pos, int dir);
// Tries rule r at tr.p; first_checked: the runner already compared the first focus byte.
bool rule_MatchAndApply(rule_WorkContext* wc, TryRecord& tr, int r, const RuleParts& parts, bool first_checked);
void applyChange(rule_WorkContext* wc, TryRecord& tr, int r, const uint8_t* change, int a);
void histogram(int32_t* hist, const uint8_t* tier, int from, int to, int sign);

}  // namespace lmrule

// A plan of one base: its rules' RulePlan, looked up by rule number.
struct rule_Plan {
  const rule_Base* base;
  const uint8_t* blob;
  uint32_t blob_size;
  uint16_t rule_count;
  const lmrule::RulePlan* rules;  // rule r at rules[r - 1]
  rule_BaseView view;             // the base decoded and checked once
};
