/*
 * Tests the actions through their module tables, with the rule interpreter replaced by a recorder.
 * A test builds a fixture, may install a script that plays the part of the rule sets, runs an
 * entry by its number, and then compares tiers, end, found flags or the list of recorded runs. The
 * lexicons are tiny ones that share their data except for one offset, so the letter written tells
 * which of them ran. The recorder and the script are globals that each new fixture resets, so a
 * script has to be installed after the fixture is built.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lm/act_zh.h"

// Scripted stand-ins for the interpreter's set runner: every run is recorded and
// answered by the current script.
namespace {
std::vector<uint16_t> g_runs;
// The scripts capture locals of a test by reference, so one must not be called after those locals
// are gone; the next fixture drops it.
std::function<uint8_t(rule_WorkContext*, uint16_t, int16_t*)> g_script;
}  // namespace

// Without a script a set counts as not applied. The start is not recorded.
uint8_t rule_RunSet(rule_WorkContext* wc, uint16_t set, int16_t, int16_t* end) {
  g_runs.push_back(set);
  return g_script ? g_script(wc, set, end) : 0;
}

// A main run is recorded as set 28 and answered by the same script.
uint8_t rule_RunMain(rule_WorkContext* wc, int16_t* start, int16_t* end) {
  return rule_RunSet(wc, 28, *start, end);
}

// Test lexicons 0 .. 24: the one-symbol key "a"; lexicon k writes the letter 'A' + k.
namespace {
const uint8_t kCodes[256] = {};  // one-symbol keys need no codes
// The table is static because the lexicons keep a pointer to it. Each call fills it with the same
// content: 'a' gets class 0, and no other byte has a class.
const uint8_t* firstClass() {
  static uint8_t t[256];
  std::memset(t, kLexNone, sizeof t);
  t['a'] = 0;
  return t;
}
const uint8_t kRow[7] = {0, 0, 0, 0, 0, 0, 1};  // entry base, key base, class starts 0 and 1
const uint8_t kWidth[1] = {0};
// Two bytes per lexicon with the letter first, so the letter of lexicon k is at 2k: lexicon 3 has
// offset 6 and finds 'D'.
const uint8_t kOutputs[50] = {'A', 5, 'B', 5, 'C', 5, 'D', 5, 'E', 5, 'F', 5, 'G', 5, 'H', 5, 'I', 5,
                              'J', 5, 'K', 5, 'L', 5, 'M', 5, 'N', 5, 'O', 5, 'P', 5, 'Q', 5, 'R', 5,
                              'S', 5, 'T', 5, 'U', 5, 'V', 5, 'W', 5, 'X', 5, 'Y', 5};
const uint8_t kOffsets[25] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24,
                              26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48};
const uint8_t kPairs[512] = {};
LexInstance testLexicon(int k) {
  LexInstance l{};
  l.name = "test";
  l.maxKey = 1;
  l.charLo = 33;
  l.charHi = 254;
  l.indexBytes = l.baseBytes = 1;
  l.offsetBits = 8;
  l.classes = 1;
  l.rowBytes = 7;
  l.entries = 1;
  l.outputBytes = sizeof kOutputs;
  l.firstClass = firstClass();
  l.codes = kCodes;
  l.rows = kRow;
  l.keyWidths = kWidth;
  l.keys = kWidth;
  // The one field that depends on k. Each lexicon has a single entry, and pointing into the
  // offsets makes number k its first.
  l.offsets = &kOffsets[k];
  l.outputs = kOutputs;
  l.pairs = kPairs;
  l.outTier = 1;
  return l;
}

const LexInstance kTestLexicons[25] = {
    testLexicon(0),  testLexicon(1),  testLexicon(2),  testLexicon(3),  testLexicon(4),
    testLexicon(5),  testLexicon(6),  testLexicon(7),  testLexicon(8),  testLexicon(9),
    testLexicon(10), testLexicon(11), testLexicon(12), testLexicon(13), testLexicon(14),
    testLexicon(15), testLexicon(16), testLexicon(17), testLexicon(18), testLexicon(19),
    testLexicon(20), testLexicon(21), testLexicon(22), testLexicon(23), testLexicon(24),
};
}  // namespace

// Slot k must point to lexicon k, as the lexicon test below derives the expected letter and flag
// from the same number.
extern const LexInstance* const act_zh_lexicons[25] = {
    &kTestLexicons[0],  &kTestLexicons[1],  &kTestLexicons[2],  &kTestLexicons[3],  &kTestLexicons[4],
    &kTestLexicons[5],  &kTestLexicons[6],  &kTestLexicons[7],  &kTestLexicons[8],  &kTestLexicons[9],
    &kTestLexicons[10], &kTestLexicons[11], &kTestLexicons[12], &kTestLexicons[13], &kTestLexicons[14],
    &kTestLexicons[15], &kTestLexicons[16], &kTestLexicons[17], &kTestLexicons[18], &kTestLexicons[19],
    &kTestLexicons[20], &kTestLexicons[21], &kTestLexicons[22], &kTestLexicons[23], &kTestLexicons[24],
};

namespace {

// A work context over five channel-sized tiers, tier t filled with its own text.
struct Fixture {
  // Filled with dots, so that positions an action did not write can be told from the blanks,
  // digits and '~' it does write.
  std::vector<std::vector<uint8_t>> tiers = std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(kRuleTierBytes, '.'));
  rule_TierRecord tr{};
  rule_WorkContext wc{};

  explicit Fixture(std::vector<std::string> text = {}) {
    for (int t = 0; t < 5; ++t) {
      if (t < static_cast<int>(text.size())) std::memcpy(tiers[t].data(), text[t].data(), text[t].size());
      // The context and the record point to the same memory, so a change made through one is seen
      // through the other.
      wc.tiers[t] = tr.tiers[t] = tiers[t].data();
    }
    wc.tier_record = &tr;
    wc.tier_limit = kRuleTierLimit;
    g_runs.clear();
    g_script = nullptr;
  }
  // Takes positions as the actions do, from 1 and with both ends included.
  std::string tier(int t, int from, int to) const {
    return std::string(reinterpret_cast<const char*>(tiers[t - 1].data()) + from - 1, to - from + 1);
  }
  // Start is a local copy, so a test can see a moved end but not a moved start. The entry number
  // is passed on too, because set-running actions use it as the number of their set.
  uint8_t run(uint16_t entry, int16_t start, int16_t* end) {
    const rule_Entry& e = act_ZhMainTable()[entry];
    return e.fn(&wc, &start, end, entry);
  }
};

// Each tier holds its own digit and the span is 2 to 4, so the outer positions show a copy that
// goes too far, and the digit shows where it came from.
TEST(ActCopyTier, CopiesAndBlanksOnlyTheSpan) {
  struct Case {
    uint16_t entry;
    std::vector<std::string> after;  // tiers 1 to 5 over positions 1..5
  } cases[] = {
      {3, {"11111", "21112", "33333", "44444", "55555"}},
      {4, {"11111", "22222", "31113", "44444", "55555"}},
      {30, {"13331", "22222", "33333", "44444", "55555"}},
      {44, {"12221", "22222", "33333", "44444", "55555"}},
      {45, {"14441", "22222", "33333", "44444", "55555"}},
      {62, {"11111", "21112", "31113", "41114", "55555"}},
      {64, {"11111", "22222", "3   3", "44444", "55555"}},
      {65, {"11111", "22222", "33333", "4   4", "55555"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Fixture f({"11111", "22222", "33333", "44444", "55555"});
    int16_t end = 4;
    EXPECT_EQ(f.run(c.entry, 2, &end), 1);
    EXPECT_EQ(end, 4);
    for (int t = 1; t <= 5; ++t) EXPECT_EQ(f.tier(t, 1, 5), c.after[t - 1]) << "tier " << t;
  }
}

TEST(ActNumberHyphens, CountsFromTheEndUpToNine) {
  // Position 12 gets 1 and position 4 gets 9; the hyphens at 2 and 3 are past the limit of nine
  // and keep their dots.
  Fixture f({"x-----------y"});  // eleven hyphens at positions 2..12
  int16_t end = 13;
  EXPECT_EQ(f.run(79, 1, &end), 1);
  EXPECT_EQ(f.tier(4, 1, 13), "...987654321.");
  EXPECT_EQ(f.tier(1, 1, 13), "x-----------y");
}

TEST(ActExpandOptional, OptionalPartBecomesTwoReadings) {
  struct Case {
    const char* name;
    std::string text;
    int16_t start, end;
    std::string result;  // tier 1 from start
  } cases[] = {
      {"middle", "ab(x)d", 1, 6, "abd or abxd"},
      {"at the start", "(x)d", 1, 4, "d or xd"},
      {"at the end", "ab(xy)", 1, 6, "ab or abxy"},
      {"no closing bracket", "ab(x", 1, 4, "ab or abx"},
      {"inside a longer tier", "zzab(x)dzz", 3, 8, "abd or abxd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tier 3 has digits well past the old end, so the '~' filling is seen to replace something.
    Fixture f({c.text, "", "333333333333333"});
    int16_t end = c.end;
    EXPECT_EQ(f.run(63, c.start, &end), 1);
    // For the case inside a longer tier, start 3 and 11 characters of result give an end of 13.
    const int16_t want = static_cast<int16_t>(c.start + c.result.size() - 1);
    EXPECT_EQ(end, want);
    EXPECT_EQ(f.tier(1, c.start, end), c.result);
    EXPECT_EQ(f.tier(2, c.start, end), c.result);
    EXPECT_EQ(f.tier(3, c.end + 1, end), std::string(end - c.end, '~'));
  }
}

TEST(ActExpandOptional, TextWithoutBracketOrPastTheLimitIsLeftAlone) {
  Fixture plain({"abcd"});
  int16_t end = 4;
  EXPECT_EQ(plain.run(63, 1, &end), 1);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(plain.tier(1, 1, 4), "abcd");

  Fixture tight({"ab(x)d"});
  // The refused result shows in the end alone, which becomes the limit of 10, while tiers 1 and 2
  // keep their content.
  tight.wc.tier_limit = 10;  // the result needs 11 positions
  end = 6;
  EXPECT_EQ(tight.run(63, 1, &end), 1);
  EXPECT_EQ(end, 10);
  EXPECT_EQ(tight.tier(1, 1, 11), "ab(x)d.....");
  EXPECT_EQ(tight.tier(2, 1, 11), "...........");
}

// The first row of cases passes the set's result through, the second answers 1 though the set gave
// 0, and the third answers 0 though it gave 1. The end set by the script must come back in all of
// them.
TEST(ActRunRuleSet, EntriesRunTheirOwnSetAndSomeFixTheResult) {
  struct Case {
    uint16_t entry;
    uint8_t setResult, want;
  } cases[] = {
      {5, 1, 1}, {5, 0, 0}, {28, 1, 1}, {158, 1, 1},
      {51, 0, 1}, {52, 0, 1}, {66, 0, 1},
      {56, 1, 0}, {67, 1, 0}, {68, 1, 0}, {69, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Fixture f;
    g_script = [&](rule_WorkContext*, uint16_t, int16_t* end) {
      *end = 7;
      return c.setResult;
    };
    int16_t end = 3;
    EXPECT_EQ(f.run(c.entry, 1, &end), c.want);
    // The entry's own number is the set it runs.
    EXPECT_EQ(g_runs, std::vector<uint16_t>{c.entry});
    EXPECT_EQ(end, 7);
  }
}

// In the second case runs 1 and 2 of set 50 find nothing, so set 49 rewrites twice, and run 3
// raises flag 12 and leads to set 51. When set 49 stops applying, set 50 is not tried again and
// set 52 follows at once.
TEST(ActRepeatUntilFound, AlternatesSets49And50UntilALexiconFinds) {
  struct Case {
    const char* name;
    int applies49;       // how many runs of set 49 apply
    int foundOnRun50;    // the run of set 50 (from 1) that sets a flag; 0 never
    int flag;
    uint8_t want;
    std::vector<uint16_t> runs;
  } cases[] = {
      {"found at once", 0, 1, 8, 1, {50, 51}},
      {"found after two rewrites", 5, 3, 12, 1, {50, 49, 50, 49, 50, 51}},
      {"set 49 never applies", 0, 0, 8, 0, {50, 49, 52}},
      {"rewrites run out", 2, 0, 8, 0, {50, 49, 50, 49, 50, 49, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.wc.found[8] = f.wc.found[12] = 1;  // stale flags are cleared first
    int runs49 = 0, runs50 = 0;
    g_script = [&](rule_WorkContext* wc, uint16_t set, int16_t*) -> uint8_t {
      if (set == 49) return ++runs49 <= c.applies49;
      // The count goes up for set 50 only, since the comparison is cut short for other sets. It
      // starts at 1, so a foundOnRun50 of 0 never matches.
      if (set == 50 && ++runs50 == c.foundOnRun50) wc->found[c.flag] = 1;
      return 0;
    };
    int16_t end = 3;
    EXPECT_EQ(f.run(80, 1, &end), c.want);
    EXPECT_EQ(g_runs, c.runs);
  }
}

TEST(ActRepeatUntilFound, EndlessRewritingStopsAfterTheRoundCap) {
  Fixture f;
  g_script = [](rule_WorkContext*, uint16_t set, int16_t*) -> uint8_t { return set == 49; };
  int16_t end = 3;
  EXPECT_EQ(f.run(80, 1, &end), 0);
  // One first run of set 50, then a pair of 49 and 50 for each round, and set 52 at the end.
  EXPECT_EQ(g_runs.size(), 2u + 2u * kActRepeatRounds);
  EXPECT_EQ(g_runs.back(), 52);
}

TEST(ActLexicon, EachLexiconEntryRunsItsLexiconAndStoresItsFlag) {
  for (int k = 0; k < 25; ++k) {
    SCOPED_TRACE(k);
    Fixture f({"a", "2", "3", "4", "5"});
    // 7 is a value no lookup stores, so the check below also shows that the other flags were not
    // written.
    for (int flag = 0; flag < 25; ++flag) f.wc.found[flag] = 7;
    int16_t end = 1;
    EXPECT_EQ(f.run(kActZhLexiconEntry[k], 1, &end), 1);
    EXPECT_EQ(f.tier(1, 1, 1), std::string(1, char('A' + k)));
    for (int flag = 0; flag < 25; ++flag) EXPECT_EQ(f.wc.found[flag], flag == k ? 1 : 7);

    Fixture miss({"b"});
    // A hit from before must be cleared by the miss, and the text must stay as it was.
    miss.wc.found[k] = 1;
    end = 1;
    EXPECT_EQ(miss.run(kActZhLexiconEntry[k], 1, &end), 0);
    EXPECT_EQ(miss.wc.found[k], 0);
    EXPECT_EQ(miss.tier(1, 1, 1), "b");
  }
}

TEST(ActTables, NullEntriesAndTheSecondBase) {
  for (int n : {0, 1, 2, 159}) EXPECT_EQ(act_ZhMainTable()[n].fn, nullptr) << n;
  const rule_Entry* second = act_ZhSecondTable();
  for (int n : {0, 1, 2, 9}) EXPECT_EQ(second[n].fn, nullptr) << n;
  Fixture f({"11111", "22222", "33333"});
  int16_t end = 5;
  int16_t start = 1;
  // The same number means something else in the second table: entry 3 copies tier 3 to tier 1
  // here, while in the main table it copies tier 1 to tier 2.
  EXPECT_EQ(second[3].fn(&f.wc, &start, &end, 3), 1);
  EXPECT_EQ(f.tier(1, 1, 5), "33333");
  // No script is installed, so the recorder answers 0 and the entry passes that on.
  EXPECT_EQ(second[7].fn(&f.wc, &start, &end, 7), 0);
  EXPECT_EQ(g_runs, std::vector<uint16_t>{7});
}

}  // namespace
