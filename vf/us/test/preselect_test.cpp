// The preselection walk against brute force, and the costs of each level.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fake_tree.h"
#include "us/preselect.h"

namespace {

// Runs us_Preselect over FakeTree unit trees and compares the candidate list with known answers: a
// full enumeration for random trees, fixed numbers for level prices, ties and pruning. A test
// builds a tree and a target, stores the root under the pair kLeft, kRight, and calls a Walker,
// which supplies the buffers. The target's first two bytes have to hold the same pair, or the root
// lookup fails and the list comes back empty.
constexpr uint8_t kLeft = 'A', kRight = 'n';

struct Walker {
  std::vector<UsCandidate> entry;
  UsCandidateList list;
  UsWalk walk;
  // list.entry points into this object's own vector, so a copied Walker would still write to the
  // buffer of the first. The vector has one slot more than pruning.
  explicit Walker(uint32_t pruning) : entry(pruning + 1) {
    list.entry = entry.data();
    list.pruning = pruning;
  }
  std::vector<UsCandidate> operator()(const FakeTree& t, const UsTarget& target) {
    uint32_t n = us_Preselect(t, target, walk, list);
    return {entry.begin(), entry.begin() + n};
  }
};

// In the cost cases target byte b is priced with weight b - 3: byte 3 pays 6 * 100 = 600, byte 13
// pays 365 * 100 = 36500. Bytes not set here stay zero.
UsTarget defaultTarget() {
  UsTarget t{};
  t.feature[0] = kLeft;
  t.feature[1] = kRight;
  // The default weights after normalisation.
  const uint32_t w[US_WEIGHTS] = {6, 36, 36, 36, 36, 36, 36, 12, 12, 18, 365, 365};
  std::copy(std::begin(w), std::end(w), t.weight);
  // Selector 6 is the one FakeTree::matrixValue answers to; with another, the cell reads 0.
  t.selector[9] = 6;
  return t;
}

// Every unit of the tree with its cost, found by visiting every path.
void allUnits(const FakeTree& t, const UsTarget& target, unsigned lv, uint32_t node,
              uint64_t cost, std::vector<UsCandidate>& out) {
  for (auto [f, child] : t.level[lv - 1][node].child) {
    uint64_t c = cost + us_detail::levelCost(t, target, lv, f);
    if (lv == US_LEVELS)
      for (uint32_t u : t.leaf[child]) out.push_back({u, c});
    else
      allUnits(t, target, lv + 1, child, c, out);
  }
}

TEST(UsPreselect, RandomTreesAgreeWithBruteForce) {
  std::mt19937 rng(2816);
  for (int trial = 0; trial < 400; ++trial) {
    FakeTree t;
    uint32_t next = 0;
    randomTree(t, rng, trial % 3 == 0 ? 3 : 2, next);
    t.roots[{kLeft, kRight}] = 0;
    UsTarget target{};
    target.feature[0] = kLeft;
    target.feature[1] = kRight;
    for (unsigned b = 2; b < US_TARGET_BYTES; ++b) target.feature[b] = uint8_t(rng() % 4);
    for (auto& w : target.weight) w = rng() % 4 == 0 ? 0 : rng() % 400;
    target.selector[9] = rng() % 2 ? 6 : 0;
    uint32_t pruning = 1 + rng() % 25;

    std::vector<UsCandidate> all;
    allUnits(t, target, 1, 0, 0, all);
    std::stable_sort(all.begin(), all.end(),
                     [](const UsCandidate& a, const UsCandidate& b) { return a.cost < b.cost; });
    Walker run(pruning);
    auto got = run(t, target);
    size_t k = std::min<size_t>(pruning, all.size());
    ASSERT_EQ(got.size(), k) << "trial " << trial;
    for (size_t i = 0; i < k; ++i) ASSERT_EQ(got[i].cost, all[i].cost) << "trial " << trial << " rank " << i;
    // Units are compared only below the last kept cost, because a tie at that cost may be cut at a
    // different unit than in the sorted list. back() is valid: pruning is at least 1 and the tree
    // has at least one unit.
    for (const auto& u : all) {
      if (u.cost >= got.back().cost) break;
      bool present = std::any_of(got.begin(), got.end(), [&](const UsCandidate& g) { return g.unit == u.unit; });
      ASSERT_TRUE(present) << "trial " << trial << " unit " << u.unit;
    }
  }
}

TEST(UsPreselect, LevelCosts) {
  struct Case {
    const char* what;
    unsigned feature;   // target byte that the unit gets wrong
    uint8_t unitValue;
    uint8_t targetValue;
    uint64_t cost;
  };
  // The matrix row is the target's value and the column the unit's: target 2 against unit 1 reads
  // 200, target 1 against unit 2 reads 70. Cells of 70 and 100 multiply the weight 18, while 200
  // costs 15,000,000 and not 18 * 200 = 3600.
  const Case cases[] = {
      {"left tone", 13, 3, 1, 36500},
      {"right tone", 14, 3, 1, 36500},
      {"phone before", 4, 'x', 'a', 3600},
      {"syllable position after", 9, 2, 1, 3600},
      {"word position left", 10, 2, 1, 1200},
      {"boundary strength", 3, 2, 1, 600},
      {"sentence S against a Q unit", 12, 1, 2, 15000000},
      {"sentence Q against an S unit", 12, 2, 1, 18 * 70},
      {"sentence M against a W unit", 12, 3, 0, 18 * 100},
      {"sentence type equal", 12, 1, 1, 0},
  };
  for (const Case& c : cases) {
    UsTarget target = defaultTarget();
    std::vector<uint8_t> f(US_LEVELS, 0);
    for (unsigned lv = 0; lv < US_LEVELS; ++lv) f[lv] = target.feature[US_LEVEL_FEATURE[lv]];
    target.feature[c.feature] = c.targetValue;
    // Each level matches the target except the one that reads c.feature, so the total is that
    // level's price alone.
    for (unsigned lv = 0; lv < US_LEVELS; ++lv)
      f[lv] = US_LEVEL_FEATURE[lv] == c.feature ? c.unitValue : target.feature[US_LEVEL_FEATURE[lv]];
    FakeTree t;
    t.roots[{kLeft, kRight}] = t.chain(1, f, {7});
    Walker run(5);
    auto got = run(t, target);
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].cost, c.cost) << c.what;
  }
}

TEST(UsPreselect, MatrixCodesAndZeroWeight) {
  UsTarget target = defaultTarget();
  target.feature[12] = 0;
  std::vector<uint8_t> f(US_LEVELS);
  for (unsigned lv = 0; lv < US_LEVELS; ++lv) f[lv] = target.feature[US_LEVEL_FEATURE[lv]];
  f[US_MATRIX_LEVEL - 1] = 3;
  FakeTree t;
  t.roots[{kLeft, kRight}] = t.chain(1, f, {1});
  Walker run(3);
  t.matrix[0][3] = 150;
  EXPECT_EQ(run(t, target)[0].cost, 5000000u);
  t.matrix[0][3] = 200;
  EXPECT_EQ(run(t, target)[0].cost, 15000000u);
  // A zero weight cancels even the 15,000,000 that cell value 200 costs.
  target.weight[9] = 0;
  EXPECT_EQ(run(t, target)[0].cost, 0u);
}

// A root with two level-1 children: tone right (cost 0) and tone wrong (cost 36500), each a
// chain to a leaf.
FakeTree twoLeaves(std::vector<uint32_t> first, std::vector<uint32_t> second, uint8_t secondTone) {
  UsTarget target = defaultTarget();
  std::vector<uint8_t> f(US_LEVELS);
  for (unsigned lv = 0; lv < US_LEVELS; ++lv) f[lv] = target.feature[US_LEVEL_FEATURE[lv]];
  FakeTree t;
  t.level[0].push_back({});
  uint32_t a = t.chain(2, f, first);
  uint32_t b = t.chain(2, f, second);
  // When secondTone equals the target's tone, both leaves cost 0 and only their order tells them
  // apart.
  t.level[0][0].child = {{f[0], a}, {secondTone, b}};
  t.roots[{kLeft, kRight}] = 0;
  return t;
}

TEST(UsPreselect, EqualLeavesKeepVisitOrderAndAFullListHoldsItsFirstUnits) {
  FakeTree t = twoLeaves({10, 11, 12}, {20, 21}, defaultTarget().feature[13]);
  Walker three(3);
  auto got = three(t, defaultTarget());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].unit, 10u);
  EXPECT_EQ(got[2].unit, 12u);
  Walker four(4);
  got = four(t, defaultTarget());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3].unit, 20u);
}

TEST(UsPreselect, PruningOneEntersOnlyStrictlyCheaperBranches) {
  FakeTree t = twoLeaves({10, 11}, {20}, defaultTarget().feature[13]);
  Walker one(1);
  auto got = one(t, defaultTarget());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].unit, 10u);
  EXPECT_EQ(t.leafVisits, 1u);   // the equal second leaf is not entered

  FakeTree worse = twoLeaves({10}, {20}, 9);
  // A list of two still has a free place after unit 10, so the branch at 365 * 100 = 36500 is
  // entered although it is dearer.
  Walker two(2);
  got = two(worse, defaultTarget());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].unit, 20u);
  EXPECT_EQ(got[1].cost, 36500u);
}

TEST(UsPreselect, DiphoneWithoutTreeHasNoCandidates) {
  FakeTree t = twoLeaves({1}, {2}, 0);
  UsTarget target = defaultTarget();
  target.feature[1] = 'm';
  Walker run(30);
  EXPECT_TRUE(run(t, target).empty());
}

TEST(UsPreselect, InsertionIsStableAndDropsPastTheLastPlace) {
  std::vector<UsCandidate> e(4);
  UsCandidateList l{e.data(), 3, 0, 0};
  l.clear();
  // The list grows to 2 1 3, then unit 4 at cost 20 goes behind 2 and pushes out 3, leaving 2 4 1.
  // Unit 5 at 60 is not admitted, as the worst kept cost is 50. Unit 6 at 10 pushes out 1, which
  // leaves 6 2 4 with worst 20.
  const std::pair<uint32_t, uint64_t> in[] = {{1, 50}, {2, 20}, {3, 50}, {4, 20}, {5, 60}, {6, 10}};
  for (auto [u, c] : in)
    if (l.admits(c)) l.insert(u, c);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(e[0].unit, 6u);
  EXPECT_EQ(e[1].unit, 2u);
  EXPECT_EQ(e[2].unit, 4u);
  EXPECT_EQ(l.worst, 20u);
}

}  // namespace
