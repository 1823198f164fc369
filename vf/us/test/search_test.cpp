// The unit search: join costs, the Viterbi pass against every path of small lattices, ties,
// and 64-bit sums against the 32-bit ones.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <vector>

#include "us/search.h"

namespace {

// Drives us_JoinCost and us_Search with a voice and candidate columns built by hand. FakeVoice
// answers for units, edge phones and classes, FakeColumns hands over the candidates of one column
// at a time, and Lattice owns the work arrays and returns one unit per column, or an empty vector
// on failure. The join tests compare single pairs with fixed prices. The random tests compare the
// search with the summed cost of each path, or the 64-bit search with the 32-bit one.
struct FakeVoice {
  std::vector<UsUnit> units;
  std::map<std::pair<uint8_t, uint8_t>, std::pair<uint8_t, uint8_t>> subst;
  std::function<uint32_t(uint8_t, uint8_t, uint8_t)> classValue = [](uint8_t, uint8_t, uint8_t) { return 0u; };

  UsUnit unit(uint32_t n) const { return units.at(n); }
  void edgePhones(uint8_t l, uint8_t r, uint8_t* le, uint8_t* re) const {
    auto it = subst.find({l, r});
    *le = it == subst.end() ? 255 : it->second.first;
    *re = it == subst.end() ? 255 : it->second.second;
  }
  bool edgeUse(uint8_t s) const { return s == 'A' || s == 'n' || s == 'i'; }
  uint32_t joinClass(uint8_t s, uint8_t r, uint8_t l) const { return classValue(s, r, l); }
  UsJoinParams joinParams() const { return {60, 176, 65, 44, 1600}; }
};

struct FakeColumns {
  struct Column {
    UsColumn info;
    std::vector<UsCandidate> cand;
  };
  std::vector<Column> col;
  uint32_t columns() const { return static_cast<uint32_t>(col.size()); }
  // A column may hold no more candidates than the pruning its Lattice was built with, since they
  // are written straight into list.entry.
  uint32_t column(uint32_t k, UsCandidateList& list, UsColumn* info) {
    *info = col[k].info;
    for (size_t i = 0; i < col[k].cand.size(); ++i) list.entry[i] = col[k].cand[i];
    return static_cast<uint32_t>(col[k].cand.size());
  }
};

template <class Cost>
struct Lattice {
  std::vector<uint32_t> unit;
  std::vector<uint16_t> back;
  std::vector<UsCandidateRecord<Cost>> c0, c1;
  std::vector<UsCandidate> entries;
  // lat and list hold raw pointers into the vectors, so those have to keep their size after
  // construction, and a copied Lattice would still work on the arrays of the first.
  UsLattice<Cost> lat{};
  UsCandidateList list{};
  Lattice(uint32_t capacity, uint32_t pruning)
      : unit(capacity * pruning), back(capacity * pruning), c0(pruning), c1(pruning), entries(pruning + 1) {
    lat = {unit.data(), back.data(), capacity, pruning, {c0.data(), c1.data()}};
    list.entry = entries.data();
    list.pruning = pruning;
  }
  std::vector<uint32_t> search(const FakeVoice& v, FakeColumns& cols) {
    std::vector<uint32_t> out(cols.columns());
    if (!us_Search(v, cols, list, lat, out.data())) return {};
    return out;
  }
};

template <class Cost = uint64_t>
UsCandidateRecord<Cost> record(const FakeVoice& v, uint32_t unit, uint8_t l, uint8_t r, Cost acc) {
  UsCandidateRecord<Cost> rec{};
  us_FillCandidate(v, UsColumn{l, r, 117}, UsCandidate{unit, 0}, &rec);
  rec.cost = acc;
  return rec;
}

TEST(UsSearch, JoinCosts) {
  struct Case {
    const char* what;
    UsUnit p, s;
    uint8_t pl, pr, sl, sr;   // diphone phones
    uint32_t classValue;
    uint64_t cost;
  };
  const uint64_t join = 702000;
  const UsUnit at100{100, false, 50, 20, 0, 0, 1, 1};
  // at100 covers 100 to 150, so gap 0 starts the next unit at 150. A gap of up to 3 either way
  // costs nothing; 4 pays the full join.
  auto after = [](int32_t gap) { return UsUnit{uint32_t(150 + gap), false, 40, 20, 0, 0, 1, 1}; };
  UsUnit broken = at100;
  broken.broken = true;
  // pitched sets the right side of the first unit and pitchedS the left side of the second, which
  // starts at 500 and so does not continue the first.
  auto pitched = [](uint8_t rp, uint8_t re) { return UsUnit{100, false, 50, 20, 0, rp, 1, re}; };
  auto pitchedS = [](uint8_t lp, uint8_t le) { return UsUnit{500, false, 50, 20, lp, 0, le, 1}; };
  // Class value 65 costs 65 * 10560 = 686400, while 66 costs 1372800, as much as unequal phones.
  // Pitch 4 to 20 is a step of 16 and costs 4224000; 20 to 3 is 17 and costs twice that. Pitch is
  // not charged at 'h', which edgeUse refuses, so 4 to 60 adds nothing there.
  const Case cases[] = {
      {"gap -3", at100, after(-3), 'x', 'h', 'h', 'x', 0, 0},
      {"gap 0", at100, after(0), 'x', 'h', 'h', 'x', 0, 0},
      {"gap +3", at100, after(3), 'x', 'h', 'h', 'x', 0, 0},
      {"gap -4", at100, after(-4), 'x', 'h', 'h', 'x', 0, join},
      {"gap +4", at100, after(4), 'x', 'h', 'h', 'x', 0, join},
      {"break flag", broken, after(0), 'x', 'h', 'h', 'x', 0, join},
      {"other edge phone", at100, after(9), 'x', 'h', 's', 'x', 0, join + 1372800},
      {"classes 1 and 1", pitched(0, 1), pitchedS(0, 1), 'x', 'n', 'n', 'x', 66, join},
      {"class value 65", pitched(0, 5), pitchedS(0, 7), 'x', 'n', 'n', 'x', 65, join + 65 * 10560},
      {"class value 66", pitched(0, 5), pitchedS(0, 7), 'x', 'n', 'n', 'x', 66, join + 1372800},
      {"pitch step 16", pitched(4, 1), pitchedS(20, 1), 'x', 'n', 'n', 'x', 0, join + 4224000},
      {"pitch step 17", pitched(20, 1), pitchedS(3, 1), 'x', 'n', 'n', 'x', 0, join + 8448000},
      {"pitch unread without edge use", pitched(4, 1), pitchedS(60, 1), 'x', 'h', 'h', 'x', 0, join},
  };
  for (const Case& c : cases) {
    FakeVoice v;
    v.units = {c.p, c.s};
    uint32_t value = c.classValue;
    v.classValue = [value](uint8_t, uint8_t, uint8_t) { return value; };
    // The predecessor's accumulated 1000 is part of the result. Passing the sentinel as running
    // minimum keeps the join from stopping early.
    auto p = record(v, 0, c.pl, c.pr, uint64_t{1000});
    auto s = record(v, 1, c.sl, c.sr, uint64_t{0});
    EXPECT_EQ(us_JoinCost(v, v.joinParams(), p, s, UsCostTraits<uint64_t>::sentinel), 1000 + c.cost) << c.what;
  }
}

TEST(UsSearch, SubstitutedEdgePhonesDecideTheEdgeTerm) {
  FakeVoice v;
  v.units = {{100, true, 50, 20, 0, 0, 1, 1}, {900, false, 50, 20, 0, 0, 1, 1}};
  auto p = record(v, 0, 'x', 'h', uint64_t{0});
  auto s = record(v, 1, 's', 'x', uint64_t{0});
  EXPECT_EQ(us_JoinCost(v, v.joinParams(), p, s, UsCostTraits<uint64_t>::sentinel), 702000u + 1372800u);
  // 255 keeps the diphone's own left phone, while the right one becomes 's' and now matches. The
  // record has to be filled again because the substitution is taken in during the fill.
  v.subst[{'x', 'h'}] = {255, 's'};
  p = record(v, 0, 'x', 'h', uint64_t{0});
  EXPECT_EQ(p.leftEdgePhone, 'x');
  EXPECT_EQ(us_JoinCost(v, v.joinParams(), p, s, UsCostTraits<uint64_t>::sentinel), 702000u);
}

TEST(UsSearch, JoinStopsAtTheRunningMinimum) {
  FakeVoice v;
  v.units = {{100, true, 50, 20, 0, 0, 1, 1}, {900, false, 50, 20, 0, 0, 1, 1}};
  auto p = record(v, 0, 'x', 'h', uint64_t{0});
  auto s = record(v, 1, 'h', 'x', uint64_t{0});
  EXPECT_EQ(us_JoinCost(v, v.joinParams(), p, s, uint64_t{702001}), 702000u);
  // The result has to be strictly below the minimum: 702000 against 702000 already gives the
  // sentinel.
  EXPECT_EQ(us_JoinCost(v, v.joinParams(), p, s, uint64_t{702000}), UsCostTraits<uint64_t>::sentinel);
  EXPECT_EQ(us_JoinCost(v, v.joinParams(), p, s, uint64_t{0}), UsCostTraits<uint64_t>::sentinel);
}

// A random small lattice over units scattered in a recording, some back to back.
void randomLattice(std::mt19937& rng, FakeVoice& v, FakeColumns& cols, unsigned columns, unsigned rows,
                   uint64_t targetSpread) {
  const uint8_t phones[] = {'#', 'A', 'n', 'x', 'i', 'h'};
  std::vector<uint8_t> sym(columns + 1);
  for (auto& s : sym) s = phones[rng() % 6];
  uint32_t pos = 0;
  for (unsigned k = 0; k < columns; ++k) {
    // Neighbouring columns share a symbol, so the right phone of one is the left phone of the
    // next. Each candidate gets a unit of its own, which lets a chosen unit number lead back to
    // its row.
    FakeColumns::Column c{{sym[k], sym[k + 1], 117}, {}};
    for (unsigned r = 0; r < rows; ++r) {
      if (rng() % 3) pos += 1 + rng() % 300;
      UsUnit u{pos, rng() % 5 == 0, uint16_t(20 + rng() % 200), 10, uint8_t(rng() % 40), uint8_t(rng() % 40),
               uint8_t(rng() % 64), uint8_t(rng() % 64)};
      v.units.push_back(u);
      c.cand.push_back({uint32_t(v.units.size() - 1), rng() % targetSpread});
    }
    cols.col.push_back(c);
    pos += rng() % 200;
  }
  v.classValue = [](uint8_t s, uint8_t r, uint8_t l) { return uint32_t(s + 3 * r + 7 * l) % 80; };
}

uint64_t pathCost(const FakeVoice& v, const FakeColumns& cols, const std::vector<unsigned>& rows) {
  uint64_t total = 0;
  UsCandidateRecord<uint64_t> prev{};
  for (size_t k = 0; k < rows.size(); ++k) {
    const auto& col = cols.col[k];
    UsCandidateRecord<uint64_t> r{};
    us_FillCandidate(v, col.info, col.cand[rows[k]], &r);
    uint64_t target = 40 * col.cand[rows[k]].cost;
    if (k > 0) {
      // Cleared so that the join returns its own price only; the path's sum is kept in total.
      prev.cost = 0;
      total += us_JoinCost(v, v.joinParams(), prev, r, UsCostTraits<uint64_t>::sentinel);
    }
    total += target;
    prev = r;
  }
  return total;
}

TEST(UsSearch, ViterbiFindsTheCheapestOfAllPaths) {
  std::mt19937 rng(105);
  for (int trial = 0; trial < 300; ++trial) {
    FakeVoice v;
    FakeColumns cols;
    unsigned columns = 1 + rng() % 5, rows = 1 + rng() % 4;
    // Even trials draw targets up to 40 * 10^9 after scaling, past 32 bits and far above the join
    // prices. In odd trials they stay under 4,000,000, where joins can decide the path.
    randomLattice(rng, v, cols, columns, rows, trial % 2 ? 100000 : 1000000000);
    Lattice<uint64_t> lat(8, rows);
    auto got = lat.search(v, cols);
    ASSERT_EQ(got.size(), columns);
    std::vector<unsigned> pick(columns, 0), gotRows(columns);
    for (unsigned k = 0; k < columns; ++k)
      for (unsigned r = 0; r < rows; ++r)
        if (cols.col[k].cand[r].unit == got[k]) gotRows[k] = r;
    uint64_t best = UINT64_MAX;
    // pick counts like an odometer with the first column fastest: two columns of two rows give 00,
    // 10, 01, 11, and a carry past the last column ends the loop. Five columns of four rows make
    // 1024 paths.
    while (true) {
      best = std::min(best, pathCost(v, cols, pick));
      unsigned k = 0;
      while (k < columns && ++pick[k] == rows) pick[k++] = 0;
      if (k == columns) break;
    }
    // Costs are compared and not units, since two paths may tie.
    EXPECT_EQ(pathCost(v, cols, gotRows), best) << "trial " << trial;
  }
}

TEST(UsSearch, TiesGoToTheEarlierCandidate) {
  FakeVoice v;
  // Three units far apart: every join costs the same.
  v.units = {{1000, false, 50, 20, 0, 0, 1, 1}, {5000, false, 50, 20, 0, 0, 1, 1}, {9000, false, 50, 20, 0, 0, 1, 1},
             {13000, false, 50, 20, 0, 0, 1, 1}};
  FakeColumns cols;
  cols.col = {{{'x', 'h', 117}, {{0, 5}, {1, 5}}}, {{'h', 'x', 117}, {{2, 7}, {3, 7}}}};
  Lattice<uint64_t> lat(4, 2);
  EXPECT_EQ(lat.search(v, cols), (std::vector<uint32_t>{0, 2}));
  FakeColumns one;
  // With one column there is no join, and the cheapest candidate stands last, so simply taking the
  // first would fail.
  one.col = {{{'x', 'h', 117}, {{3, 5}, {1, 5}, {2, 4}}}};
  Lattice<uint64_t> single(4, 3);
  EXPECT_EQ(single.search(v, one), (std::vector<uint32_t>{2}));
}

TEST(UsSearch, AColumnWithoutCandidatesFailsTheSearch) {
  FakeVoice v;
  v.units = {{0, false, 10, 5, 0, 0, 1, 1}};
  FakeColumns cols;
  cols.col = {{{'x', 'h', 117}, {{0, 1}}}, {{'h', 'x', 117}, {}}};
  Lattice<uint64_t> lat(4, 2);
  EXPECT_TRUE(lat.search(v, cols).empty());
}

TEST(UsSearch, SixtyFourBitSumsAgreeBelowTheSentinelAndStayRightAboveIt) {
  std::mt19937 rng(4000);
  for (int trial = 0; trial < 100; ++trial) {
    FakeVoice v;
    FakeColumns cols;
    unsigned rows = 1 + rng() % 5;
    // At most 21 columns: 21 targets under 8,000,000 and 20 joins of 10,522,800 stay below 379
    // million, which both widths can hold.
    randomLattice(rng, v, cols, 2 + rng() % 20, rows, 200000);
    Lattice<uint64_t> wide(32, rows);
    Lattice<uint32_t> narrow(32, rows);
    EXPECT_EQ(wide.search(v, cols), narrow.search(v, cols)) << "trial " << trial;
  }
  // 600 columns of poor joins: every join pays join, edge and full pitch (10,522,800), so the
  // sums pass 4e9 after about 380 columns. The cheap second candidate is always best.
  FakeVoice v;
  FakeColumns cols;
  for (uint32_t k = 0; k < 600; ++k) {
    // The break flag forces the join price, 'n' meets 'A' at each boundary, and right pitch 0
    // against left pitch 40 is a step above 16. Joins therefore cost the same for both rows, and
    // the second wins by its target, 40 * 10 = 400 against 40000.
    v.units.push_back({k * 10000, true, 50, 20, 40, 0, 1, 1});
    v.units.push_back({k * 10000 + 5000, true, 50, 20, 40, 0, 1, 1});
    cols.col.push_back({{'A', 'n', 117}, {{2 * k, 1000}, {2 * k + 1, 10}}});
  }
  Lattice<uint64_t> wide(600, 2);
  Lattice<uint32_t> narrow(600, 2);
  auto best = wide.search(v, cols), stuck = narrow.search(v, cols);
  ASSERT_EQ(best.size(), 600u);
  for (uint32_t k = 0; k < 600; ++k) EXPECT_EQ(best[k], 2 * k + 1) << k;
  // Only a difference is asked for, so an empty result from the 32-bit search would pass as well.
  EXPECT_NE(stuck, best);
}

}  // namespace
