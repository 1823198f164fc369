// The voice database: generator to reader round trip, damaged blobs refused, the validator.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "check.h"
#include "labels.h"
#include "synthvoice.h"
#include "voicedb.h"
#include "voicedb_format.h"
#include "writer.h"

namespace {

// Builds voices with the generator, serialises them to a blob and reads them back through the
// reader, comparing the two sides field by field and unit by unit. The other tests damage either
// the generator's data before writing or the finished bytes, and expect vdb_Open, a lookup or
// vfgen_Check to object. Most start from one cached small voice, so they change a copy of it. Byte
// edits that must get beyond the checksum are followed by reseal, which has to be the last change
// made to the blob.
struct Voice {
  GenVoice gen;
  std::vector<uint8_t> blob;
};

// A small synthetic voice with the parameters of the real one.
const Voice& smallVoice() {
  // Built on first use and then shared by the tests, hence const. The lambda returns a value, so
  // it uses EXPECT: gtest's fatal ASSERT macros only work in functions returning void.
  static const Voice v = [] {
    Voice v;
    Labels labels;
    std::vector<int16_t> pcm;
    vfgen_SynthVoice(60, 3, true, &labels, &pcm);
    vfgen_DefaultParams(&v.gen);
    // Overwrites each context rule before vfgen_Write, so the round-trip test can compare the
    // whole rule array with known bytes. Byte 4 alternates: rule 0 gets 11, rule 1 gets 10.
    for (unsigned i = 0; i < VDB_RULES; ++i) {
      const uint8_t rule[6] = {7, 7, 0, 0, static_cast<uint8_t>(i % 2 ? 10 : 11), 0};
      std::memcpy(v.gen.params.rules[i], rule, 6);
    }
    std::string error;
    EXPECT_TRUE(vfgen_Units(labels, pcm, &v.gen, &error)) << error;
    v.blob = vfgen_Write(v.gen, &error);
    EXPECT_FALSE(v.blob.empty()) << error;
    return v;
  }();
  return v;
}

// Copies through memcpy because the offset need not be aligned for a 32-bit load. There is no
// bounds check; the caller must keep at + 4 within the blob.
uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void wr32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
// The checksum covers the whole blob including its own field, so the field is zeroed before the
// sum is taken. Any edit made after this call breaks the match again.
void reseal(std::vector<uint8_t>& b) {
  wr32(b, VDB_HDR_CRC, 0);
  wr32(b, VDB_HDR_CRC, vdb_Crc32(0, b.data(), b.size()));
}

// Follows the unit's own features from its diphone's root to a leaf; the leaf's units.
std::vector<uint32_t> leafOf(const VoiceDb& db, const uint8_t* target) {
  VdbNode node;
  if (!vdb_RootNode(&db, target[VF_T_LEFT], target[VF_T_RIGHT], &node)) return {};
  for (unsigned level = 1;; ++level) {
    // A stored count of 0 marks a node with a single child, so one child still has to be tried.
    uint16_t children = node.count == 0 ? 1 : node.count;
    VdbChild child{};
    // The loop ends at the first match, which leaves that child in place for the descent or leaf
    // lookup below.
    bool found = false;
    for (uint16_t j = 0; j < children && !found; ++j)
      found = vdb_Child(&db, &node, j, &child) && child.feature == target[vfgen_levelFeature[level - 1]];
    if (!found) return {};
    // The last level leads to units instead of nodes. A count of 0 there means the leaf is stored
    // inside the node itself; otherwise the matched child refers to it.
    if (level == VDB_LEVELS) {
      VdbLeaf leaf;
      if (!(node.count == 0 ? vdb_InlineLeaf(&db, &node, &leaf) : vdb_LeafAt(&db, &child, &leaf))) return {};
      std::vector<uint32_t> units;
      for (uint16_t i = 0; i < leaf.count; ++i) units.push_back(vdb_LeafUnit(&leaf, i));
      return units;
    }
    if (!vdb_NodeAt(&db, static_cast<uint8_t>(level + 1), &child, &node)) return {};
  }
}

// Shared by the synthetic and the Mandarin tests. A failed ASSERT leaves only this helper, and the
// calling test carries on.
void expectRoundTrip(const GenVoice& gen, const std::vector<uint8_t>& blob) {
  VoiceDb db;
  ASSERT_EQ(vdb_Open(blob.data(), blob.size(), &db), 0u);
  // Equal counts make the indexing of gen.units by the blob's unit number valid; the generator's
  // order is the numbering.
  ASSERT_EQ(db.unitCount, gen.units.size());
  for (uint32_t n = 0; n < db.unitCount; ++n) {
    const GenUnit& g = gen.units[n];
    VdbUnit u;
    ASSERT_TRUE(vdb_Unit(&db, n, &u));
    EXPECT_EQ(u.start, g.start);
    EXPECT_EQ(u.breakFlag, g.breakFlag);
    EXPECT_EQ(u.length, g.length);
    EXPECT_EQ(u.mid, g.mid);
    EXPECT_EQ(u.leftPitch, g.leftPitch);
    EXPECT_EQ(u.rightPitch, g.rightPitch);
    EXPECT_EQ(u.leftEdge, g.leftEdge);
    EXPECT_EQ(u.rightEdge, g.rightEdge);
    std::vector<uint32_t> leaf = leafOf(db, g.target);
    ASSERT_FALSE(leaf.empty()) << "unit " << n << " is in no leaf of its features";
    // Every unit of the leaf shares all the features the trees test.
    for (uint32_t other : leaf) {
      // Fatal, since the next lines index gen.units with this number.
      ASSERT_LT(other, gen.units.size());
      for (unsigned l = 0; l < VDB_LEVELS; ++l)
        EXPECT_EQ(gen.units[other].target[vfgen_levelFeature[l]], g.target[vfgen_levelFeature[l]]);
    }
    EXPECT_NE(std::find(leaf.begin(), leaf.end(), n), leaf.end());
  }
  EXPECT_FALSE(vdb_Unit(&db, db.unitCount, nullptr));
}

TEST(VoiceDbTest, GeneratorToReaderRoundTrip) {
  const Voice& v = smallVoice();
  expectRoundTrip(v.gen, v.blob);
  VoiceDb db;
  ASSERT_EQ(vdb_Open(v.blob.data(), v.blob.size(), &db), 0u);
  EXPECT_EQ(db.p.balance, 60);
  EXPECT_EQ(db.p.weights[10], 6000u);
  EXPECT_EQ(db.p.selectors[9], 6);
  EXPECT_EQ(db.p.pitchCap, 1600);
  EXPECT_EQ(db.p.edgeLimit, 65);
  EXPECT_EQ(db.p.joinWeight, 117u);
  EXPECT_EQ(db.p.phoneMap['#'], 41);
  EXPECT_EQ(db.p.phoneMap[0x97 - 1], 11);   // 0x96
  EXPECT_EQ(std::memcmp(db.p.rules, v.gen.params.rules, sizeof db.p.rules), 0);
  uint8_t d = 0;
  // The row is the target's value and the column the unit's, so swapping 2 and 1 would ask for
  // another cell.
  ASSERT_TRUE(vdb_Distance(&db, 6, 2, 1, &d));   // target S against a Q unit
  EXPECT_EQ(d, 200);
  EXPECT_FALSE(vdb_Distance(&db, 6, 4, 0, &d));
  EXPECT_FALSE(vdb_Distance(&db, 0, 0, 0, &d));  // empty record
  EXPECT_FALSE(vdb_Distance(&db, 7, 0, 0, &d));
  // Record 2 passes symbols through its map: "A" and "i" are both vowels, "#" and "-" are not.
  ASSERT_TRUE(vdb_Distance(&db, 2, 'A', 'i', &d));
  EXPECT_EQ(d, 50);
  ASSERT_TRUE(vdb_Distance(&db, 2, '#', '-', &d));
  EXPECT_EQ(d, 100);
  ASSERT_TRUE(vdb_Distance(&db, 2, 'n', 'n', &d));
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(vdb_Distance(&db, 2, '%', 'A', &d));   // not in the map
  EXPECT_FALSE(vdb_Distance(&db, 2, 0xA0, 'A', &d));  // beyond the map
  ASSERT_TRUE(vdb_Distance(&db, 4, 1, 4, &d));
  EXPECT_EQ(d, 75);
  EXPECT_EQ(vfgen_Check(db), std::vector<std::string>{});
}

TEST(VoiceDbTest, SubstitutionsReplaceOnlyWhatTheyName) {
  GenVoice g = smallVoice().gen;
  // Each symbol pair owns two bytes, the left replacement and then the right, in rows by left
  // symbol. The next right symbol lies 2 bytes on, the next left symbol 2 * VDB_SYMBOLS bytes on.
  auto at = [](uint8_t l, uint8_t r) { return 2 * ((l - VDB_SYMBOL_FIRST) * VDB_SYMBOLS + (r - VDB_SYMBOL_FIRST)); };
  g.substitutions[at('?', 'A')] = 'A';              // left edge phone replaced, right kept
  g.substitutions[at('w', 'o') + 1] = 'u';          // right edge phone replaced, left kept
  g.substitutions[at('n', 'i')] = 'm';
  g.substitutions[at('n', 'i') + 1] = 'I';
  std::string error;
  std::vector<uint8_t> blob = vfgen_Write(g, &error);
  VoiceDb db;
  ASSERT_EQ(vdb_Open(blob.data(), blob.size(), &db), 0u) << error;
  // The last case, "A" before "n", has no entry set here and must come back unchanged.
  struct {
    uint8_t l, r, el, er;
  } cases[] = {{'?', 'A', 'A', 'A'}, {'w', 'o', 'w', 'u'}, {'n', 'i', 'm', 'I'}, {'A', 'n', 'A', 'n'}};
  for (const auto& c : cases) {
    // Starting from 0 makes an output that was never written show up as a mismatch.
    uint8_t el = 0, er = 0;
    vdb_Substitute(&db, c.l, c.r, &el, &er);
    EXPECT_EQ(el, c.el) << c.l << c.r;
    EXPECT_EQ(er, c.er) << c.l << c.r;
  }
  EXPECT_EQ(vdb_Open(nullptr, blob.size(), &db), VDB_E_DAMAGED);
  EXPECT_EQ(vdb_Open(blob.data(), blob.size(), nullptr), VDB_E_DAMAGED);
}

TEST(VoiceDbTest, TablesOutsideThePhonesHaveNoEntries) {
  const Voice& v = smallVoice();
  VoiceDb db;
  ASSERT_EQ(vdb_Open(v.blob.data(), v.blob.size(), &db), 0u);
  EXPECT_EQ(vdb_Root(&db, 0x22, '#'), -1);
  EXPECT_EQ(vdb_Root(&db, '#', 0x97), -1);
  EXPECT_EQ(vdb_Root(&db, '#', '#'), -1);   // no voice records a pause after a pause
  // Left uninitialised on purpose of the check below: for a pair outside the table the call must
  // still write both outputs, passing the symbols through.
  uint8_t l, r;
  vdb_Substitute(&db, 0x20, 'A', &l, &r);
  EXPECT_EQ(l, 0x20);
  EXPECT_EQ(r, 'A');
  uint16_t j;
  // Edge classes run from 0 to 63, so 64 is the first one refused.
  EXPECT_TRUE(vdb_JoinClass(&db, 1, 0, 0, &j));
  EXPECT_EQ(j, 0);
  EXPECT_FALSE(vdb_JoinClass(&db, 1, 64, 0, &j));
  EXPECT_FALSE(vdb_JoinClass(&db, 41, 1, 1, &j));   // "#" uses no edge classes
  EXPECT_FALSE(vdb_JoinClass(&db, 42, 0, 0, &j));
}

TEST(VoiceDbTest, TruncatedBlobRefusedAtOpen) {
  const Voice& v = smallVoice();
  VoiceDb db;
  // The first three sizes cut into the header, the fourth leaves a header with nothing behind it,
  // and the last loses a single byte.
  for (size_t size : {size_t{0}, size_t{4}, size_t{VDB_HEADER_SIZE - 1}, size_t{VDB_HEADER_SIZE},
                      v.blob.size() / 2, v.blob.size() - 1}) {
    std::vector<uint8_t> cut(v.blob.begin(), v.blob.begin() + size);
    EXPECT_EQ(vdb_Open(cut.data(), cut.size(), &db), VDB_E_DAMAGED) << size;
  }
  // The size field agreeing with the cut does not help: the checksum and the sections fail.
  std::vector<uint8_t> cut(v.blob.begin(), v.blob.end() - 100);
  wr32(cut, VDB_HDR_SIZE, static_cast<uint32_t>(cut.size()));
  // The new size is written first because the checksum covers it. With both fields fitting the
  // cut, refusal rests on the structure checks, which must notice what reached into the lost 100
  // bytes.
  reseal(cut);
  EXPECT_EQ(vdb_Open(cut.data(), cut.size(), &db), VDB_E_DAMAGED);
}

TEST(VoiceDbTest, BitFlipRefusedAtOpen) {
  const Voice& v = smallVoice();
  VoiceDb db;
  // Samples positions spread over the whole blob, at most 97 of them. For 100,000 bytes the step
  // is 1030 + 1 = 1031, giving offsets 0 to 98,976. The blob is not resealed, so the checksum no
  // longer fits.
  for (size_t at = 0; at < v.blob.size(); at += v.blob.size() / 97 + 1) {
    for (int bit : {0, 7}) {
      std::vector<uint8_t> b = v.blob;
      b[at] ^= static_cast<uint8_t>(1 << bit);
      EXPECT_EQ(vdb_Open(b.data(), b.size(), &db), VDB_E_DAMAGED) << at << ":" << bit;
    }
  }
}

// Blobs whose frame is damaged but whose checksum was made to fit: the structure checks refuse.
TEST(VoiceDbTest, ResealedDamageRefusedAtOpen) {
  const Voice& v = smallVoice();
  // The field is a byte offset into the blob, and value replaces the 32-bit word found there.
  struct Damage {
    const char* name;
    size_t field;
    uint32_t value;
  };
  const uint32_t size = static_cast<uint32_t>(v.blob.size());
  // A section's directory entry starts with its offset, with its count or length 4 bytes on; table
  // entries are 16 bytes apart. The joins offset 0xFFFFFFF0 lies so near 2^32 that adding a length
  // in 32 bits could wrap: plus 32 it becomes 16, which would look in bounds.
  const Damage damages[] = {
      {"MagicChanged", VDB_HDR_MAGIC, 0x42444657},
      {"VersionChanged", VDB_HDR_VERSION, 2},
      {"UnitsPastEnd", VDB_DIR_UNITS, size - 4},
      {"UnitCountTooHigh", VDB_DIR_UNITS + 4, rd32(v.blob, VDB_DIR_UNITS + 4) + 1},
      {"ParamsTooShort", VDB_DIR_PARAMS + 4, 100},
      {"RootsPastEnd", VDB_DIR_ROOTS, size - 16},
      {"SubstitutionsPastEnd", VDB_DIR_SUBST, size},
      {"JoinsPastEnd", VDB_DIR_JOINS, 0xFFFFFFF0u},
      {"LevelWordsPastEnd", VDB_DIR_TABLES + 16 * 3 + 4, size},
      {"BankCountWrong", VDB_DIR_TABLES + 16 * 3 + 12, 2},
      {"RangesPastEnd", VDB_DIR_TABLES + 16 * 12 + 8, size - 2},
  };
  VoiceDb db;
  for (const Damage& d : damages) {
    std::vector<uint8_t> b = v.blob;
    wr32(b, d.field, d.value);
    reseal(b);
    EXPECT_EQ(vdb_Open(b.data(), b.size(), &db), VDB_E_DAMAGED) << d.name;
  }
  // A join matrix and a distance matrix beyond the blob.
  std::vector<uint8_t> b = v.blob;
  // The directory word gives where the joins section starts, and the word stored there is the one
  // replaced. It now points 10 bytes before the end, too near for a matrix to fit.
  wr32(b, rd32(b, VDB_DIR_JOINS), size - 10);
  reseal(b);
  EXPECT_EQ(vdb_Open(b.data(), b.size(), &db), VDB_E_DAMAGED) << "JoinMatrixPastEnd";
  // Starts again from the intact blob, so that the refusal below can only come from the distance
  // matrix.
  b = v.blob;
  // Matrix records are 12 bytes each, so record 6 has its word at +4 at 12 * 6 + 4 = 76 bytes into
  // the records.
  wr32(b, rd32(b, VDB_DIR_PARAMS) + VDB_PARAM_MATRICES + 12 * 6 + 4, size - 3);
  reseal(b);
  EXPECT_EQ(vdb_Open(b.data(), b.size(), &db), VDB_E_DAMAGED) << "MatrixPastEnd";
}

// Damage inside the trees passes the frame checks; the lookups refuse it and the validator
// names it.
TEST(VoiceDbTest, ValidatorRefusesWhatTheSelectorMustNotMeet) {
  // The damage is done to the generator's voice before writing, so the blob's size, checksum and
  // directory are consistent and only the contents are bad.
  struct Case {
    const char* name;
    void (*damage)(GenVoice&);
    const char* fault;
  };
  // The values sit just beyond what is allowed: class 64 follows the highest class, 63, and matrix
  // 7 is one that vdb_Distance refuses even at row 0, column 0.
  const Case cases[] = {
      {"EdgeClassAbove63", [](GenVoice& g) { g.units[5].rightEdge = 64; }, "edge class above 63"},
      {"PhoneWithoutJoinMatrix", [](GenVoice& g) { g.joins[3].clear(); }, "has no join matrix"},
      {"WeightsSumToZero", [](GenVoice& g) { for (auto& w : g.params.weights) w = 0; }, "sum to zero"},
      {"FactorsZero", [](GenVoice& g) { for (auto& f : g.params.factors) f = 0; }, "sum to zero"},
      {"SentenceTypeOutsideMatrix", [](GenVoice& g) { g.units[7].target[VF_T_SENTENCE] = 4; },
       "outside its matrix"},
      {"SelectorOfEmptyMatrix", [](GenVoice& g) { g.params.selectors[9] = 7; }, "empty distance matrix"},
      {"RuleClassUnknown", [](GenVoice& g) { g.params.rules[3][1] = 18; }, "class or weight"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps the faults from adding up and leaves the shared voice intact.
    GenVoice g = smallVoice().gen;
    c.damage(g);
    std::string error;
    std::vector<uint8_t> blob = vfgen_Write(g, &error);
    ASSERT_FALSE(blob.empty()) << c.name << ": " << error;
    VoiceDb db;
    ASSERT_EQ(vdb_Open(blob.data(), blob.size(), &db), 0u) << c.name;
    std::vector<std::string> faults = vfgen_Check(db);
    ASSERT_FALSE(faults.empty()) << c.name;
    // Only the first fault is compared, so a change in the order of the validator's checks can
    // fail this test.
    EXPECT_NE(faults[0].find(c.fault), std::string::npos) << c.name << ": " << faults[0];
  }
}

// Patches one word of a level table and reseals the blob.
std::vector<uint8_t> patchWord(const std::vector<uint8_t>& blob, unsigned table, uint32_t word,
                               uint16_t value) {
  std::vector<uint8_t> b = blob;
  // The table index counts from 0, so level n is table n - 1. Its directory entry begins with the
  // byte offset of its words, which are 16 bits wide, hence 2 * word.
  uint32_t at = rd32(b, VDB_DIR_TABLES + 16 * table) + 2 * word;
  std::memcpy(b.data() + at, &value, 2);
  reseal(b);
  return b;
}

TEST(VoiceDbTest, DamagedTreesFoundByLookupsAndValidator) {
  const Voice& v = smallVoice();
  VoiceDb db;
  ASSERT_EQ(vdb_Open(v.blob.data(), v.blob.size(), &db), 0u);
  auto wordAt = [&](unsigned table, uint32_t pos) {
    uint16_t w;
    std::memcpy(&w, v.blob.data() + db.tables[table].words + 2 * pos, 2);
    return w;
  };
  // The first inline leaf of level 12, and the first level-11 node with several children.
  uint32_t inlineLeaf = UINT32_MAX, many = UINT32_MAX;
  // Steps from node to node, so pos must land on a count word each time. An inline leaf takes 3
  // words plus 2 per unit: 4 units make 11 words.
  for (uint32_t pos = 0; pos < db.tables[11].count && inlineLeaf == UINT32_MAX;) {
    uint16_t n = wordAt(11, pos);
    if (n == 0) inlineLeaf = pos;
    pos += n == 0 ? 3 + 2 * wordAt(11, pos + 2) : 1 + (n + 1) / 2 + n;
  }
  for (uint32_t pos = 0; pos < db.tables[10].count && many == UINT32_MAX;) {
    uint16_t n = wordAt(10, pos);
    if (n > 0) many = pos;
    // A counted node holds its count, the feature bytes packed two to a word, and one index word
    // per child. With 5 children that is 1 + 3 + 5 = 9 words; a single-child node takes 3.
    pos += n == 0 ? 3 : 1 + (n + 1) / 2 + n;
  }
  ASSERT_NE(many, UINT32_MAX);
  ASSERT_NE(inlineLeaf, UINT32_MAX);
  // The first child-index word of the first level-1 node.
  uint16_t rootCount;
  std::memcpy(&rootCount, v.blob.data() + db.tables[0].words, 2);
  // The indices follow the packed features: with 5 children the first is word 1 + 3 = 4, and in a
  // single-child node it is word 2.
  uint32_t rootIndex = rootCount == 0 ? 2 : 1 + (rootCount + 1) / 2;

  struct Case {
    const char* name;
    unsigned table;
    uint32_t word;
    uint16_t value;
    const char* fault;
  };
  // In the inline leaf, word 2 is the unit count and words 3 and 4 are the first unit number. A
  // count of 0xFFFF would need 3 + 2 * 65,535 = 131,073 words, far past the table.
  const Case cases[] = {
      {"UnitNumberOutOfRange", VDB_LEVELS - 1, inlineLeaf + 4, 0xFFFF, "out of range"},
      {"TooManyChildren", VDB_LEVELS - 2, many, VDB_MAX_CHILDREN + 1, "children"},
      {"LeafCountPastTable", VDB_LEVELS - 1, inlineLeaf + 2, 0xFFFF, "leads nowhere"},
      {"ChildIndexPastLevel", 0, rootIndex, 0xFFFF, "leads nowhere"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = patchWord(v.blob, c.table, c.word, c.value);
    VoiceDb bad;
    ASSERT_EQ(vdb_Open(b.data(), b.size(), &bad), 0u) << c.name;
    std::vector<std::string> faults = vfgen_Check(bad);
    ASSERT_FALSE(faults.empty()) << c.name;
    EXPECT_NE(faults[0].find(c.fault), std::string::npos) << c.name << ": " << faults[0];
  }
}

}  // namespace

namespace {

// A voice of the benchmark's size: several levels span banks of 65,536 words.
TEST(VoiceDbTest, BankedVoiceRoundTrip) {
  Voice v;
  Labels labels;
  std::vector<int16_t> pcm;
  vfgen_SynthVoice(5200, 11, false, &labels, &pcm);
  vfgen_DefaultParams(&v.gen);
  std::string error;
  ASSERT_TRUE(vfgen_Units(labels, pcm, &v.gen, &error)) << error;
  v.blob = vfgen_Write(v.gen, &error);
  ASSERT_FALSE(v.blob.empty()) << error;
  VoiceDb db;
  ASSERT_EQ(vdb_Open(v.blob.data(), v.blob.size(), &db), 0u);
  unsigned banked = 0;
  // Starts at table 1 because banks are chosen by a parent's word, and level 1 is reached through
  // the roots instead.
  for (unsigned t = 1; t < VDB_LEVELS; ++t) {
    const VdbTable& table = db.tables[t];
    if (table.banks < 2) continue;
    ++banked;
    // Bank k holds the children whose parent word u has R[k] <= u + 1 < R[k + 1].
    uint32_t r1 = rd32(v.blob, table.ranges + 4);
    // Keeps r1 - 2 below from wrapping around zero.
    ASSERT_GE(r1, 2u);
    // Tests both sides of the border. If R[1] were 1000, word 998 gives 999 and stays in bank 0,
    // while word 999 gives 1000 and falls in bank 1.
    EXPECT_EQ(vdb_Bank(&db, t + 1, r1 - 2), 0) << "level " << t + 1;
    EXPECT_EQ(vdb_Bank(&db, t + 1, r1 - 1), 1) << "level " << t + 1;
    // The entry after the last bank closes the ranges: word top - 1 gives exactly top, which is no
    // longer below it, so no bank answers.
    uint32_t top = rd32(v.blob, table.ranges + 4 * table.banks);
    EXPECT_EQ(vdb_Bank(&db, t + 1, top - 1), -1) << "level " << t + 1;
  }
  // Guards the test itself: if the synthetic voice shrank, the loop could pass without having met
  // a banked level.
  EXPECT_GE(banked, 3u);
  expectRoundTrip(v.gen, v.blob);
  EXPECT_EQ(vfgen_Check(db), std::vector<std::string>{});
}

}  // namespace

namespace {

// Stream buffer iterators take the bytes unformatted, so whitespace values survive. A file that
// cannot be opened gives an empty vector, which the callers' size check or vdb_Open then catches.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The Mandarin voice the build made from speech: its units are what its labels and recording
// give, its trees lead every unit to a leaf of its own features, and the validator passes it.
TEST(VoiceDbTest, MandarinVoiceMatchesItsLabelsAndRecording) {
#ifndef VF_MANDARIN_BASE
  GTEST_SKIP() << "the build makes no Mandarin voice";
#else
  const std::string base = VF_MANDARIN_BASE;
  Labels labels;
  std::string error;
  ASSERT_TRUE(vfgen_ReadLabels(base + ".lab", &labels, &error)) << error;
  std::vector<uint8_t> wav = readAll(base + ".wav");
  // Must hold before the subtraction below, which is unsigned and would wrap for a shorter file.
  ASSERT_GT(wav.size(), 44u);
  // Takes the samples as 16-bit values starting at byte 44. A file of 1044 bytes gives 500
  // samples, and an odd last byte is dropped.
  std::vector<int16_t> pcm((wav.size() - 44) / 2);
  std::memcpy(pcm.data(), wav.data() + 44, pcm.size() * 2);
  GenVoice gen;
  vfgen_DefaultParams(&gen);
  // The units are derived again here from the labels and recording, so the stored blob is compared
  // with a fresh result.
  ASSERT_TRUE(vfgen_Units(labels, pcm, &gen, &error)) << error;
  std::vector<uint8_t> blob = readAll(base + ".vdb");
  expectRoundTrip(gen, blob);
  VoiceDb db;
  ASSERT_EQ(vdb_Open(blob.data(), blob.size(), &db), 0u);
  EXPECT_EQ(vfgen_Check(db), std::vector<std::string>{});
  // Every phone that uses edge classes has a matrix, and joins inside a class cost nothing.
  for (uint8_t code = 0; code < VDB_PHONES; ++code) {
    // Set to 1 so that a lookup which succeeds without writing its output fails the comparison
    // with 0.
    uint16_t v = 1;
    if (vf_edgeClassUse[code] != 'U') continue;
    ASSERT_TRUE(vdb_JoinClass(&db, code, 0, 0, &v));
    EXPECT_EQ(v, 0);
  }
#endif
}

}  // namespace
