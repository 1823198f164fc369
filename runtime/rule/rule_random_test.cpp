// Seeded random rule bases over random tiers: whatever the rules do, no run
// leaves the tiers, loses or creates markers, or desynchronises the tiers.
#include <gtest/gtest.h>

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
    if (c == 9 && !nested) change = "call 3";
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

}  // namespace
