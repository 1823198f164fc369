// Interpreter behaviour over small rule bases written in the rule notation.
// Every run also checks the harness invariants (guards, marker sums, tiers).
#include <gtest/gtest.h>

#include <cstdio>

#include "rule_harness.h"

namespace {

using rule_test::Harness;
using rule_test::Result;

// Writes the declaration of a class holding each byte from kRuleFirstSymbol to kRuleLastSymbol.
// Bytes go in as \xNN escapes, since the range takes in characters such as the backslash that the
// quoted notation could read as syntax.
std::string allSymbols() {
  std::string s = "class all = \"";
  char buf[8];
  for (int b = kRuleFirstSymbol; b <= kRuleLastSymbol; ++b) {
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    s += buf;
  }
  // The closing quote and line break must both be here, because kDecls appends further
  // declarations that need their own lines.
  return s + "\"\n";
}

// Declarations shared by the tests below. W binds only vowels and X only symbols with the feature
// lower, while V is free. The entry line lets a change such as "call 3" run set 3 as a nested set.
// The two feature lists run in parallel, so out(upper) can turn "a" into "A".
const std::string kDecls = allSymbols() + R"(
class vowel = "aeiou"
class cons = "bcdfghjklmnpqrstvwxyz"
class odd = "acegikmoqsuwy"
feature lower = "abcdefghijklmnopqrstuvwxyz"
feature upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
var V
var W in vowel
var X has lower
entry 3-9 runset
)";

// Wraps the rules as set 1, the set that the tests then start with run(1). The body needs no line
// break at its end, and an empty body gives a set without rules.
std::string base(const std::string& body) { return std::string(kDecls) + "set 1\n" + body + "\nend\n"; }

struct Case {
  const char* name;
  const char* rules;
  const char* input;
  const char* expect;
  // A case that leaves this field out gets 0, not -1, and is then checked for no application at
  // all.
  int applied;  // -1: not checked
};

// Builds a new harness for each case, so no tiers, bindings or violations carry over. Only tier 1
// is compared; changes to the other tiers show up here only as violations.
void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(base(c.rules));
    h.load(c.input);
    Result r = h.run(1);
    EXPECT_EQ(r.t[0], c.expect);
    if (c.applied >= 0) {
      EXPECT_EQ(r.applied, c.applied);
    }
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(h.violations.empty()) << h.violations.front();
  }
}

// In "xaxa" the focus fits at positions 2 and 4, which separates the modes that change both (1, 2,
// 5, 6) from those that take the leftmost (3, 7) or rightmost (4, 8). The applied value stays 1
// even when two places change: it tells whether the run changed something, not how often. Forward
// and backward modes expect equal output, as these matches do not affect each other.
TEST(RuleModes, EachModeWithTwoPossibleMatches) {
  runTable({
      {"1 every match, left to right", R"(1 "a" -> "b")", "xaxa", "xbxb", 1},
      {"2 every match, right to left", R"(2 "a" -> "b")", "xaxa", "xbxb", 1},
      {"3 leftmost only", R"(3 "a" -> "b")", "xaxa", "xbxa", 1},
      {"4 rightmost only", R"(4 "a" -> "b")", "xaxa", "xaxb", 1},
      {"5 every position", R"(5 "a" -> "b")", "xaxa", "xbxb", 1},
      {"6 every position, right to left", R"(6 "a" -> "b")", "xaxa", "xbxb", 1},
      {"7 leftmost only", R"(7 "a" -> "b")", "xaxa", "xbxa", 1},
      {"8 rightmost only", R"(8 "a" -> "b")", "xaxa", "xaxb", 1},
      {"9 all positions", "group 9\n- \"a\" -> \"1\"\n- \"b\" -> \"2\"\nend", "ab", "12", 1},
      {"10 all positions right to left", "group 10\n- \"a\" -> \"1\"\n- \"b\" -> \"2\"\nend", "ab", "12", 1},
      {"11 first position only", "group 11\n- \"a\" -> \"1\"\n- \"b\" -> \"2\"\nend", "ab", "1b", 1},
      {"12 last position only", "group 12\n- \"a\" -> \"1\"\n- \"b\" -> \"2\"\nend", "ab", "a2", 1},
      {"13 all positions", "group 13\n- \"a\" -> \"1\"\n- \"b\" -> \"2\"\nend", "ab", "12", 1},
      {"14 all positions right to left", "group 14\n- \"a\" -> \"1\"\n- \"b\" -> \"2\"\nend", "ab", "12", 1},
      {"15 first application only", "group 15\n- \"a\" -> \"1\"\n- \"b\" -> \"2\"\nend", "ab", "1b", 1},
      {"16 last application only", "group 16\n- \"a\" -> \"1\"\n- \"b\" -> \"2\"\nend", "ab", "a2", 1},
      // 9 tries every member at a position, 13 stops at the first that applies.
      {"9 chains members", "group 9\n- \"a\" -> \"b\"\n- \"b\" -> \"c\"\nend", "a", "c", 1},
      {"13 first member only", "group 13\n- \"a\" -> \"b\"\n- \"b\" -> \"c\"\nend", "a", "b", 1},
      {"no match", R"(5 "q" -> "b")", "xaxa", "xaxa", 0},
      {"mode 100 rule has no effect", "", "abc", "abc", 0},
  });
}

// The first case on "ax": "a" becomes "1", the chain's other two rules are skipped although the
// third would fit "x", and the rule after the chain still runs and gives "14". A member that fails
// does not end the chain, and a group inside a chain counts as one member.
TEST(RuleModes, ChainsSkipTheirRestAfterAnApplication) {
  runTable({
      {"first applies", "chain\n7 \"a\" -> \"1\"\n7 \"a\" -> \"2\"\n7 \"x\" -> \"3\"\nend\n5 \"x\" -> \"4\"", "ax",
       "14", 1},
      {"first fails, second applies", "chain\n7 \"q\" -> \"1\"\n7 \"a\" -> \"2\"\n7 \"x\" -> \"3\"\nend", "ax", "2x",
       1},
      {"group in a chain skips the chain", "chain\ngroup 11\n- \"a\" -> \"1\"\nend\n7 \"x\" -> \"3\"\nend", "ax",
       "1x", 1},
      {"group in a chain that fails goes on", "chain\ngroup 11\n- \"q\" -> \"1\"\nend\n7 \"x\" -> \"3\"\nend", "ax",
       "a3", 1},
  });
}

// The filler is "~". Fillers crossed inside a focus are replaced with it ("a~b" becomes "c"),
// while those crossed in a context stay ("b~~a" becomes "b~~c"). A class test fails on the
// boundary even when negated: in "aca" the first "a" has only the boundary to its left and stays,
// and the last one follows "c" and changes.
TEST(RuleMatch, FillersContextsAndBoundaries) {
  runTable({
      {"mode 5 does not start on a filler", R"(5 "a" -> "b" / # _)", "~a", "~b", 1},
      {"first-byte check at the filler", R"(1 "a" -> "b")", "~a", "~b", 1},
      {"left context skips fillers", R"(5 "a" -> "c" / "b" _)", "b~~a", "b~~c", 1},
      {"right context skips fillers", R"(5 "a" -> "c" / _ "b")", "a~~b", "c~~b", 1},
      {"focus skips inner fillers", R"(5 "ab" -> "c")", "a~b", "c", 1},
      {"word start at the boundary", R"(5 "a" -> "b" / # _)", "aa", "ba", 1},
      {"word end at the boundary", R"(5 "a" -> "b" / _ #)", "aa", "ab", 1},
      {"class test fails on the boundary", R"(5 "a" -> "b" / [!vowel] _)", "aca", "acb", 1},
      {"focus to the end of the span", R"(7 "b" ... -> "X")", "abcd", "aX", 1},
      {"bytes above 175 belong to no class", R"(5 [!cons] -> "n")", "\xC8z", "nz", 1},
      {"class of every symbol still misses 200", "5 [all] -> \"n\"", "\xC8", "\xC8", 0},
      {"literal bytes the byte code reserves", "5 \"\xEA\" -> \"v\"", "a\xEA", "av", 1},
      // Past the boundaries only literal and variable tests reach; they read
      // nothing outside the tier buffer (its guards are poisoned).
      {"left context past the first position", R"(5 "a" -> "b" / "x" # _)", "a", "a", 0},
      {"right repeat runs to the end of the tier", R"(5 "a" -> "b" / _ # rep(0,*, !"q") "q")", "a", "a", 0},
      {"left repeat runs to the start of the tier", R"(5 "a" -> "b" / rep(0,*, !"q") # _)", "a", "b", 1},
  });
}

// Lazy repeats start at their minimum and grow only when what follows fails: in "qaax" one vowel
// leaves "a" where "x" is needed, so a second is taken, while "qaaax" would need a third and
// exceeds the maximum. Greedy repeats take as much as they may, so rep(0,2) on "xaaa" leaves one
// "a". Tests within any() all look at one position.
TEST(RuleMatch, BacktrackingAndRepeats) {
  runTable({
      {"second alternative", R"(5 "q" -> "Q" / _ alt("1" | "2" | "3") "x")", "q2x", "Q2x", 1},
      {"third alternative", R"(5 "q" -> "Q" / _ alt("1" | "2" | "3") "x")", "q3x", "Q3x", 1},
      {"no alternative", R"(5 "q" -> "Q" / _ alt("1" | "2" | "3") "x")", "q4x", "q4x", 0},
      {"lazy repeat grows on backtracking", R"(5 "q" -> "Q" / _ lazy(1,2, [vowel]) "x")", "qaax", "Qaax", 1},
      {"lazy repeat stops at its maximum", R"(5 "q" -> "Q" / _ lazy(1,2, [vowel]) "x")", "qaaax", "qaaax", 0},
      {"optional part skipped", R"(5 "q" -> "Q" / _ opt("b") "c")", "qc", "Qc", 1},
      {"optional part taken", R"(5 "q" -> "Q" / _ opt("b") "c")", "qbc", "Qbc", 1},
      {"nested backtracking into an earlier level", R"(5 "q" -> "Q" / _ opt("a") alt("a" | "b") "c")", "qabc",
       "Qabc", 1},
      {"left optional read outwards", R"(5 "q" -> "Q" / "c" opt("b") _)", "cbq", "cbQ", 1},
      {"greedy repeat in the focus", R"(5 "x" [vowel]+ -> "V")", "xaeiob", "Vb", 1},
      {"greedy repeat needs its minimum", R"(5 "x" rep(2,3, [vowel]) -> "V")", "xab", "xab", 0},
      {"greedy repeat stops at its maximum", R"(5 "x" rep(0,2, [vowel]) -> "V")", "xaaa", "Va", 1},
      {"greedy repeat of a test group", R"(5 "x" rep(1,*, [cons] !"z") -> "V")", "xbcz", "Vz", 1},
      {"one position passing a group", R"(5 any([cons] !"b") -> "C")", "bc", "bC", 1},
      {"tier switch in a test group", R"(5 any([vowel] @2 "+" @) -> "V")", "ae", "ae", 0},
  });
}

// Bindings must be dropped between attempts. In "abb" the first try binds V to "a" and fails on
// "b"; the next try has to bind V afresh to "b" to give "axb". In "aab", $V $!V fails at the first
// "a" because its neighbour is equal, and matches from the second.
TEST(RuleMatch, VariablesAndFeatures) {
  runTable({
      {"variable seen again in the right context", R"(5 $V -> "x" / _ $V)", "aab", "xab", 1},
      {"second try starts unbound", R"(5 $V -> "x" / _ $V)", "abb", "axb", 1},
      {"restricted variable", R"(5 $W -> "V" $W)", "ab", "Vab", 1},
      {"feature restriction of row 0", R"(5 $X -> "!")", "aB", "!B", 1},
      {"variable differs", R"(5 $V $!V -> "d")", "aab", "ad", 1},
      {"feature output", R"(5 {=lower} -> out(upper))", "ab1", "AB1", 1},
      {"has and has not", R"(5 {!lower} -> "-" / {lower} _)", "aB", "a-", 1},
      {"variable written by the change", R"(5 "x" $V -> $V $V)", "xq", "qq", 1},
  });
}

// Checks that markers survive a change of length. In the first case "ab" with counts 1 and 2
// becomes "c": the first count stays in place and the 2 moves on to "x". When no symbol follows,
// the dropped count goes to the one before, so {1, 2} becomes {3}.
TEST(RuleRewrite, GrowShrinkAndMarkerCounts) {
  struct MarkCase {
    const char* name;
    const char* rules;
    const char* input;
    // One count per input symbol; an empty list loads as zeros.
    std::vector<int> marks;
    const char* expect;
    // Tier 2 holds "." at each loaded position unless a test gives it other text, so a "~" here
    // marks a place that the change added.
    const char* tier2;
    // These add up to the same total as the marks, except where the whole span is deleted and no
    // symbol is left to carry them.
    std::vector<int> counts;
  };
  const std::vector<MarkCase> cases = {
      {"shrink keeps the dropped count on the next symbol", R"(5 "ab" -> "c")", "abx", {1, 2, 0}, "cx", "..",
       {1, 2}},
      {"grow pads the other tiers", R"(5 "a" -> "xyz")", "ab", {3, 1}, "xyzb", ".~~.", {3, 0, 0, 1}},
      {"keep length pads with fillers", R"(5 "abc" -> keep pad)", "abc", {1, 1, 1}, "~~~", "...", {1, 1, 1}},
      {"keep length with a short change", R"(5 "abc" -> keep "x" pad)", "abc", {0, 0, 2}, "x~~", "...",
       {0, 0, 2}},
      {"deleting the last symbol keeps its count", R"(5 "a" -> "")", "xa", {1, 2}, "x", ".", {3}},
      {"deleting everything keeps nothing", R"(5 "a" -> "")", "a", {2}, "", "", {}},
      {"insertion into an empty span", R"(7 -> "ab")", "", {}, "ab", "~~", {0, 0}},
      {"insertion before the end", R"(7 -> "z" / _ #)", "ab", {0, 1}, "abz", "..~", {0, 1, 0}},
      {"no change counts as applied", R"(7 "a" -> nochange)", "aa", {}, "aa", "..", {0, 0}},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(base(c.rules));
    h.load(c.input, c.marks);
    Result r = h.run(1);
    EXPECT_EQ(r.t[0], c.expect);
    EXPECT_EQ(r.t[1], c.tier2);
    EXPECT_EQ(r.counts, c.counts);
    EXPECT_TRUE(h.violations.empty()) << h.violations.front();
  }
}

// A stop counts as an application, so applied is 1 even though the text is unchanged. Changes made
// before the stop are kept: in the group case "a" has become "b" at position 1 before "x" stops
// the set at position 2.
TEST(RuleRewrite, StopEndsTheSetInBothDirections) {
  runTable({
      {"stop left to right", "5 \"a\" -> stop\n5 \"a\" -> \"b\"", "xaxa", "xaxa", 1},
      {"stop right to left", "6 \"a\" -> stop\n5 \"a\" -> \"b\"", "xaxa", "xaxa", 1},
      {"rules before the stop ran", "5 \"x\" -> \"y\"\n6 \"a\" -> stop\n5 \"a\" -> \"b\"", "xaxa", "yaya", 1},
      {"stop inside a group", "group 9\n- \"x\" -> stop\n- \"a\" -> \"b\"\nend\n5 \"a\" -> \"c\"", "ax", "bx", 1},
  });
}

// Sets 3 and 4 are reached through calls from set 1 and work within the focus of the calling rule.
// Sets 5 and 6 are run directly.
TEST(RuleRewrite, NestedSetsAndTierSelection) {
  const std::string src = std::string(kDecls) + R"(
set 1
  5 "ab" -> call 3
  5 "q" -> call 4
end
set 3
  5 "a" -> ""
  5 "b" -> ""
end
set 4
  5 "q" -> "qq"
end
set 5
  tiers 2 2
  5 "." -> "2"
end
set 6
  5 "." -> "1"
end
)";
  {
    SCOPED_TRACE("a nested set that empties its focus moves the counts on");
    Harness h(src);
    // The nested set deletes "a" and "b", leaving the focus empty, so both of their counts must
    // land on "x", which lies outside it: 1 + 1 + 0 = 2.
    h.load("abx", {1, 1, 0});
    Result r = h.run(1);
    EXPECT_EQ(r.t[0], "x");
    EXPECT_EQ(r.counts, std::vector<int>({2}));
    EXPECT_TRUE(h.violations.empty()) << h.violations.front();
  }
  {
    SCOPED_TRACE("a nested set that grows its focus brings the tail back");
    Harness h(src);
    h.load("xqy", {1, 1, 1});
    Result r = h.run(1);
    // Just one "q" is added, so a mode 5 rule does not match again on what it has just written.
    EXPECT_EQ(r.t[0], "xqqy");
    EXPECT_EQ(r.t[1], "..~.");
    EXPECT_EQ(r.counts, std::vector<int>({1, 1, 0, 1}));
    EXPECT_TRUE(h.violations.empty()) << h.violations.front();
  }
  {
    SCOPED_TRACE("tier selection lasts for its set only");
    Harness h(src);
    // Set 5 writes tier 2 alone, so the harness must not demand that tiers 2 to 5 stay equal.
    h.tiersTwoToFiveEqual = false;
    h.load("ab");
    Result r = h.run(5);
    EXPECT_EQ(r.t[0], "ab");
    EXPECT_EQ(r.t[1], "22");
    r = h.run(6);
    EXPECT_EQ(r.t[0], "ab");
    EXPECT_TRUE(h.violations.empty()) << h.violations.front();
  }
}

// In the first case tier 2 has vowels at positions 2 and 4 and tier 1 at 1 and 3, so "axax" can
// only come from reading tier 2. In the filler case tier 1 has "~" where tier 2 has "a": a context
// on tier 2 must not skip a position because tier 1 has a filler there.
TEST(RuleMatch, TestsOfAnotherTierReadItsOwnSymbols) {
  struct TierCase {
    const char* name;
    const char* rules;
    const char* tier1;
    const char* tier2;
    const char* expect;
  };
  // Tier 1 and tier 2 disagree at every place, so that a test read on the wrong tier shows.
  const std::vector<TierCase> cases = {
      {"a focus group switching to tier 2", "5 any(@2 [vowel]) -> \"x\"", "abab", "baba", "axax"},
      {"a focus group of the match tier", "5 any([cons] !\"c\") -> \"x\"", "bcab", "aeio", "xcax"},
      {"a left context on tier 2", "5 \"b\" -> \"x\" / @2([vowel]) _", "bbbb", "babe", "bbxb"},
      {"alternatives on both tiers", "5 \"b\" -> \"x\" / alt(\"a\" | @2([vowel])) _", "abbcb", "aaeba",
       "axxcb"},
      {"a tier 2 context after fillers", "5 \"b\" -> \"x\" / @2([vowel]) _", "~b~b", "a.ae", "~x~x"},
      {"alternatives on both tiers in a group", "group 9\n- \"b\" -> \"x\" / alt(\"a\" | @2([vowel])) _\nend",
       "abbcb", "aaeba", "axxcb"},
  };
  for (const TierCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string outputs[2];
    // The first pass uses the scan's shortcuts and the second tries every rule everywhere. Both
    // are held to the fixed expectation, so an error they share is caught too.
    for (int plain = 0; plain < 2; ++plain) {
      Harness h(base(c.rules));
      h.tiersTwoToFiveEqual = false;
      h.wc()->plain_scan = static_cast<uint8_t>(plain);
      h.load(c.tier1, {}, c.tier2);
      outputs[plain] = h.run(1).t[0];
      EXPECT_TRUE(h.violations.empty()) << h.violations.front();
    }
    EXPECT_EQ(outputs[0], c.expect);
    EXPECT_EQ(outputs[1], c.expect);
  }
}

TEST(RuleMatch, ScansByASymbolSetWithManyGapsFindEveryPlace) {
  // "odd" has more gaps than a scan tests at once: the scan's wider test takes the letters in
  // some gaps too ("b", "d", ...), which must still be refused, in each direction, as the first
  // symbol and as a neighbour, across fillers, in long spans.
  const std::string pad(20, 'z');
  // The texts are std::string because they are put together from the padding at run time.
  struct ScanCase {
    const char* name;
    const char* rules;
    std::string input;
    std::string expect;
  };
  const std::vector<ScanCase> cases = {
      {"first symbol, left to right", R"(5 [odd] -> "X" / _ "b")", pad + "abdbcbe~bfb" + pad + "yb",
       pad + "XbdbXbX~bfb" + pad + "Xb"},
      {"first symbol, right to left", R"(6 [odd] -> "X" / _ "b")", pad + "abdbcbe~bfb" + pad + "yb",
       pad + "XbdbXbX~bfb" + pad + "Xb"},
      {"symbol after", R"(5 "b" -> "X" / _ [odd])", pad + "bababdbcb~ybz" + pad + "bf",
       pad + "XaXabdXcX~ybz" + pad + "bf"},
      {"symbol before", R"(5 "b" -> "X" / [odd] _)", pad + "abdbcb~bfbz" + pad + "yb",
       pad + "aXdbcX~bfb" + std::string(21, 'z') + "yX"},
  };
  // The padding is "z", which is not in "odd", so it makes the span long without adding matches.
  // In the first case "a", "c" and "e" each come before a "b", the last across a filler, and
  // change, while "f" before "b" must be refused.
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int plain = 0; plain < 2; ++plain) {
      Harness h(base(c.rules));
      h.wc()->plain_scan = static_cast<uint8_t>(plain);
      h.load(c.input);
      EXPECT_EQ(h.run(1).t[0], c.expect) << "plain scan: " << plain;
      EXPECT_TRUE(h.violations.empty()) << h.violations.front();
    }
  }
}

TEST(RuleMatch, RepeatOverAFullSpanEndsAtTheSpanEnd) {
  Harness h(base(R"(5 "x" [vowel]* -> "V")"));
  // The text is 1500 symbols long, and nothing but the end of the span stops the repeat.
  h.load("x" + std::string(1499, 'a'));
  Result r = h.run(1);
  EXPECT_EQ(r.t[0], "V");
  EXPECT_TRUE(h.violations.empty()) << h.violations.front();
}

// The rule adds two symbols. From 1494 the text grows to 1496 and fits; from 1495 it would reach
// 1497, and the run halts with nothing applied and an end of 0.
TEST(RuleRewrite, OverflowAtTheTierLimit) {
  const std::string src = base(R"(7 "a" -> "abc")");
  for (int length : {1494, 1495}) {
    SCOPED_TRACE(length);
    Harness h(src);
    h.load("a" + std::string(length - 1, 'x'), {1});
    Result r = h.run();  // the main set through rule_RunMain
    if (length == 1494) {
      EXPECT_EQ(r.applied, 1);
      EXPECT_EQ(r.end, 1496);
      EXPECT_FALSE(r.halted);
      EXPECT_EQ(r.t[0].substr(0, 4), "abcx");
    } else {
      EXPECT_EQ(r.applied, 0);  // reported as a failure, not as an empty success
      EXPECT_EQ(r.end, 0);
      EXPECT_TRUE(r.halted);
    }
    // Checked for both lengths: a refused write must leave the guards intact as well.
    EXPECT_TRUE(h.violations.empty()) << h.violations.front();
  }
}

}  // namespace

namespace {

TEST(RuleMatch, FiftyBacktrackLevels) {
  // Fifty optional parts, each for its own symbol: every one is a level.
  std::string opts, all;
  // The symbols run from "0" to "a" (48 to 97), so neither "q" nor "c" is among them and no
  // optional part can take the frame of the pattern. The backslash is among them, hence the
  // escapes.
  for (int i = 0; i < 50; ++i) {
    all += static_cast<char>('0' + i);
    char item[16];
    std::snprintf(item, sizeof item, " opt(\"\\x%02X\")", static_cast<unsigned char>(all.back()));
    opts += item;
  }
  Harness h(base("5 \"q\" -> \"Q\" / _" + opts + " \"c\""));
  std::string some = all;
  // Removes five neighbouring symbols, so that a run of optional parts in the middle has to be
  // skipped.
  some.erase(10, 5);
  // In the last input a second "0" follows the full row. The part for "0" comes first in the
  // pattern and cannot be used again, so "c" is not reached and "q" stays.
  for (const auto& [input, expect] : std::vector<std::pair<std::string, std::string>>{
           {"qc", "Qc"}, {"q" + all + "c", "Q" + all + "c"}, {"q" + some + "c", "Q" + some + "c"},
           {"q" + all + "0c", "q" + all + "0c"}}) {
    SCOPED_TRACE(input);
    h.load(input);
    EXPECT_EQ(h.run(1).t[0], expect);
  }
  // Interchangeable parts would need 2^50 resumptions: the match is refused
  // after a bounded search instead of running for ever.
  std::string same;
  for (int i = 0; i < 50; ++i) same += " opt(\"z\")";
  Harness slow(base("5 \"q\" -> \"Q\" / _" + same + " \"c\""));
  // This text does fit the pattern if all fifty parts are taken, so an unchanged "q" shows that
  // the search gave up and not that no match exists.
  slow.load("q" + std::string(50, 'z') + "c");
  EXPECT_EQ(slow.run(1).t[0][0], 'q');
  EXPECT_TRUE(h.violations.empty()) << h.violations.front();
}

}  // namespace
