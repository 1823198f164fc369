// Module-table calls from a change, the key-symbol filter and base checking.
#include <gtest/gtest.h>

#include "internal.h"
#include "rule_harness.h"

namespace {

using rule_test::Harness;
using rule_test::Result;

// Hand-written entries of the kind an action module supplies.
uint8_t keepFirst(rule_WorkContext*, int16_t* start, int16_t* end, uint16_t) {
  *end = *start;
  return 1;
}
uint8_t dropAll(rule_WorkContext*, int16_t* start, int16_t* end, uint16_t) {
  *end = static_cast<int16_t>(*start - 1);
  return 1;
}
uint8_t appendZz(rule_WorkContext* wc, int16_t*, int16_t* end, uint16_t) {
  for (int k = 0; k < 2; ++k) wc->tiers[0][*end + k] = 'z';
  *end = static_cast<int16_t>(*end + 2);
  return 1;
}
uint8_t refuse(rule_WorkContext*, int16_t*, int16_t*, uint16_t) { return 0; }
// Claims to keep the marker counts itself (and does not): the interpreter
// leaves them alone.
uint8_t dropAllOwnCounts(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t) {
  wc->set_ran = 1;
  *end = static_cast<int16_t>(*start - 1);
  return 1;
}
// Claims more room than the lowered limit allows.
uint8_t runaway(rule_WorkContext* wc, int16_t*, int16_t* end, uint16_t) {
  *end = wc->tier_limit;
  return 1;
}
// Ends right below the lowered limit, where the span's trailing boundary no longer fits.
uint8_t nearLimit(rule_WorkContext* wc, int16_t*, int16_t* end, uint16_t) {
  *end = static_cast<int16_t>(wc->tier_limit - 1);
  return 1;
}

// The same entries in two halves: what each would set its end to, then the write.
uint8_t endAtStart(rule_WorkContext*, int16_t* start, int16_t* end, uint16_t) {
  *end = *start;
  return 1;
}
uint8_t endBeforeStart(rule_WorkContext*, int16_t* start, int16_t* end, uint16_t) {
  *end = static_cast<int16_t>(*start - 1);
  return 1;
}
uint8_t endTwoOn(rule_WorkContext*, int16_t*, int16_t* end, uint16_t) {
  *end = static_cast<int16_t>(*end + 2);
  return 1;
}
uint8_t writeZzAtEnd(rule_WorkContext* wc, int16_t*, int16_t* end, uint16_t) {
  for (int k = 0; k < 2; ++k) wc->tiers[0][*end - 2 + k] = 'z';
  return 1;
}
uint8_t writeNothing(rule_WorkContext*, int16_t*, int16_t*, uint16_t) { return 1; }
struct Halves {
  rule_EntryFn measure, write;
};
// By entry: keepFirst, dropAll, appendZz, refuse, runaway, dropAllOwnCounts, nearLimit.
const Halves kHalves[] = {{&endAtStart, &writeNothing}, {&endBeforeStart, &writeNothing},
                          {&endTwoOn, &writeZzAtEnd},   {&refuse, &writeNothing},
                          {&runaway, &writeNothing},    {&endBeforeStart, &writeNothing},
                          {&nearLimit, &writeNothing}};
enum class Tail { kParked, kBounded, kSplit };
void declare(Harness& h, Tail tail) {
  for (int n = 3; n <= 9; ++n) {
    if (tail == Tail::kBounded) h.setReach(n, 4);
    if (tail == Tail::kSplit) h.setSplit(n, kHalves[n - 3].measure, kHalves[n - 3].write);
  }
}

const std::map<std::string, rule_EntryFn> kFns = {
    {"keepFirst", &keepFirst}, {"dropAll", &dropAll},   {"appendZz", &appendZz},
    {"refuse", &refuse},       {"runaway", &runaway},   {"dropAllOwnCounts", &dropAllOwnCounts},
    {"nearLimit", &nearLimit},
};

std::string entryBase(const std::string& rule) {
  return "entry 3 keepFirst\nentry 4 dropAll\nentry 5 appendZz\nentry 6 refuse\nentry 7 runaway\n"
         "entry 8 dropAllOwnCounts\nentry 9 nearLimit\nset 1\n" +
         rule + "\nend\n";
}

TEST(RuleEntries, ActionsOnTheFocusKeepTheMarkers) {
  struct Case {
    const char* name;
    const char* rule;
    const char* input;
    std::vector<int> marks;
    const char* expect;
    std::vector<int> counts;
    int applied;
  };
  const std::vector<Case> cases = {
      {"shortened focus: counts onto its last symbol", R"(5 "abc" -> call 3)", "abcx", {1, 1, 1, 0}, "ax", {3, 0}, 1},
      {"focus shortened by one", R"(5 "ab" -> call 3)", "abx", {1, 1, 2}, "ax", {2, 2}, 1},
      {"shortened focus before a long tail: the tail's counts move with it", R"(5 "abc" -> call 3)", "abcxyzw",
       {1, 1, 1, 0, 2, 0, 4}, "axyzw", {3, 0, 2, 0, 4}, 1},
      {"emptied focus at the span start: counts onto the tail", R"(5 "ab" -> call 4)", "abx", {1, 1, 0}, "x", {2}, 1},
      {"emptied focus inside: counts onto the symbol before", R"(5 "ab" -> call 4)", "yabx", {0, 1, 1, 0}, "yx",
       {2, 0}, 1},
      {"grown focus: new positions carry no markers", R"(5 "a" -> call 5)", "ab", {1, 1}, "azzb", {1, 0, 0, 1}, 1},
      {"grown focus before a long tail: the tail's counts move with it", R"(5 "a" -> call 5)", "abxyz",
       {1, 1, 0, 2, 3}, "azzbxyz", {1, 0, 0, 1, 0, 2, 3}, 1},
      {"an action that answers 0 does not apply", R"(5 "a" -> call 6)", "ab", {1, 1}, "ab", {1, 1}, 0},
      {"an action that keeps the counts itself", R"(5 "ab" -> call 8)", "yabx", {0, 1, 1, 0}, "yx", {0, 1}, 1},
  };
  // Each case with the whole tail parked, then with every entry declaring how far it writes,
  // so that only that much of the tail is set aside, then with every entry in two halves, so
  // that the tail moves before the write (or the whole entry runs, for a shortened focus):
  // the same tiers and counts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result parked;
    for (Tail tail : {Tail::kParked, Tail::kBounded, Tail::kSplit}) {
      SCOPED_TRACE(tail == Tail::kParked ? "parked" : tail == Tail::kBounded ? "bounded" : "split");
      Harness h(entryBase(c.rule), kFns);
      declare(h, tail);
      h.load(c.input, c.marks, std::string(std::string(c.input).size(), 'o') + "pppp");
      Result r = h.run(1);
      EXPECT_EQ(r.t[0], c.expect);
      EXPECT_EQ(r.counts, c.counts);
      EXPECT_EQ(r.applied, c.applied);
      EXPECT_EQ(h.wc()->action_depth, 0);
      EXPECT_EQ(h.wc()->tier_limit, kRuleTierLimit);
      std::vector<std::string> v = h.violations;
      // The action that keeps its own counts drops two on purpose.
      if (std::string(c.name).find("itself") != std::string::npos) {
        std::erase(v, std::string("marker counts lost"));
        std::erase(v, std::string("marker counts left outside the span"));
      }
      EXPECT_TRUE(v.empty()) << v.front();
      if (tail == Tail::kParked) parked = r;
      for (int n = 1; tail != Tail::kParked && n < 5; ++n) EXPECT_EQ(r.t[n], parked.t[n]) << "tier " << n + 1;
    }
  }
}

TEST(RuleEntries, ActionPastTheLoweredLimitHalts) {
  // An end at the lowered limit, and one place below it, where the trailing boundary would
  // reach the parked tail.
  for (const char* rule : {R"(5 "a" -> call 7)", R"(5 "a" -> call 9)"}) {
    for (Tail tail : {Tail::kParked, Tail::kBounded, Tail::kSplit}) {
      SCOPED_TRACE(std::string(rule) + ", tail " + std::to_string(static_cast<int>(tail)));
      Harness h(entryBase(rule), kFns);
      declare(h, tail);
      h.load("xay", {1, 1, 1});
      Result r = h.run(1);
      EXPECT_TRUE(r.halted);
      EXPECT_EQ(r.end, 0);
      EXPECT_EQ(h.wc()->tier_limit, kRuleTierLimit);
      EXPECT_EQ(h.wc()->action_depth, 0);
      EXPECT_TRUE(h.violations.empty()) << h.violations.front();
    }
  }
}

TEST(RuleEntries, ASetCallingItselfHalts) {
  Harness h("entry 3 runset\nset 3\n5 \"a\" -> call 3\nend\n");
  h.load("xay", {1, 1, 1});
  Result r = h.run(3);
  EXPECT_TRUE(r.halted);
  EXPECT_EQ(r.end, 0);
  EXPECT_EQ(h.wc()->action_depth, 0);
  EXPECT_TRUE(h.violations.empty()) << h.violations.front();
}

TEST(RuleFilter, KeySymbolsGateTheRules) {
  auto patchKey = [](Harness& h, int field, int rule, uint8_t key) {
    std::vector<uint8_t>& b = h.blob();
    b[lmrule::rd32(b.data() + field) + rule - 1] = key;
  };
  struct Case {
    const char* name;
    const char* rules;
    int field;  // 64 key 1, 68 key 2
    uint8_t key;
    const char* input;
    const char* expect;
    int rule = 1;  // the rule whose key is set
    const char* decls = "";
    bool otherTiers = false;  // the rules write tiers 2..5
  };
  // Set 3 changes the focus the first rule hands it; the second rule is keyed by the symbol.
  const char* kCall = "entry 3 runset\n";
  const std::vector<Case> cases = {
      {"absent key 2 keeps the rule from being tried", R"(5 "a" -> "b")", 68, 'z', "aa", "aa"},
      {"present key 2 lets it run", R"(5 "a" -> "b")", 68, 'z', "aaz", "bbz"},
      {"key 1 of 14 with key 2 present", R"(5 "a" -> "b")", 64, 14, "xa", "xb"},
      {"group members test key 1 only", "group 9\n- \"a\" -> \"b\"\nend", 68, 'z', "aa", "bb"},
      {"absent key 1 of a group member", "group 9\n- \"a\" -> \"b\"\nend", 64, 'z', "aa", "aa"},
      {"a key an action wrote lets a later rule run",
       "5 \"x\" -> call 3\n5 \"a\" -> \"b\"\nend\nset 3\n5 \"x\" -> \"z\"", 68, 'z', "xa", "zb", 2, kCall},
      {"a key an action removed keeps a later rule from running",
       "5 \"z\" -> call 3\n5 \"a\" -> \"b\"\nend\nset 3\n5 \"z\" -> \"x\"", 68, 'z', "za", "xa", 2, kCall},
      // A change of the same length on another tier leaves tier 1 as it was, unless it
      // switches to tier 1 itself.
      {"a change on another tier keeps a later rule from running",
       "tiers 1 2\n5 \"x\" -> \"z\"\ntiers 1 1\n5 \"a\" -> \"b\"", 68, 'z', "xa", "xa", 4, "", true},
      {"a change on another tier that writes the key on tier 1 lets a later rule run",
       "tiers 1 2\n5 \"x\" -> @1 \"z\" @\ntiers 1 1\n5 \"a\" -> \"b\"", 68, 'z', "xa", "zb", 4, "", true},
      // A span counts its two own boundaries less the interior ones it began with.
      {"a boundary key of a span whose interior boundaries an action removed",
       "5 \"\\x0E\\x0E\" -> call 3\ngroup 9\n- \"a\" -> \"b\"\nend\nend\nset 3\n5 \"\\x0E\" -> \"y\"", 64, 14,
       "\x0E\x0E" "a", "yya", 2, kCall},
      {"a boundary key of a span that keeps one of its interior boundaries",
       "7 \"\\x0E\" -> call 3\ngroup 9\n- \"a\" -> \"b\"\nend\n5 \"\\x0E\" -> \"z\"\nend\nset 3\n5 \"\\x0E\" -> \"y\"",
       64, 14, "\x0E\x0E" "a", "yzb", 2, kCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(std::string(c.decls) + "set 1\n" + c.rules + "\nend\n");
    h.tiersTwoToFiveEqual = !c.otherTiers;
    patchKey(h, c.field, c.rule, c.key);
    h.load(c.input);
    EXPECT_EQ(h.run(1).t[0], c.expect);
    EXPECT_TRUE(h.violations.empty()) << h.violations.front();
  }
}

TEST(RuleBase, BrokenBlobsAreRefused) {
  Harness h("set 1\n5 \"a\" -> \"b\"\nend\n");
  ASSERT_TRUE(rule_CheckBase(h.base()));
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  };
  const std::vector<Case> cases = {
      {"tier count other than 5", 0, 4},
      {"rule offsets beyond the blob", 43, 0x7F},
      {"byte-code pool beyond the blob", 75, 0x7F},
      {"set ending beyond the rule count", 0, 0},  // patched below through the set table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness broken("set 1\n5 \"a\" -> \"b\"\nend\n");
    std::vector<uint8_t>& b = broken.blob();
    if (std::string(c.name).find("set ending") == 0)
      b[lmrule::rd32(b.data() + 12)] = 9;
    else
      b[c.at] = c.value;
    EXPECT_FALSE(rule_CheckBase(broken.base()));
    EXPECT_FALSE(rule_UseMainBase(broken.wc()));
    broken.load("a");
    int16_t end = 1;
    EXPECT_EQ(rule_RunSet(broken.wc(), 1, 1, &end), 0);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(broken.tier(1)[0], 'a');
  }
  rule_Base truncated = *h.base();
  truncated.blob_size = 40;
  EXPECT_FALSE(rule_CheckBase(&truncated));
}

TEST(RuleBase, APlanServesOnlyTheBaseItWasMadeFrom) {
  Harness other("set 1\n5 \"a\" -> \"b\"\nend\n");
  std::vector<uint64_t> memory((rule_PlanBytes(other.base()) + 7) / 8);
  const size_t bytes = memory.size() * 8;
  EXPECT_EQ(rule_PlanBytes(nullptr), 0u);
  EXPECT_EQ(rule_MakePlan(other.base(), memory.data(), rule_PlanBytes(other.base()) - 1), nullptr);
  EXPECT_EQ(rule_MakePlan(other.base(), reinterpret_cast<uint8_t*>(memory.data()) + 1, bytes - 8), nullptr);
  const rule_Plan* plan = rule_MakePlan(other.base(), memory.data(), bytes);
  ASSERT_NE(plan, nullptr);
  // A base of the same shape at another place must not be run with the other's plan.
  Harness h("set 1\n5 \"a\" -> \"c\"\nend\n");
  h.dropPlan();
  rule_UsePlans(h.wc(), nullptr, plan);
  h.load("xa");
  EXPECT_EQ(h.run(1).t[0], "xc");
  EXPECT_EQ(h.wc()->plan, nullptr);
  rule_Base broken = *h.base();
  broken.blob_size = 40;
  EXPECT_EQ(rule_PlanBytes(&broken), 0u);
}

TEST(RuleBase, ModesAbove100CountFrom100) {
  for (uint8_t mode : {7, 107}) {
    SCOPED_TRACE(mode);
    Harness h("set 1\n5 \"a\" -> \"b\"\nend\n");
    std::vector<uint8_t>& b = h.blob();
    const uint32_t rule1 = lmrule::rd32(b.data() + lmrule::rd32(b.data() + 40));
    b[lmrule::rd32(b.data() + 72) + rule1 - 1] = mode;
    h.load("aa");
    EXPECT_EQ(h.run(1).t[0], "ba");  // mode 7: the first application only
  }
}

TEST(RuleBase, SelectionResetsTheContext) {
  Harness h("flags 3\nvar V\nset 1\n5 \"a\" -> \"b\"\nend\n");
  rule_WorkContext* wc = h.wc();
  wc->halted = 1;
  wc->tier_limit = 10;
  wc->action_depth = 2;
  wc->found[0] = wc->found[2] = wc->found[3] = 1;
  wc->variables[1] = 'x';
  ASSERT_TRUE(rule_UseMainBase(wc));
  EXPECT_EQ(wc->halted, 0);
  EXPECT_EQ(wc->tier_limit, kRuleTierLimit);
  EXPECT_EQ(wc->action_depth, 0);
  EXPECT_EQ(wc->found[0], 0);
  EXPECT_EQ(wc->found[2], 0);
  EXPECT_EQ(wc->found[3], 1);  // beyond this base's flags
  EXPECT_EQ(wc->variables[1], 0);
  EXPECT_EQ(wc->tiers[0], h.tier(1));
  EXPECT_FALSE(rule_UseSecondBase(wc));  // none given
}

TEST(RuleSpan, LongestSpansAndEmptySets) {
  Harness h("set 1\n5 \"a\" -> \"b\"\nend\nset 2\nend\n");
  for (int length : {1500, 1501}) {
    SCOPED_TRACE(length);
    h.load(std::string(length - 1, 'x') + "a");
    int16_t start = 1, end = static_cast<int16_t>(length);
    rule_UseMainBase(h.wc());
    uint8_t applied = rule_RunSet(h.wc(), 1, start, &end);
    if (length == 1500) {
      EXPECT_EQ(applied, 1);
      EXPECT_EQ(end, 1500);
      EXPECT_EQ(h.tier(1)[1499], 'b');
    } else {
      EXPECT_EQ(applied, 0);
      EXPECT_TRUE(rule_Halted(h.wc()));
    }
  }
  h.load("abc");
  int16_t end = 3;
  rule_UseMainBase(h.wc());
  EXPECT_EQ(rule_RunSet(h.wc(), 2, 1, &end), 0);  // empty set
  EXPECT_EQ(end, 3);
  EXPECT_EQ(rule_RunSet(h.wc(), 3, 1, &end), 0);  // no such set
  EXPECT_EQ(end, 3);
}

}  // namespace
