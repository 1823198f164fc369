// Tree layout: the nodes of each level are placed in the order their parents' child-index words
// stand in the level above, so every bank of a level is reached from one ascending run of parent
// positions, which is what the range tables record. A node never straddles a bank.
#include "writer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "voicedb_format.h"

const uint8_t vfgen_levelFeature[VDB_LEVELS] = {
    VF_T_TONE_LEFT, VF_T_TONE_RIGHT, VF_T_BEFORE,     VF_T_AFTER,
    VF_T_SYL_LEFT,  VF_T_SYL_RIGHT,  VF_T_SYL_BEFORE, VF_T_SYL_AFTER,
    VF_T_SENTENCE,  VF_T_WORD_LEFT,  VF_T_WORD_RIGHT, VF_T_BOUNDARY};

namespace {

// features and children run in parallel: features[j] is the value that leads to children[j].
struct Node {
  std::vector<uint8_t> features;       // one per child, ascending
  std::vector<uint32_t> children;      // node ids of the next level, or leaf ids below level 12
};

// The words of one level, cut into banks of VDB_BANK_WORDS. A child index stored in the level
// above holds only the offset within a bank; the bank itself is found from ranges by the position
// of that index word.
struct Table {
  std::vector<uint16_t> words;
  std::vector<uint32_t> ranges{0};     // bank k begins at parent position ranges[k] - 1

  // Room for `size` words inside one bank; the node's global position.
  uint32_t place(uint32_t size, uint32_t parentPos, bool* ok) {
    // A record larger than a bank can never be placed. The returned 0 is then no real position, so
    // callers must look at *ok before they write there.
    if (size > VDB_BANK_WORDS) {
      *ok = false;
      return 0;
    }
    uint32_t at = static_cast<uint32_t>(words.size());
    // Skips to the next bank when the record would cross the border. With banks of B words, at = B
    // - 2 and size 3 give B + 1 > B, so the record moves to B and two zero words stay as padding.
    if (at % VDB_BANK_WORDS + size > VDB_BANK_WORDS) at = (at / VDB_BANK_WORDS + 1) * VDB_BANK_WORDS;
    // Placing one record opens at most one new bank, so a single push is enough. The + 1 matches
    // the - 1 in the meaning of ranges; parentPos must not decrease from call to call or the
    // bounds would be out of order.
    if (at / VDB_BANK_WORDS + 1 > ranges.size()) ranges.push_back(parentPos + 1);
    words.resize(at + size, 0);
    return at;
  }
};

// put16 and put32 store the low byte first whatever the host's byte order, and expect the room to
// exist already.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
// Grows the blob by a zero-filled block that starts on a multiple of 4 (a blob of 13 bytes
// continues at 16) and returns its offset. Callers keep offsets, not pointers, because the resize
// may move the buffer.
size_t append(std::vector<uint8_t>& b, size_t size) {
  size_t at = (b.size() + 3) & ~size_t{3};
  b.resize(at + size, 0);
  return at;
}

// Row-major index of a symbol pair, or -1 if either symbol lies outside the range. The second
// symbol on the left with the third on the right gives VDB_SYMBOLS + 2.
int pairOf(uint8_t l, uint8_t r) {
  if (l < VDB_SYMBOL_FIRST || l > VDB_SYMBOL_LAST || r < VDB_SYMBOL_FIRST || r > VDB_SYMBOL_LAST)
    return -1;
  return (l - VDB_SYMBOL_FIRST) * VDB_SYMBOLS + (r - VDB_SYMBOL_FIRST);
}

// Used in a fixed order: build groups the units into trees of Node, layout turns these into words,
// and table hands out the result. The voice is held by reference and must outlive the builder.
class Builder {
 public:
  explicit Builder(const GenVoice& v) : v_(v) {}

  // A unit is known from here on by its index in v.units. The map sorts the pairs, so roots_ is in
  // ascending pair order and the same voice gives the same layout.
  bool build(std::string* error) {
    std::map<int, std::vector<uint32_t>> byPair;
    for (uint32_t u = 0; u < v_.units.size(); ++u) {
      int pair = pairOf(v_.units[u].target[VF_T_LEFT], v_.units[u].target[VF_T_RIGHT]);
      if (pair < 0) return fail(error, "unit " + std::to_string(u) + " has no diphone symbol pair");
      byPair[pair].push_back(u);
    }
    for (auto& [pair, units] : byPair) roots_.push_back({pair, grow(1, units)});
    return true;
  }

  // Lays the trees out into the thirteen tables; the root positions into rootPos.
  bool layout(std::vector<int32_t>* rootTable, std::string* error) {
    // -1 marks a pair without a tree; vfgen_Write stores it as 0xFFFFFFFF.
    rootTable->assign(VDB_SYMBOLS * VDB_SYMBOLS, -1);
    // The trees are walked level by level, not tree by tree. place hands out growing positions, so
    // the queue is ascending, and with it the parent positions passed on to the next level.
    std::vector<std::pair<uint32_t, uint32_t>> queue;   // (node id, global position)
    bool ok = true;
    for (auto& [pair, id] : roots_) {
      uint32_t at = tables_[0].place(sizeOf(1, id), 0, &ok);
      (*rootTable)[pair] = static_cast<int32_t>(at);
      queue.push_back({id, at});
    }
    for (unsigned level = 1; level <= VDB_LEVELS && ok; ++level) {
      std::vector<std::pair<uint32_t, uint32_t>> next;
      // here is already complete when its level is processed; only below grows. References into
      // here.words therefore stay valid while place resizes the other table.
      Table& here = tables_[level - 1];
      Table& below = tables_[level];
      for (auto [id, at] : queue) {
        const Node& node = levels_[level - 1][id];
        size_t n = node.children.size();
        // A node with one child has a short form: a zero word, the feature in the high byte of the
        // next word, then the child index. The zero tells it from the general form, which begins
        // with its child count.
        if (n == 1) {
          here.words[at] = 0;
          here.words[at + 1] = static_cast<uint16_t>(node.features[0] << 8);
          // At the last level the short form carries its units inside the node, count first, and
          // puts nothing into the leaf table.
          if (level == VDB_LEVELS) {
            const auto& leaf = leaves_[node.children[0]];
            here.words[at + 2] = static_cast<uint16_t>(leaf.size());
            writeUnits(here, at + 3, leaf);
          } else {
            // The parent position is at + 2, the very word that will hold the child index, since
            // that is what the ranges are searched by.
            uint32_t child = below.place(sizeOf(level + 1, node.children[0]), at + 2, &ok);
            here.words[at + 2] = static_cast<uint16_t>(child % VDB_BANK_WORDS);
            next.push_back({node.children[0], child});
          }
          continue;
        }
        here.words[at] = static_cast<uint16_t>(n);
        for (size_t j = 0; j < n; ++j) {
          // Two features share a word, the earlier one in the high byte. Features 5, 7 and 9
          // become 0x0507 and 0x0900.
          uint16_t& w = here.words[at + 1 + j / 2];
          w = static_cast<uint16_t>(j % 2 == 0 ? (w & 0x00FF) | node.features[j] << 8
                                               : (w & 0xFF00) | node.features[j]);
        }
        for (size_t j = 0; j < n; ++j) {
          // The child indexes follow the count and the packed features: with n = 3 these take 1 +
          // 2 words, so the indexes stand at at + 3 to at + 5.
          uint32_t pos = static_cast<uint32_t>(at + 1 + (n + 1) / 2 + j);
          uint32_t child;
          if (level == VDB_LEVELS) {
            const auto& leaf = leaves_[node.children[j]];
            child = below.place(static_cast<uint32_t>(1 + 2 * leaf.size()), pos, &ok);
            // After a refused place, child is 0 and no room was made; writing would hit another
            // leaf or run past the table.
            if (ok) {
              below.words[child] = static_cast<uint16_t>(leaf.size());
              writeUnits(below, child + 1, leaf);
            }
          } else {
            child = below.place(sizeOf(level + 1, node.children[j]), pos, &ok);
            next.push_back({node.children[j], child});
          }
          here.words[pos] = static_cast<uint16_t>(child % VDB_BANK_WORDS);
        }
      }
      queue = std::move(next);
    }
    // The level loop stops as soon as a level ends with ok false, so no node is written at a
    // position that was never reserved.
    if (!ok) return fail(error, "a leaf holds more units than one bank can");
    return true;
  }

  const Table& table(unsigned t) const { return tables_[t]; }

 private:
  static bool fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
  }

  // The node of `level` over these units (all agree on the features of the levels above).
  uint32_t grow(unsigned level, const std::vector<uint32_t>& units) {
    std::map<uint8_t, std::vector<uint32_t>> groups;
    for (uint32_t u : units) groups[v_.units[u].target[vfgen_levelFeature[level - 1]]].push_back(u);
    Node node;
    for (auto& [feature, members] : groups) {
      node.features.push_back(feature);
      if (level == VDB_LEVELS) {
        node.children.push_back(static_cast<uint32_t>(leaves_.size()));
        leaves_.push_back(members);
      } else {
        node.children.push_back(grow(level + 1, members));
      }
    }
    // The children were stored by the recursion, which touches deeper levels only, so the node
    // just pushed is the last of its own level and its index is the id.
    levels_[level - 1].push_back(std::move(node));
    return static_cast<uint32_t>(levels_[level - 1].size() - 1);
  }

  // Must agree word for word with what layout writes, because place reserves exactly this much.
  // Three children need 1 + 2 + 3 = 6 words; a last-level node with one leaf of 4 units needs 3 +
  // 8 = 11.
  uint32_t sizeOf(unsigned level, uint32_t id) const {
    const Node& node = levels_[level - 1][id];
    size_t n = node.children.size();
    if (n == 1) return level == VDB_LEVELS ? static_cast<uint32_t>(3 + 2 * leaves_[node.children[0]].size()) : 3;
    return static_cast<uint32_t>(1 + (n + 1) / 2 + n);
  }

  // A unit index takes two words, high half first: 70000 becomes 0x0001, 0x1170.
  static void writeUnits(Table& t, uint32_t at, const std::vector<uint32_t>& units) {
    for (size_t i = 0; i < units.size(); ++i) {
      t.words[at + 2 * i] = static_cast<uint16_t>(units[i] >> 16);
      t.words[at + 2 * i + 1] = static_cast<uint16_t>(units[i]);
    }
  }

  const GenVoice& v_;
  std::vector<std::pair<int, uint32_t>> roots_;
  // levels_[k] and tables_[k] belong to level k + 1; the extra last table holds the separate
  // leaves.
  std::vector<Node> levels_[VDB_LEVELS];
  std::vector<std::vector<uint32_t>> leaves_;
  Table tables_[VDB_LEVELS + 1];
};

}  // namespace

void vfgen_DefaultParams(GenVoice* voice) {
  VdbParams& p = voice->params;
  const uint32_t weights[VDB_WEIGHTS] = {100, 600, 600, 600, 600, 600, 600, 200, 200, 300, 6000, 6000};
  for (unsigned k = 0; k < VDB_WEIGHTS; ++k) {
    p.weights[k] = weights[k];
    p.factors[k] = 1;
    p.selectors[k] = 0;
  }
  // Weight 9 is tied to matrix record 6, the sentence matrix filled at the end of this function.
  p.selectors[9] = 6;
  p.balance = 60;
  std::memset(p.phoneMap, VDB_NO_PHONE, sizeof p.phoneMap);
  for (unsigned c = 0; c < VDB_PHONES; ++c) p.phoneMap[vf_phoneInventory[c]] = static_cast<uint8_t>(c);
  // Set after the loop, so this last slot holds 0 whatever the inventory put there.
  p.phoneMap[VDB_PHONE_MAP_SIZE - 1] = 0;
  p.ruleUnit = 6000;
  p.unread1 = 0;
  p.unread2 = 117;
  p.pitchFactor = 44;
  p.edgeFactor = 176;
  p.joinWeight = 117;
  p.unread3 = 100;
  p.pitchCap = 1600;
  p.edgeLimit = 65;
  p.unread4 = 0;
  // Records 1 to 5: the further matrices of the voice (syllable positions, the phones before
  // and after with their symbol map, tones, boundary strengths); the selector charges through
  // record 6 only, as the selectors say.
  auto square = [](uint8_t columns, auto cost) {
    GenMatrix m;
    m.columns = columns;
    // The diagonal is forced to 0, so equal values cost nothing whatever the cost function
    // returns.
    for (unsigned r = 0; r < columns; ++r)
      for (unsigned c = 0; c < columns; ++c) m.values.push_back(static_cast<uint8_t>(r == c ? 0 : cost(r, c)));
    return m;
  };
  auto flat = [](unsigned, unsigned) { return 100u; };
  // Codes 0 to 15 and codes 16 to 41 form two groups: (3, 10) costs 50, (3, 20) costs 100.
  auto phones = [](unsigned r, unsigned c) { return r < 16 && c < 16 ? 50u : r >= 16 && c >= 16 && r < 42 && c < 42 ? 50u : 100u; };
  std::vector<uint8_t> map(VDB_PHONE_MAP_SIZE, VDB_NO_PHONE);
  for (unsigned c = 0; c < VDB_PHONES; ++c) map[vf_phoneInventory[c]] = static_cast<uint8_t>(c);
  // The hyphen gets the index after the last phone, which is why the phone matrices have
  // VDB_PHONES + 1 columns.
  map['-'] = VDB_PHONES;
  voice->matrices[1] = square(4, flat);
  voice->matrices[2] = square(VDB_PHONES + 1, phones);
  voice->matrices[2].map = map;
  voice->matrices[3] = voice->matrices[2];
  // The largest cost is 25 * 6 = 150, which still fits the byte; more columns or a steeper factor
  // could overflow it.
  voice->matrices[4] = square(7, [](unsigned r, unsigned c) { return 25u * (r > c ? r - c : c - r); });
  voice->matrices[5] = square(4, flat);
  GenMatrix& sentence = voice->matrices[6];
  sentence.columns = 4;
  // Not symmetric: row 1, column 2 costs 70, while row 2, column 1 costs 200. Swapping rows and
  // columns would change the charges.
  sentence.values = {0, 100, 100, 100, 100, 0, 70, 100, 100, 200, 0, 100, 100, 100, 100, 0};
}

// Blocks are appended one after another, and each one's offset goes into the header directory once
// it is known. Any failed check returns an empty vector, so a half-built blob never leaves the
// function.
std::vector<uint8_t> vfgen_Write(const GenVoice& v, std::string* error) {
  Builder builder(v);
  std::vector<int32_t> roots;
  if (!builder.build(error) || !builder.layout(&roots, error)) return {};
  for (const GenUnit& u : v.units) {
    // length and mid have 12 bits each in the record, and start has 31 because its top bit carries
    // breakFlag.
    if (u.length > 0xFFF || u.mid > 0xFFF || u.start > 0x7FFFFFFF) {
      *error = "a unit's start, length or mid offset does not fit its field";
      return {};
    }
  }

  std::vector<uint8_t> b(VDB_HEADER_SIZE, 0);
  std::memcpy(b.data(), VDB_MAGIC, 4);
  put32(b, VDB_HDR_VERSION, VDB_VERSION);

  // The 8 extra bytes behind the records hold the unit count and the size of the records in bytes.
  size_t units = append(b, v.units.size() * VDB_UNIT_SIZE + 8);
  for (size_t i = 0; i < v.units.size(); ++i) {
    const GenUnit& u = v.units[i];
    size_t r = units + i * VDB_UNIT_SIZE;
    put32(b, r, u.start | (u.breakFlag ? 0x80000000u : 0));
    // Three bytes take both 12-bit values: length 0x123 and mid 0x456 are stored as 12 34 56.
    b[r + 4] = static_cast<uint8_t>(u.length >> 4);
    b[r + 5] = static_cast<uint8_t>((u.length & 0xF) << 4 | u.mid >> 8);
    b[r + 6] = static_cast<uint8_t>(u.mid);
    b[r + 7] = u.leftPitch;
    b[r + 8] = u.rightPitch;
    b[r + 9] = u.leftEdge;
    b[r + 10] = u.rightEdge;
  }
  size_t end = units + v.units.size() * VDB_UNIT_SIZE;
  put32(b, end, static_cast<uint32_t>(v.units.size()));
  put32(b, end + 4, static_cast<uint32_t>(v.units.size() * VDB_UNIT_SIZE));
  put32(b, VDB_DIR_UNITS, static_cast<uint32_t>(units));
  put32(b, VDB_DIR_UNITS + 4, static_cast<uint32_t>(v.units.size()));

  size_t matrixBytes = 0;
  for (const GenMatrix& m : v.matrices) matrixBytes += m.values.size() + m.map.size();
  size_t params = append(b, VDB_PARAM_FIXED_SIZE + matrixBytes + VDB_PARAM_RULES_SIZE);
  size_t paramsSize = VDB_PARAM_FIXED_SIZE + matrixBytes + VDB_PARAM_RULES_SIZE;
  // data walks through the matrix area and must advance by exactly the sizes summed in
  // matrixBytes; the rules follow directly behind it.
  size_t data = params + VDB_PARAM_FIXED_SIZE;
  for (unsigned m = 0; m < VDB_MATRICES; ++m) {
    const GenMatrix& x = v.matrices[m];
    size_t rec = params + VDB_PARAM_MATRICES + 12 * m;
    if (x.values.size() != size_t{x.columns} * x.columns ||
        (!x.map.empty() && x.map.size() != VDB_PHONE_MAP_SIZE)) {
      *error = "distance matrix " + std::to_string(m) + " is not square or its map is not 152 bytes";
      return {};
    }
    // Offsets are counted from the start of the blob, not of the parameter block. For an empty
    // matrix or map the offset stays at the 0 that append left.
    put32(b, rec, x.columns);
    if (x.columns) {
      put32(b, rec + 4, static_cast<uint32_t>(data));
      std::memcpy(b.data() + data, x.values.data(), x.values.size());
      data += x.values.size();
    }
    if (!x.map.empty()) {
      put32(b, rec + 8, static_cast<uint32_t>(data));
      std::memcpy(b.data() + data, x.map.data(), x.map.size());
      data += x.map.size();
    }
  }
  const VdbParams& p = v.params;
  b[params + VDB_PARAM_BALANCE] = p.balance;
  std::memcpy(b.data() + params + VDB_PARAM_PHONE_MAP, p.phoneMap, VDB_PHONE_MAP_SIZE);
  for (unsigned k = 0; k < VDB_WEIGHTS; ++k) put32(b, params + VDB_PARAM_WEIGHTS + 4 * k, p.weights[k]);
  std::memcpy(b.data() + params + VDB_PARAM_FACTORS, p.factors, VDB_WEIGHTS);
  std::memcpy(b.data() + params + VDB_PARAM_SELECTORS, p.selectors, VDB_WEIGHTS);
  put32(b, params + VDB_PARAM_RULE_UNIT, p.ruleUnit);
  put32(b, params + VDB_PARAM_UNREAD1, p.unread1);
  put32(b, params + VDB_PARAM_UNREAD2, p.unread2);
  put32(b, params + VDB_PARAM_PITCH_FACTOR, p.pitchFactor);
  put32(b, params + VDB_PARAM_EDGE_FACTOR, p.edgeFactor);
  put32(b, params + VDB_PARAM_JOIN_WEIGHT, p.joinWeight);
  put16(b, params + VDB_PARAM_UNREAD3, p.unread3);
  put16(b, params + VDB_PARAM_PITCH_CAP, p.pitchCap);
  put16(b, params + VDB_PARAM_EDGE_LIMIT, p.edgeLimit);
  put16(b, params + VDB_PARAM_UNREAD4, p.unread4);
  std::memcpy(b.data() + params + paramsSize - VDB_PARAM_RULES_SIZE, p.rules, VDB_PARAM_RULES_SIZE);
  put32(b, VDB_DIR_PARAMS, static_cast<uint32_t>(params));
  put32(b, VDB_DIR_PARAMS + 4, static_cast<uint32_t>(paramsSize));

  size_t rootsAt = append(b, VDB_ROOTS_SIZE);
  for (size_t i = 0; i < roots.size(); ++i) put32(b, rootsAt + 4 * i, static_cast<uint32_t>(roots[i]));
  put32(b, VDB_DIR_ROOTS, static_cast<uint32_t>(rootsAt));

  if (v.substitutions.size() != VDB_SUBST_SIZE) {
    *error = "the substitution table is not 116 × 116 pairs";
    return {};
  }
  size_t subst = append(b, VDB_SUBST_SIZE);
  std::memcpy(b.data() + subst, v.substitutions.data(), VDB_SUBST_SIZE);
  put32(b, VDB_DIR_SUBST, static_cast<uint32_t>(subst));

  size_t joins = append(b, VDB_JOINS_SIZE);
  put32(b, VDB_DIR_JOINS, static_cast<uint32_t>(joins));
  for (unsigned c = 0; c < VDB_PHONES; ++c) {
    // A phone without a matrix keeps offset 0 in the join directory.
    if (v.joins[c].empty()) continue;
    if (v.joins[c].size() != VDB_EDGE_CLASSES * VDB_EDGE_CLASSES) {
      *error = "join matrix of phone code " + std::to_string(c) + " is not 64 × 64";
      return {};
    }
    size_t m = append(b, VDB_JOIN_MATRIX_SIZE);
    for (size_t i = 0; i < v.joins[c].size(); ++i) put16(b, m + 2 * i, v.joins[c][i]);
    put32(b, joins + 4 * c, static_cast<uint32_t>(m));
  }

  for (unsigned t = 0; t <= VDB_LEVELS; ++t) {
    const auto& table = builder.table(t);
    uint32_t count = static_cast<uint32_t>(table.words.size());
    uint32_t banks = (count + VDB_BANK_WORDS - 1) / VDB_BANK_WORDS;
    std::vector<uint32_t> ranges = table.ranges;
    // The top bound lies above every parent position; level 1 is reached from the roots only.
    uint32_t parentWords = t == 0 ? UINT32_MAX - 1 : static_cast<uint32_t>(builder.table(t - 1).words.size());
    // The roots were all placed with parent position 0, which says nothing about banks, so their
    // bounds are replaced by zeros.
    if (t == 0) ranges.assign(std::max(banks, 1u), 0);
    // Adds the closing bound. If bank 1 was opened from parent position 499 and the parent table
    // has 900 words, the ranges are 0, 500, 901. An empty table has no banks and keeps its single
    // 0.
    ranges.resize(banks + 1, parentWords + 1);
    size_t words = append(b, size_t{count} * 2);
    for (uint32_t i = 0; i < count; ++i) put16(b, words + 2 * i, table.words[i]);
    size_t r = append(b, ranges.size() * 4);
    for (size_t k = 0; k < ranges.size(); ++k) put32(b, r + 4 * k, ranges[k]);
    size_t dir = VDB_DIR_TABLES + 16 * t;
    put32(b, dir, static_cast<uint32_t>(words));
    put32(b, dir + 4, count);
    put32(b, dir + 8, static_cast<uint32_t>(r));
    put32(b, dir + 12, banks);
  }

  // Checking once at the end is enough: the blob only grows, so if its final size fits 32 bits,
  // every offset stored before does too.
  if (b.size() > UINT32_MAX) {
    *error = "the blob passes 4 GB";
    return {};
  }
  put32(b, VDB_HDR_SIZE, static_cast<uint32_t>(b.size()));
  // The checksum comes last, over the finished blob with its size filled in and the checksum field
  // itself still 0; a check has to zero that field first.
  put32(b, VDB_HDR_CRC, vdb_Crc32(0, b.data(), b.size()));
  return b;
}
