// Seeded random rule bases over random tiers: whatever the rules do, no run
// leaves the tiers, loses or creates markers, or desynchronises the tiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "rule_harness.h"

namespace {

using rule_test::Harness;
using rule_test::Result;

const char* kDecls = R"(
class vowel = "aeiou"
class cons = "bcdxyz"
feature lower = "abcdexyz"
feature upper = "ABCDEXYZ"
var V
var W in vowel
entry 3 runset
)";

struct Gen {
  std::mt19937 rng;
  const char* boundedCall = nullptr;  // a change calling an entry that declares its reach
  template <size_t N>
  const char* pick(const char* const (&options)[N]) {
    return options[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
  }
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // One rule; nested: no calls (the nested set would call itself).
  std::string rule(int mode, bool nested) {
    static const char* const plainFocus[] = {"\"a\"", "\"ab\"", "\"x\" [vowel]*", "\"e\" ...", "\"b\" $V"};
    static const char* const anyFocus[] = {"[vowel]", "$V", "{=lower}", "any([cons] !\"x\")", "", "\"a\" \"~\"",
                                           "rep(0,3, [cons])", "[cons]+ \"a\"", "rep(1,3, $W)", "$V $W", "$V $V", "[cons] {lower}"};
    static const char* const changes[] = {"\"\"", "\"q\"", "\"xyz\"", "keep pad", "keep \"u\" pad", "nochange",
                                          "\"ee\"", "\"a\" @2 \"k\" @"};
    static const char* const contexts[] = {"", " / [vowel] _", " / _ opt(\"b\") [cons]", " / # _", " / _ #",
                                           " / _ alt(\"a\" | \"e\" | #)", " / lazy(0,3, [cons]) _",
                                           " / \"b\" opt(\"a\" opt(\"c\")) _ alt(\"x\" \"y\" | [vowel])",
                                           " / @2([vowel] skip) _ \"~\"*", " / _ [cons]", " / _ !\"a\" [vowel]",
                                           " / [cons]* alt(\"a\" | #) _", " / _ rep(0,2, [vowel]) [cons]",
                                           " / $W _ alt([cons] | \"~\" \"a\")"};
    std::string focus = mode <= 4 ? pick(plainFocus) : pick(anyFocus);
    std::string change;
    int c = range(0, 9);
    if (boundedCall && c >= 6) change = boundedCall;
    else if (c == 9 && !nested) change = "call 3";
    else if (c == 8) change = "stop";
    else if (focus.find("$V") != std::string::npos && c < 2) change = "$V $V";
    else if (focus.find("{=lower}") != std::string::npos && c < 3) change = "out(upper)";
    else change = pick(changes);
    std::string ctx = pick(contexts);
    // An empty focus inserting at every position only ends at the tier limit:
    // give it a context so that it stays a rule that can also not apply.
    if (focus.empty() && ctx.empty()) ctx = " / \"a\" _";
    return focus + " -> " + change + ctx;
  }

  std::string set(int number, bool nested) {
    std::string s = "set " + std::to_string(number) + "\n";
    int rules = range(1, 6);
    for (int i = 0; i < rules; ++i) {
      int kind = range(0, 9);
      if (kind == 0) {
        int mode = range(9, 16);
        s += "group " + std::to_string(mode) + "\n";
        for (int m = range(1, 3); m > 0; --m) s += "- " + rule(mode, nested) + "\n";
        s += "end\n";
      } else if (kind == 1) {
        s += "chain\n";
        for (int m = range(1, 3); m > 0; --m) {
          int mode = range(3, 8);
          s += std::to_string(mode) + " " + rule(mode, nested) + "\n";
        }
        s += "end\n";
      } else if (kind == 2) {
        s += "tiers " + std::to_string(range(1, 2)) + " " + std::to_string(range(1, 2)) + "\n";
      } else {
        int mode = range(1, 8);
        s += std::to_string(mode) + " " + rule(mode, nested) + "\n";
      }
    }
    return s + "end\n";
  }

  std::string text(int n) {
    static const char alphabet[] = "abcdeiouxyz~~";
    std::string t;
    for (int i = 0; i < n; ++i) t += alphabet[range(0, sizeof alphabet - 2)];
    return t;
  }
};

TEST(RuleRandom, InvariantsHoldForRandomBasesAndTiers) {
  for (uint32_t seed = 1; seed <= 4000; ++seed) {
    SCOPED_TRACE(seed);
    Gen g{std::mt19937(seed)};
    std::string src = std::string(kDecls) + g.set(1, false) + g.set(3, true);
    Harness h(src);
    h.tiersTwoToFiveEqual = false;  // some changes write tier 2
    int length = seed % 25 == 0 ? g.range(1400, 1500) : g.range(0, 40);
    std::vector<int> marks;
    for (int i = 0; i < length; ++i) marks.push_back(g.range(0, 9) == 0 ? g.range(1, 3) : 0);
    std::string text = g.text(length);
    h.load(text, marks);
    Result fast = h.run(1);
    ASSERT_TRUE(h.violations.empty()) << h.violations.front() << "\n" << src;
    // The scan's shortcuts (jumping to the first symbol, refusing by one context symbol,
    // anchored rules) change nothing: the plain scan that tries every rule everywhere agrees.
    Harness plain(src);
    plain.tiersTwoToFiveEqual = false;
    plain.wc()->plain_scan = 1;
    plain.load(text, marks);
    Result slow = plain.run(1);
    ASSERT_EQ(fast.end, slow.end) << src << "\ntext: " << text;
    ASSERT_EQ(fast.applied, slow.applied) << src;
    ASSERT_EQ(fast.halted, slow.halted) << src;
    for (int n = 0; n < 5; ++n) ASSERT_EQ(fast.t[n], slow.t[n]) << "tier " << n + 1 << "\n" << src << "\ntext: " << text;
    ASSERT_EQ(fast.counts, slow.counts) << src;
  }
}

// A base run with its plan and run without one, working each rule out at every set run, agree.
TEST(RuleRandom, RunsWithAndWithoutAPlanAgree) {
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE(seed);
    Gen g{std::mt19937(seed)};
    std::string src = std::string(kDecls) + g.set(1, false) + g.set(3, true);
    std::string text = g.text(g.range(0, 40));
    Result results[2];
    for (int planned = 0; planned < 2; ++planned) {
      Harness h(src);
      h.tiersTwoToFiveEqual = false;
      if (!planned) h.dropPlan();
      h.load(text);
      results[planned] = h.run(1);
    }
    ASSERT_EQ(results[0].end, results[1].end) << src << "\ntext: " << text;
    ASSERT_EQ(results[0].applied, results[1].applied) << src;
    ASSERT_EQ(results[0].halted, results[1].halted) << src;
    for (int n = 0; n < 5; ++n) ASSERT_EQ(results[0].t[n], results[1].t[n]) << "tier " << n + 1 << "\n" << src;
  }
}

// Writes as a lexicon lookup does: an expansion from the start, every tier padded with fillers
// to a common end, nothing when that end would pass the limit. The expansion's length follows
// from the focus: not found, shorter, as long or longer, up to the declared reach.
constexpr int16_t kLookupReach = 8;
struct Lookup {
  int len = -1;  // -1: not found
  int phase = 0;
  int top = 0;   // the common end of the tiers after the write
};
Lookup lookupOf(const rule_WorkContext* wc, int s, int e) {
  Lookup l;
  if (e < s) return l;
  int sum = 0;
  for (int q = s; q <= e; ++q) sum += wc->tiers[0][q - 1];
  l.len = sum % (kLookupReach + 2) - 1;
  l.phase = sum % 3;
  l.top = std::max(e, s + l.len - 1);
  return l;
}
void writeLookup(rule_WorkContext* wc, int s, int e, const Lookup& l) {
  for (int q = s; q < s + l.len; ++q) wc->tiers[0][q - 1] = static_cast<uint8_t>("kqa"[(q + l.phase) % 3]);
  for (int t = 0; t < 5; ++t)
    for (int q = t == 0 ? s + l.len : e + 1; q <= l.top; ++q) wc->tiers[t][q - 1] = kRuleFiller;
}
uint8_t lookupLike(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  const Lookup l = lookupOf(wc, *start, *end);
  if (l.len < 0) return 0;
  if (l.top > wc->tier_limit) {
    *end = wc->tier_limit;
    return 1;
  }
  writeLookup(wc, *start, *end, l);
  *end = static_cast<int16_t>(l.top);
  return 1;
}

// lookupLike in two halves: the end it would set (what it found kept in the tier record, as a
// lexicon keeps its tier ends there), then the write.
uint8_t measureLookupLike(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  const Lookup l = lookupOf(wc, *start, *end);
  if (l.len < 0) return 0;
  int16_t* kept = wc->tier_record->ends;
  kept[0] = *end;
  kept[1] = static_cast<int16_t>(l.len);
  kept[2] = static_cast<int16_t>(l.phase);
  *end = static_cast<int16_t>(std::min<int>(l.top, wc->tier_limit));
  return 1;
}
uint8_t writeLookupLike(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  const int16_t* kept = wc->tier_record->ends;
  writeLookup(wc, *start, kept[0], Lookup{kept[1], kept[2], *end});
  return 1;
}

// An action that declares how far it writes has only that much of the tail moved out of its
// way, and the tail follows its new end once; one in two halves has the tail moved past its
// new end before it writes: tiers and markers come out as when the whole tail is parked (the
// plain scan parks it).
TEST(RuleRandom, BoundedActionsLeaveWhatParkingLeaves) {
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE(seed);
    Gen g{std::mt19937(seed)};
    g.boundedCall = "call 4";
    std::string src = std::string(kDecls) + "entry 4 lookup\n" + g.set(1, false) + g.set(3, true);
    const std::map<std::string, rule_EntryFn> fns = {{"lookup", &lookupLike}};
    int length = seed % 20 == 0 ? g.range(1380, 1500) : g.range(0, 60);
    std::vector<int> marks;
    for (int i = 0; i < length; ++i) marks.push_back(g.range(0, 4) == 0 ? g.range(1, 3) : 0);
    const bool spill = seed % 7 == 0 && length > 0;
    if (spill) marks[0] = 250;  // merged counts that must spill
    std::string text = g.text(length);
    Harness parked(src, fns);
    parked.tiersTwoToFiveEqual = false;
    parked.setReach(4, kLookupReach);
    parked.wc()->plain_scan = 1;
    parked.load(text, marks);
    Result slow = parked.run(1);
    for (bool split : {false, true}) {
      SCOPED_TRACE(split ? "split" : "bounded");
      Harness bounded(src, fns);
      bounded.tiersTwoToFiveEqual = false;
      bounded.setReach(4, kLookupReach);
      if (split) bounded.setSplit(4, &measureLookupLike, &writeLookupLike);
      bounded.load(text, marks);
      Result fast = bounded.run(1);
      // Counts merged past what a short span holds spill beyond it, and parking clears them
      // there (the caller puts such lost markers back): then both lose the same.
      ASSERT_EQ(bounded.violations, parked.violations) << src << "\ntext: " << text;
      if (!spill) {
        ASSERT_TRUE(bounded.violations.empty()) << bounded.violations.front() << "\n" << src;
      }
      ASSERT_EQ(fast.end, slow.end) << src << "\ntext: " << text;
      ASSERT_EQ(fast.applied, slow.applied) << src;
      ASSERT_EQ(fast.halted, slow.halted) << src;
      for (int n = 0; n < 5; ++n)
        ASSERT_EQ(fast.t[n], slow.t[n]) << "tier " << n + 1 << "\n" << src << "\ntext: " << text;
      ASSERT_EQ(fast.counts, slow.counts) << src << "\ntext: " << text;
    }
  }
}

// Rules made of plain one-position tests are matched from the plan's decoded form; random
// rules of that kind over random tiers come out as the byte-code matcher gives them.
struct FlatGen {
  std::mt19937 rng;
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  template <size_t N>
  std::string pick(const char* const (&options)[N]) {
    return options[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
  }

  std::string rule(int mode) {
    // Literals, tests, variables bound and compared, fillers, greedy repeats that may match
    // nothing, groups, alternatives of single tests, the span boundary; a few items that keep
    // a rule on the general matcher (opt, lazy, a longer alternative) mixed in.
    static const char* const focusItems[] = {
        "\"a\"", "\"ab\"", "[vowel]", "[!cons]", "$V", "$W", "$X", "$V $!V", "{=lower}", "{upper}", "{!lower}",
        "!\"x\"", "\"~\"", "skip", "[cons]*", "rep(2,3, [vowel])", "rep(0,2, $V)", "$W rep(1,3, $!W)",
        "any([cons] !\"x\")", "rep(1,*, !\"a\" !\"e\")", "[vowel]+"};
    static const char* const contextItems[] = {
        "#", "\"a\"", "[vowel]", "[!vowel]", "$V", "$V $!V", "$W", "$W $!W", "\"~\"", "skip", "[cons]+", "rep(0,2, [vowel])",
        "rep(1,3, $V)", "alt(\"a\" | [cons] | #)", "alt(# | !\"e\")", "rep(0,*, [cons] !\"x\")", "{lower}",
        "{!upper}", "alt($V | \"b\")", "opt(\"b\")", "lazy(0,2, [cons])", "alt(\"x\" \"y\" | [vowel])"};
    static const char* const changes[] = {"\"\"", "\"q\"", "\"xyz\"", "nochange", "keep \"u\" pad", "stop"};
    std::string focus = mode <= 4 || mode >= 9 ? pick({"\"a\"", "\"e\"", "\"~\""}) : "";
    for (int n = range(mode <= 4 ? 0 : 1, 3); n > 0; --n) focus += (focus.empty() ? "" : " ") + pick(focusItems);
    if (range(0, 3) == 0) focus += " ...";
    std::string ctx[2];
    for (std::string& c : ctx)
      for (int n = range(0, 3); n > 0; --n) c += (c.empty() ? "" : " ") + pick(contextItems);
    std::string change = pick(changes);
    const int c = range(0, 3);
    if (focus.find("$V") != std::string::npos && c == 0) change = "$V $V";
    if (focus.find("{=lower}") != std::string::npos && c == 1) change = "out(upper)";
    if (c == 2) change = "call 3";
    std::string r = focus + " -> " + change;
    if (!ctx[0].empty() || !ctx[1].empty()) r += " / " + ctx[0] + " _ " + ctx[1];
    return r;
  }

  std::string set(int number) {
    std::string s = "set " + std::to_string(number) + "\n";
    for (int i = range(1, 5); i > 0; --i) {
      if (range(0, 7) == 0) {
        const int mode = range(9, 16);
        s += "group " + std::to_string(mode) + "\n";
        for (int m = range(1, 3); m > 0; --m) s += "- " + rule(mode) + "\n";
        s += "end\n";
      } else {
        const int mode = range(1, 8);
        s += std::to_string(mode) + " " + rule(mode) + "\n";
      }
    }
    return s + "end\n";
  }
};

TEST(RuleRandom, FlatFormsMatchAsTheByteCodeMatcher) {
  int compiled = 0;
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE(seed);
    FlatGen g{std::mt19937(seed)};
    const std::string rules = g.set(1);
    // Set 3, called by the rules, runs plain rules inside a change.
    const std::string src =
        std::string(kDecls) + "var X has upper\n" + rules + "set 3\n5 [cons] -> \"a\" / _ [vowel]\nend\n";
    std::unique_ptr<Harness> flat;
    try {
      flat = std::make_unique<Harness>(src);
    } catch (const std::runtime_error&) {
      continue;  // the notation refuses a variable compared or written before it is surely bound
    }
    ++compiled;
    static const char alphabet[] = "abcdeiouxyzABE~~~\xB0\xE0";  // and bytes beyond the symbols
    std::string text;
    for (int n = g.range(0, 40); n > 0; --n) text += alphabet[g.range(0, sizeof alphabet - 2)];
    Harness general(src);
    general.dropPlan();
    Result results[2];
    int i = 0;
    for (Harness* h : {flat.get(), &general}) {
      h->tiersTwoToFiveEqual = false;
      h->load(text);
      results[i++] = h->run(1);
      ASSERT_TRUE(h->violations.empty()) << h->violations.front() << "\n" << src;
    }
    ASSERT_EQ(results[0].end, results[1].end) << src << "\ntext: " << text;
    ASSERT_EQ(results[0].applied, results[1].applied) << src << "\ntext: " << text;
    for (int n = 0; n < 5; ++n) ASSERT_EQ(results[0].t[n], results[1].t[n]) << src << "\ntext: " << text;
    ASSERT_EQ(results[0].counts, results[1].counts) << src << "\ntext: " << text;
  }
  // The notation refuses some combinations; most must still be run.
  EXPECT_GT(compiled, 1500);
}

}  // namespace
