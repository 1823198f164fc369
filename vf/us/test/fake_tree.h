// A unit index tree held in plain vectors, for exercising the walk against brute force.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "us/preselect.h"

struct FakeTree {
  struct Node {
    std::vector<std::pair<uint8_t, uint32_t>> child;   // feature, index in the next level / leaf
  };
  std::vector<Node> level[US_LEVELS];
  std::vector<std::vector<uint32_t>> leaf;
  std::map<std::pair<uint8_t, uint8_t>, uint32_t> roots;
  uint8_t matrix[4][4] = {{0, 100, 100, 100}, {100, 0, 70, 100}, {100, 200, 0, 100}, {100, 100, 100, 0}};
  uint8_t matrixSelector = 6;
  mutable uint64_t leafVisits = 0;

  bool root(uint8_t l, uint8_t r, uintptr_t* ref) const {
    auto it = roots.find({l, r});
    if (it == roots.end()) return false;
    *ref = it->second;
    return true;
  }
  unsigned children(unsigned lv, uintptr_t ref, uint8_t* f, uintptr_t* refs) const {
    const Node& n = level[lv - 1][ref];
    for (size_t i = 0; i < n.child.size(); ++i) {
      f[i] = n.child[i].first;
      refs[i] = n.child[i].second;
    }
    return static_cast<unsigned>(n.child.size());
  }
  template <class F>
  void leafUnits(uintptr_t ref, F&& take) const {
    ++leafVisits;
    for (uint32_t u : leaf[ref])
      if (!take(u)) return;
  }
  uint8_t matrixValue(uint8_t selector, uint8_t row, uint8_t col) const {
    if (selector != matrixSelector || row > 3 || col > 3) return 0;
    return matrix[row][col];
  }

  // Appends a chain of single children from `level` down to a leaf; returns the node index.
  uint32_t chain(unsigned from, const std::vector<uint8_t>& features, std::vector<uint32_t> units) {
    leaf.push_back(std::move(units));
    uint32_t ref = static_cast<uint32_t>(leaf.size() - 1);
    for (unsigned lv = US_LEVELS; lv >= from; --lv) {
      level[lv - 1].push_back(Node{{{features[lv - 1], ref}}});
      ref = static_cast<uint32_t>(level[lv - 1].size() - 1);
    }
    return ref;
  }
};

// A random tree under one root: 1 to maxFan children per node, features from a small alphabet
// so that matches and mismatches both occur; unit numbers count up.
inline void randomTree(FakeTree& t, std::mt19937& rng, unsigned maxFan, uint32_t& nextUnit) {
  std::uniform_int_distribution<unsigned> fan(1, maxFan), feat(0, 3), units(1, 4);
  std::vector<uint32_t> frontier{0};
  t.level[0].push_back({});
  for (unsigned lv = 1; lv <= US_LEVELS; ++lv) {
    std::vector<uint32_t> next;
    for (uint32_t idx : frontier) {
      unsigned n = fan(rng);
      std::vector<uint8_t> used;
      for (unsigned i = 0; i < n; ++i) {
        uint8_t f = static_cast<uint8_t>(feat(rng));
        if (std::find(used.begin(), used.end(), f) != used.end()) continue;
        used.push_back(f);
        uint32_t child;
        if (lv == US_LEVELS) {
          std::vector<uint32_t> u(units(rng));
          for (auto& x : u) x = nextUnit++;
          t.leaf.push_back(u);
          child = static_cast<uint32_t>(t.leaf.size() - 1);
        } else {
          t.level[lv].push_back({});
          child = static_cast<uint32_t>(t.level[lv].size() - 1);
          next.push_back(child);
        }
        t.level[lv - 1][idx].child.push_back({f, child});
      }
    }
    frontier = std::move(next);
  }
}
