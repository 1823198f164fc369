// Unit search: a Viterbi pass over the lattice of preselected candidates, one column per
// diphone. Units recorded back to back join for free; every other join pays for the join
// itself, for edge phones or edge classes that differ, and for the pitch step.
//
// Generic over the voice and the column source. A Voice provides:
//   UsUnit unit(uint32_t number) const;
//   // Boundary substitution of the pair: 255 keeps the phone.
//   void edgePhones(uint8_t left, uint8_t right, uint8_t* leftEdge, uint8_t* rightEdge) const;
//   bool edgeUse(uint8_t symbol) const;   // "U" in the edge-class-use class
//   uint32_t joinClass(uint8_t symbol, uint8_t rightClass, uint8_t leftClass) const;
//   UsJoinParams joinParams() const;
// A Columns provides:
//   uint32_t columns() const;
//   // Preselects diphone k into the list; returns the number of candidates.
//   uint32_t column(uint32_t k, UsCandidateList& list, UsColumn* info);
#pragma once

#include <cstdint>
#include <limits>

#include "us/preselect.h"

struct UsUnit {
  uint32_t start;    // 31 bits
  bool broken;       // does not join its successor in the recording for free
  uint16_t length;   // 12 bits
  uint16_t mid;      // 12 bits
  uint8_t leftPitch, rightPitch, leftEdge, rightEdge;
};

struct UsJoinParams {
  uint32_t balance;      // J: join terms x J, target costs x (100 - J)
  uint32_t edgeFactor;   // E
  uint32_t edgeLimit;    // Emax
  uint32_t pitchFactor;  // P
  uint32_t pitchCap;     // Pc
};

// What a column knows of its diphone beyond the candidates.
struct UsColumn {
  uint8_t left, right;   // symbols of entries k and k + 1
  uint32_t joinWeight;   // join weight of entry k
};

inline constexpr uint32_t US_CONTIGUITY_TOLERANCE = 3;

template <class Cost>
struct UsCandidateRecord {
  uint32_t unit;
  Cost cost;            // first the target cost, then the accumulated cost
  uint32_t start;
  bool broken;
  uint16_t length;
  uint32_t joinWeight;
  uint8_t left, right, leftEdgePhone, rightEdgePhone;
  uint8_t leftPitch, leftEdge, rightPitch, rightEdge;
};

// Costs are summed in Cost: uint64_t in the module, so that long messages of poor joins never
// reach the sentinel; uint32_t with the sentinel 4,000,000,000 reproduces 32-bit sums.
template <class Cost>
struct UsCostTraits;
template <>
struct UsCostTraits<uint64_t> {
  static constexpr uint64_t sentinel = std::numeric_limits<uint64_t>::max();
};
template <>
struct UsCostTraits<uint32_t> {
  static constexpr uint32_t sentinel = 4000000000u;
};

template <class Cost, class Voice>
void us_FillCandidate(const Voice& voice, const UsColumn& col, const UsCandidate& c,
                      UsCandidateRecord<Cost>* r) {
  UsUnit u = voice.unit(c.unit);
  r->unit = c.unit;
  r->cost = static_cast<Cost>(c.cost);
  r->start = u.start;
  r->broken = u.broken;
  r->length = u.length;
  r->joinWeight = col.joinWeight;
  r->left = col.left;
  r->right = col.right;
  uint8_t le = 255, re = 255;
  voice.edgePhones(col.left, col.right, &le, &re);
  r->leftEdgePhone = le != 255 ? le : col.left;
  r->rightEdgePhone = re != 255 ? re : col.right;
  bool lu = voice.edgeUse(r->leftEdgePhone), ru = voice.edgeUse(r->rightEdgePhone);
  r->leftPitch = lu ? u.leftPitch : 0;
  r->leftEdge = lu ? u.leftEdge : 1;
  r->rightPitch = ru ? u.rightPitch : 0;
  r->rightEdge = ru ? u.rightEdge : 1;
}

// Accumulated cost of p plus the join p -> s, or the sentinel as soon as a partial sum reaches
// m. The caller adds s's own target term.
template <class Cost, class Voice>
Cost us_JoinCost(const Voice& voice, const UsJoinParams& jp, const UsCandidateRecord<Cost>& p,
                 const UsCandidateRecord<Cost>& s, Cost m) {
  constexpr Cost kSentinel = UsCostTraits<Cost>::sentinel;
  Cost a = p.cost;
  if (a >= m) return kSentinel;
  int64_t gap = int64_t(p.start) + p.length - int64_t(s.start);
  if (!p.broken && gap >= -int64_t(US_CONTIGUITY_TOLERANCE) && gap <= US_CONTIGUITY_TOLERANCE)
    return a;
  const Cost J = jp.balance;
  a += Cost(p.joinWeight) * J * 100;
  if (a >= m) return kSentinel;
  const Cost edgeMax = Cost(jp.edgeLimit) * J * jp.edgeFactor * 2;
  if (p.rightEdgePhone != s.leftEdgePhone) {
    a += edgeMax;
  } else if (!(p.rightEdge == 1 && s.leftEdge == 1)) {
    uint32_t v = voice.joinClass(p.rightEdgePhone, p.rightEdge, s.leftEdge);
    a += v > jp.edgeLimit ? edgeMax : Cost(v) * J * jp.edgeFactor;
  }
  if (a >= m) return kSentinel;
  uint32_t d = s.leftPitch > p.rightPitch ? s.leftPitch - p.rightPitch : p.rightPitch - s.leftPitch;
  a += 100 * d <= jp.pitchCap ? Cost(d) * J * jp.pitchFactor * 100
                              : Cost(jp.pitchCap) * J * jp.pitchFactor * 2;
  if (a >= m) return kSentinel;
  return a;
}

// Storage the search works in: the lattice (capacity columns of pruning rows) and two columns
// of candidate records.
template <class Cost>
struct UsLattice {
  uint32_t* unit;        // capacity x pruning
  uint16_t* back;        // capacity x pruning
  uint32_t capacity;     // columns
  uint32_t pruning;
  UsCandidateRecord<Cost>* column[2];   // pruning records each
};

// Chooses one unit per diphone into out[0 .. columns - 1]; false when a column has no
// candidate. The lattice must hold the columns.
template <class Cost, class Voice, class Columns>
bool us_Search(const Voice& voice, Columns& cols, UsCandidateList& list, UsLattice<Cost>& lat,
               uint32_t* out) {
  constexpr Cost kSentinel = UsCostTraits<Cost>::sentinel;
  const UsJoinParams jp = voice.joinParams();
  const Cost targetScale = 100 - jp.balance;
  const uint32_t n = cols.columns();
  if (n == 0 || n > lat.capacity) return false;
  uint32_t rows[2] = {0, 0};
  for (uint32_t k = 0; k < n; ++k) {
    UsCandidateRecord<Cost>* cur = lat.column[k & 1];
    UsCandidateRecord<Cost>* prev = lat.column[(k & 1) ^ 1];
    UsColumn info{};
    uint32_t found = cols.column(k, list, &info);
    if (found == 0) return false;
    uint32_t* units = lat.unit + size_t(k) * lat.pruning;
    uint16_t* back = lat.back + size_t(k) * lat.pruning;
    for (uint32_t i = 0; i < found; ++i) {
      us_FillCandidate(voice, info, list.entry[i], &cur[i]);
      units[i] = cur[i].unit;
      Cost target = cur[i].cost * targetScale;
      if (k == 0) {
        cur[i].cost = target;
        back[i] = 0;
        continue;
      }
      // Every result that gets past the running minimum is strictly lower than the best so
      // far, so the first of equal results keeps its place.
      Cost m = kSentinel, best = kSentinel;
      uint16_t from = 0;
      for (uint32_t j = 0; j < rows[(k & 1) ^ 1]; ++j) {
        Cost a = us_JoinCost(voice, jp, prev[j], cur[i], m);
        if (a == kSentinel) continue;
        m = a;
        best = a + target;
        from = static_cast<uint16_t>(j);
      }
      cur[i].cost = best;
      back[i] = from;
    }
    rows[k & 1] = found;
  }
  const UsCandidateRecord<Cost>* last = lat.column[(n - 1) & 1];
  uint32_t pos = 0;
  for (uint32_t i = 1; i < rows[(n - 1) & 1]; ++i)
    if (last[i].cost < last[pos].cost) pos = i;
  for (uint32_t k = n; k-- > 0;) {
    out[k] = lat.unit[size_t(k) * lat.pruning + pos];
    pos = lat.back[size_t(k) * lat.pruning + pos];
  }
  return true;
}
