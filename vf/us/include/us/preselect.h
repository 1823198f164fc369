// Unit preselection: a best-first, branch-and-bound walk of one diphone's 12-level unit index
// tree. Children are visited cheapest first; once the list holds `pruning` units, only branches
// strictly cheaper than the worst kept unit are entered.
//
// The walk is generic over the tree it reads. A Tree provides:
//   bool root(uint8_t left, uint8_t right, uintptr_t* node) const;
//   // Children of a node of level 1..12 (a stored count of 0 means one child); on level 12 the
//   // references are leaves. Returns the number of children written (at most US_MAX_CHILDREN).
//   unsigned children(unsigned level, uintptr_t node, uint8_t* features, uintptr_t* refs) const;
//   // Calls take(unit) for the leaf's units in list order while it answers true.
//   template <class F> void leafUnits(uintptr_t leaf, F&& take) const;
//   // Distance matrix `selector` at (row, column), symbol map applied; 0 outside the matrix.
//   uint8_t matrixValue(uint8_t selector, uint8_t row, uint8_t column) const;
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr unsigned US_LEVELS = 12;
inline constexpr unsigned US_MAX_CHILDREN = 256;   // one per feature byte value
inline constexpr unsigned US_WEIGHTS = 12;
inline constexpr unsigned US_TARGET_BYTES = 15;

// The target of one diphone (entries b and b + 1).
struct UsTarget {
  uint8_t feature[US_TARGET_BYTES];
  uint32_t weight[US_WEIGHTS];
  uint8_t selector[US_WEIGHTS];
};

struct UsCandidate {
  uint32_t unit;
  uint64_t cost;   // 64-bit so that large context-rule weights cannot wrap a sum
};

// Candidate list: `pruning` entries in ascending cost plus the spare slot being inserted.
struct UsCandidateList {
  UsCandidate* entry;     // pruning + 1 entries
  uint32_t pruning;
  uint32_t inserted;      // insertion counter
  uint64_t worst;         // cost of entry pruning - 1 once inserted >= pruning

  void clear() { inserted = 0; worst = 0; }
  uint32_t size() const { return inserted < pruning ? inserted : pruning; }
  bool admits(uint64_t cost) const { return inserted < pruning || cost < worst; }
  // An equal cost never overtakes an earlier insertion; what falls past pruning - 1 is dropped.
  void insert(uint32_t unit, uint64_t cost) {
    uint32_t pos = size();
    ++inserted;
    entry[pos] = {unit, cost};
    while (pos > 0 && entry[pos - 1].cost > cost) {
      UsCandidate t = entry[pos - 1];
      entry[pos - 1] = entry[pos];
      entry[pos] = t;
      --pos;
    }
    if (inserted >= pruning) worst = entry[pruning - 1].cost;
  }
};

// Fixed walk state: one child list per level, reused by every call.
struct UsWalk {
  struct Child {
    uintptr_t ref;
    uint64_t cost;
  };
  Child child[US_LEVELS][US_MAX_CHILDREN];
  uint8_t feature[US_MAX_CHILDREN];
  uintptr_t ref[US_MAX_CHILDREN];
  uint64_t nodes;   // nodes entered, for measurements
};

// Feature byte and weight index tested at each level, top down.
inline constexpr uint8_t US_LEVEL_FEATURE[US_LEVELS] = {13, 14, 4, 5, 6, 7, 8, 9, 12, 10, 11, 3};
inline constexpr uint8_t US_LEVEL_WEIGHT[US_LEVELS] = {10, 11, 1, 2, 3, 4, 5, 6, 9, 7, 8, 0};
inline constexpr unsigned US_MATRIX_LEVEL = 9;

namespace us_detail {

template <class Tree>
uint64_t levelCost(const Tree& tree, const UsTarget& t, unsigned level, uint8_t unitFeature) {
  unsigned w = US_LEVEL_WEIGHT[level - 1];
  uint8_t want = t.feature[US_LEVEL_FEATURE[level - 1]];
  if (level != US_MATRIX_LEVEL) return unitFeature == want ? 0 : uint64_t(t.weight[w]) * 100;
  if (t.weight[w] == 0) return 0;
  uint8_t v = tree.matrixValue(t.selector[w], want, unitFeature);
  if (v == 150) return 5000000;
  if (v == 200) return 15000000;
  return uint64_t(t.weight[w]) * v;
}

template <class Tree>
void enter(const Tree& tree, const UsTarget& t, UsWalk& walk, UsCandidateList& list,
           unsigned level, uintptr_t node, uint64_t cost) {
  ++walk.nodes;
  unsigned n = tree.children(level, node, walk.feature, walk.ref);
  if (n == 0) return;
  UsWalk::Child* c = walk.child[level - 1];
  // Costs first, then a stable insertion sort: equal children keep their stored order.
  for (unsigned i = 0; i < n; ++i) {
    UsWalk::Child x{walk.ref[i], cost + levelCost(tree, t, level, walk.feature[i])};
    unsigned j = i;
    while (j > 0 && c[j - 1].cost > x.cost) {
      c[j] = c[j - 1];
      --j;
    }
    c[j] = x;
  }
  for (unsigned i = 0; i < n; ++i) {
    if (!list.admits(c[i].cost)) return;   // the rest cost no less
    if (level < US_LEVELS) {
      enter(tree, t, walk, list, level + 1, c[i].ref, c[i].cost);
      continue;
    }
    const uint64_t cost = c[i].cost;
    tree.leafUnits(c[i].ref, [&](uint32_t unit) {
      list.insert(unit, cost);
      return list.admits(cost);
    });
  }
}

}  // namespace us_detail

// Fills the list with the diphone's cheapest units; returns their number (0 without a tree).
template <class Tree>
uint32_t us_Preselect(const Tree& tree, const UsTarget& target, UsWalk& walk,
                      UsCandidateList& list) {
  list.clear();
  uintptr_t root = 0;
  if (!tree.root(target.feature[0], target.feature[1], &root)) return 0;
  us_detail::enter(tree, target, walk, list, 1, root, 0);
  return list.size();
}
