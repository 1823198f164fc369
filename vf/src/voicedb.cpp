// Voice database reader: the frame is checked once at open, every lookup checks the offsets
// and indexes it follows.
#include "voicedb.h"

#include <cstring>

#include "voicedb_format.h"

namespace {

// Reads little-endian values byte by byte, so neither alignment nor the byte order of the host
// matters.
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t* p) {
  // The bytes are widened before shifting; as a plain int, a high byte of 128 or more would not
  // fit after a shift by 24.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// [offset, offset + size) lies inside the blob.
bool inside(size_t blobSize, uint64_t offset, uint64_t size) {
  // Subtracts instead of adding, so huge values cannot wrap. The first test guarantees that the
  // subtraction does not go below zero.
  return offset <= blobSize && size <= blobSize - offset;
}

// Remainder of each byte value for the reflected CRC-32 polynomial, so the checksum can advance a
// byte at a time.
struct CrcTable {
  uint32_t t[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};
const CrcTable kCrc;

// Does no bounds check of its own: i must already be known to lie below t.count.
uint16_t word(const VoiceDb* db, const VdbTable& t, uint32_t i) {
  return rd16(db->base + t.words + 2 * static_cast<size_t>(i));
}

// Accepts a table only if its words and its range bounds lie in the blob, which lets later lookups
// read the bounds unchecked.
bool openTable(const uint8_t* b, size_t size, unsigned index, VdbTable* t) {
  const uint8_t* d = b + VDB_DIR_TABLES + 16 * index;
  t->words = rd32(d);
  t->count = rd32(d + 4);
  t->ranges = rd32(d + 8);
  t->banks = rd32(d + 12);
  if (!inside(size, t->words, uint64_t{t->count} * 2)) return false;
  // The bank count must be the word count rounded up to whole banks: 65,536 words need one bank,
  // 65,537 need two, and none need zero.
  if (t->banks != (uint64_t{t->count} + VDB_BANK_WORDS - 1) / VDB_BANK_WORDS) return false;
  if (!inside(size, t->ranges, (uint64_t{t->banks} + 1) * 4)) return false;
  // Bounds start at 0 and never fall, so the ranges cannot overlap; equal neighbours make an empty
  // range.
  if (rd32(b + t->ranges) != 0) return false;
  for (uint32_t k = 0; k < t->banks; ++k)
    if (rd32(b + t->ranges + 4 * k) > rd32(b + t->ranges + 4 * (k + 1))) return false;
  return true;
}

bool openParams(const uint8_t* b, size_t size, uint32_t at, uint32_t length, VdbParams* p) {
  // The block may be longer than its fixed part and rules together, but not shorter.
  if (length < VDB_PARAM_FIXED_SIZE + VDB_PARAM_RULES_SIZE || !inside(size, at, length))
    return false;
  const uint8_t* q = b + at;
  for (unsigned m = 0; m < VDB_MATRICES; ++m) {
    VdbMatrix& x = p->matrices[m];
    x.columns = static_cast<uint8_t>(rd32(q + 12 * m));
    x.data = rd32(q + 12 * m + 4);
    x.map = rd32(q + 12 * m + 8);
    // An empty matrix is not checked further, because vdb_Distance refuses it before using its
    // offset.
    if (x.columns && !inside(size, x.data, uint64_t{x.columns} * x.columns)) return false;
    // A map offset of 0 means no map, so only other values are checked.
    if (x.map && !inside(size, x.map, VDB_PHONE_MAP_SIZE)) return false;
  }
  p->balance = q[VDB_PARAM_BALANCE];
  std::memcpy(p->phoneMap, q + VDB_PARAM_PHONE_MAP, VDB_PHONE_MAP_SIZE);
  for (unsigned k = 0; k < VDB_WEIGHTS; ++k) p->weights[k] = rd32(q + VDB_PARAM_WEIGHTS + 4 * k);
  std::memcpy(p->factors, q + VDB_PARAM_FACTORS, VDB_WEIGHTS);
  std::memcpy(p->selectors, q + VDB_PARAM_SELECTORS, VDB_WEIGHTS);
  p->ruleUnit = rd32(q + VDB_PARAM_RULE_UNIT);
  p->unread1 = rd32(q + VDB_PARAM_UNREAD1);
  p->unread2 = rd32(q + VDB_PARAM_UNREAD2);
  p->pitchFactor = rd32(q + VDB_PARAM_PITCH_FACTOR);
  p->edgeFactor = rd32(q + VDB_PARAM_EDGE_FACTOR);
  p->joinWeight = rd32(q + VDB_PARAM_JOIN_WEIGHT);
  p->unread3 = rd16(q + VDB_PARAM_UNREAD3);
  p->pitchCap = rd16(q + VDB_PARAM_PITCH_CAP);
  p->edgeLimit = rd16(q + VDB_PARAM_EDGE_LIMIT);
  p->unread4 = rd16(q + VDB_PARAM_UNREAD4);
  // The rules are located from the end of the block, so extra bytes after the fixed part do not
  // shift them.
  std::memcpy(p->rules, q + length - VDB_PARAM_RULES_SIZE, VDB_PARAM_RULES_SIZE);
  return true;
}

// Words a node takes from its first word on, or 0 when it does not fit the table.
uint32_t nodeWords(const VoiceDb* db, const VdbTable& t, uint8_t level, uint32_t pos) {
  if (pos >= t.count) return 0;
  uint32_t n = word(db, t, pos);
  // Several children take a count word, feature bytes packed two to a word, and one index word
  // each: three children need 1 + 2 + 3 = 6 words.
  uint64_t words;
  if (n == 0) {
    words = 3;
    // On the last level the third word is the count of a leaf held in the node, and each unit adds
    // two words: two units make 7 words in all.
    if (level == VDB_LEVELS) {
      if (pos + 2 >= t.count) return 0;
      words += 2 * uint64_t{word(db, t, pos + 2)};
    }
  } else {
    words = 1 + (n + 1) / 2 + n;
  }
  // A valid node takes at least three words, so 0 is free to mean failure.
  return pos + words <= t.count ? static_cast<uint32_t>(words) : 0;
}

// The position arrives in 64 bits so that a bank start plus an index cannot wrap before it is
// checked. out is written only on success.
bool nodeAt(const VoiceDb* db, uint8_t level, uint64_t pos, VdbNode* out) {
  if (level < 1 || level > VDB_LEVELS) return false;
  const VdbTable& t = db->tables[level - 1];
  if (pos > UINT32_MAX || !nodeWords(db, t, level, static_cast<uint32_t>(pos))) return false;
  out->level = level;
  out->pos = static_cast<uint32_t>(pos);
  out->count = word(db, t, out->pos);
  return true;
}

bool leafAt(const VoiceDb* db, const VdbTable& t, uint64_t pos, VdbLeaf* out) {
  if (pos >= t.count) return false;
  uint16_t c = word(db, t, static_cast<uint32_t>(pos));
  // The count word and both words of each unit must fit the table, so vdb_LeafUnit can read any i
  // below the count.
  if (pos + 1 + 2 * uint64_t{c} > t.count) return false;
  out->count = c;
  out->units = db->base + t.words + 2 * (pos + 1);
  return true;
}

int pairIndex(uint8_t left, uint8_t right) {
  if (left < VDB_SYMBOL_FIRST || left > VDB_SYMBOL_LAST || right < VDB_SYMBOL_FIRST ||
      right > VDB_SYMBOL_LAST)
    return -1;
  // Row-major over 116 symbols: '#' with 'A' gives 30, and 'A' with '#' gives 30 × 116 = 3480.
  return (left - VDB_SYMBOL_FIRST) * VDB_SYMBOLS + (right - VDB_SYMBOL_FIRST);
}

}  // namespace

// Complementing on entry and exit lets one result be passed in as the start of the next piece, as
// vdb_Open does for its three pieces.
uint32_t vdb_Crc32(uint32_t crc, const uint8_t* data, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = kCrc.t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

extern "C" {

LmStatus vdb_Open(const void* blob, size_t size, VoiceDb* db) {
  if (!db) return VDB_E_DAMAGED;
  // Cleared first, so any later failure leaves a zeroed db instead of a half-filled one.
  std::memset(db, 0, sizeof *db);
  const auto* b = static_cast<const uint8_t*>(blob);
  // Offsets are 32-bit, so a larger blob could not be addressed in full.
  if (!b || size < VDB_HEADER_SIZE || size > UINT32_MAX) return VDB_E_DAMAGED;
  if (std::memcmp(b, VDB_MAGIC, 4) != 0 || rd32(b + VDB_HDR_VERSION) != VDB_VERSION ||
      rd32(b + VDB_HDR_SIZE) != size)
    return VDB_E_DAMAGED;
  // The checksum field lies inside the range it covers, so four zero bytes stand in for it.
  const uint8_t zero[4] = {0, 0, 0, 0};
  uint32_t crc = vdb_Crc32(0, b, VDB_HDR_CRC);
  crc = vdb_Crc32(crc, zero, 4);
  crc = vdb_Crc32(crc, b + VDB_HDR_CRC + 4, size - VDB_HDR_CRC - 4);
  if (crc != rd32(b + VDB_HDR_CRC)) return VDB_E_DAMAGED;

  // Decoded into a local and copied out only once all checks have passed.
  VoiceDb d{};
  d.base = b;
  d.size = size;
  d.units = rd32(b + VDB_DIR_UNITS);
  d.unitCount = rd32(b + VDB_DIR_UNITS + 4);
  uint64_t unitBytes = uint64_t{d.unitCount} * VDB_UNIT_SIZE;
  // The unit records are followed by eight bytes repeating their number and total size. The range
  // test comes first, because the two reads depend on it.
  if (!inside(size, d.units, unitBytes + 8) || rd32(b + d.units + unitBytes) != d.unitCount ||
      rd32(b + d.units + unitBytes + 4) != unitBytes)
    return VDB_E_DAMAGED;
  d.params = rd32(b + VDB_DIR_PARAMS);
  d.paramsSize = rd32(b + VDB_DIR_PARAMS + 4);
  if (!openParams(b, size, d.params, d.paramsSize, &d.p)) return VDB_E_DAMAGED;
  d.roots = rd32(b + VDB_DIR_ROOTS);
  d.substitutions = rd32(b + VDB_DIR_SUBST);
  d.joins = rd32(b + VDB_DIR_JOINS);
  if (!inside(size, d.roots, VDB_ROOTS_SIZE) || !inside(size, d.substitutions, VDB_SUBST_SIZE) ||
      !inside(size, d.joins, VDB_JOINS_SIZE))
    return VDB_E_DAMAGED;
  for (unsigned k = 0; k < VDB_PHONES; ++k) {
    uint32_t m = rd32(b + d.joins + 4 * k);
    // An offset of 0 means the phone has no matrix. Any other must leave room for a whole one,
    // which vdb_JoinClass relies on.
    if (m && !inside(size, m, VDB_JOIN_MATRIX_SIZE)) return VDB_E_DAMAGED;
  }
  // The bound is inclusive because the leaf area follows the twelve levels as one more table.
  for (unsigned t = 0; t <= VDB_LEVELS; ++t)
    if (!openTable(b, size, t, &d.tables[t])) return VDB_E_DAMAGED;
  *db = d;
  return 0;
}

bool vdb_Unit(const VoiceDb* db, uint32_t n, VdbUnit* out) {
  if (n >= db->unitCount) return false;
  const uint8_t* r = db->base + db->units + size_t{n} * VDB_UNIT_SIZE;
  uint32_t w = rd32(r);
  // The top bit is the break flag, so it is masked out of the start.
  out->start = w & 0x7FFFFFFFu;
  out->breakFlag = (w >> 31) != 0;
  // Two 12-bit values share three bytes: 0x12, 0x34, 0x56 give a length of 0x123 and a mid of
  // 0x456.
  out->length = static_cast<uint16_t>(r[4] << 4 | r[5] >> 4);
  out->mid = static_cast<uint16_t>((r[5] & 0x0F) << 8 | r[6]);
  out->leftPitch = r[7];
  out->rightPitch = r[8];
  out->leftEdge = r[9];
  out->rightEdge = r[10];
  return true;
}

int32_t vdb_Root(const VoiceDb* db, uint8_t left, uint8_t right) {
  int i = pairIndex(left, right);
  return i < 0 ? -1 : static_cast<int32_t>(rd32(db->base + db->roots + 4 * i));
}

void vdb_Substitute(const VoiceDb* db, uint8_t left, uint8_t right, uint8_t* leftEdge,
                    uint8_t* rightEdge) {
  *leftEdge = left;
  *rightEdge = right;
  // The outputs already hold the pair's own phones, so a pair outside the table simply keeps them.
  int i = pairIndex(left, right);
  if (i < 0) return;
  const uint8_t* s = db->base + db->substitutions + 2 * i;
  if (s[0] != VDB_KEEP) *leftEdge = s[0];
  if (s[1] != VDB_KEEP) *rightEdge = s[1];
}

bool vdb_RootNode(const VoiceDb* db, uint8_t left, uint8_t right, VdbNode* out) {
  int32_t root = vdb_Root(db, left, right);
  // The sign is tested before the cast, which would turn -1 into a huge position.
  return root >= 0 && nodeAt(db, 1, static_cast<uint32_t>(root), out);
}

bool vdb_Child(const VoiceDb* db, const VdbNode* node, uint16_t j, VdbChild* out) {
  if (node->level < 1 || node->level > VDB_LEVELS) return false;
  const VdbTable& t = db->tables[node->level - 1];
  // The node is measured again on every call, so the reads below stay inside the table even for a
  // node the caller filled in.
  if (!nodeWords(db, t, node->level, node->pos)) return false;
  uint16_t n = word(db, t, node->pos);
  // A single child has its feature in the high byte of the second word and its index in the third.
  // On the last level that third word is a leaf count, so the index is reported as 0.
  if (n == 0) {
    if (j != 0) return false;
    out->feature = static_cast<uint8_t>(word(db, t, node->pos + 1) >> 8);
    out->pos = node->pos + 2;
    out->index = node->level == VDB_LEVELS ? 0 : word(db, t, out->pos);
    return true;
  }
  if (j >= n) return false;
  uint16_t f = word(db, t, node->pos + 1 + j / 2);
  // Children 0 and 1 share the first feature word, high byte first; child 2 starts the next one.
  out->feature = static_cast<uint8_t>(j % 2 == 0 ? f >> 8 : f & 0xFF);
  // Index words follow the feature words: at position 100 with three children, child 2 is at 100 +
  // 1 + 2 + 2 = 105.
  out->pos = node->pos + 1 + (n + 1) / 2 + j;
  out->index = word(db, t, out->pos);
  return true;
}

int32_t vdb_Bank(const VoiceDb* db, unsigned table, uint32_t u) {
  if (table < 1 || table > VDB_LEAF_AREA) return -1;
  const VdbTable& t = db->tables[table - 1];
  // With bounds 0, 500 and 900, position 498 gives key 499 and bank 0, while 499 gives key 500 and
  // bank 1.
  uint64_t key = uint64_t{u} + 1;
  for (uint32_t k = 0; k < t.banks; ++k) {
    uint32_t lo = rd32(db->base + t.ranges + 4 * k);
    uint32_t hi = rd32(db->base + t.ranges + 4 * (k + 1));
    if (lo <= key && key < hi) return static_cast<int32_t>(k);
  }
  return -1;
}

bool vdb_NodeAt(const VoiceDb* db, uint8_t level, const VdbChild* ref, VdbNode* out) {
  // Level 1 is excluded because its nodes are reached through vdb_RootNode, not through a child
  // reference.
  if (level < 2 || level > VDB_LEVELS) return false;
  int32_t k = vdb_Bank(db, level, ref->pos);
  if (k < 0) return false;
  // The 16-bit index only counts within its bank, so the bank start is added: bank 2 with index 10
  // is word 131,082.
  return nodeAt(db, level, uint64_t{static_cast<uint32_t>(k)} * VDB_BANK_WORDS + ref->index, out);
}

bool vdb_InlineLeaf(const VoiceDb* db, const VdbNode* node, VdbLeaf* out) {
  if (node->level != VDB_LEVELS) return false;
  const VdbTable& t = db->tables[VDB_LEVELS - 1];
  if (!nodeWords(db, t, node->level, node->pos) || word(db, t, node->pos) != 0) return false;
  // The leaf begins at the node's third word, right after the count and the feature.
  return leafAt(db, t, node->pos + 2, out);
}

bool vdb_LeafAt(const VoiceDb* db, const VdbChild* ref, VdbLeaf* out) {
  // The leaf area has its own range table, searched with the position of the child's index word in
  // level 12.
  int32_t k = vdb_Bank(db, VDB_LEAF_AREA, ref->pos);
  if (k < 0) return false;
  return leafAt(db, db->tables[VDB_LEAF_AREA - 1],
                uint64_t{static_cast<uint32_t>(k)} * VDB_BANK_WORDS + ref->index, out);
}

uint32_t vdb_LeafUnit(const VdbLeaf* leaf, uint16_t i) {
  const uint8_t* p = leaf->units + 4 * size_t{i};
  // The high word comes first although each word is little-endian: bytes 1, 0, 2, 0 give 65,538. i
  // is not checked here.
  return static_cast<uint32_t>(rd16(p)) << 16 | rd16(p + 2);
}

bool vdb_HasJoinMatrix(const VoiceDb* db, uint8_t phone) {
  // The range test must come first, since the offset table has only one slot per phone.
  return phone < VDB_PHONES && rd32(db->base + db->joins + 4 * phone) != 0;
}

bool vdb_JoinClass(const VoiceDb* db, uint8_t phone, uint8_t row, uint8_t column,
                   uint16_t* out) {
  // Covers an unknown phone, a phone without a matrix and a class of 64 or more; out is then left
  // untouched.
  if (!vdb_HasJoinMatrix(db, phone) || row >= VDB_EDGE_CLASSES || column >= VDB_EDGE_CLASSES)
    return false;
  uint32_t m = rd32(db->base + db->joins + 4 * phone);
  *out = rd16(db->base + m + 2 * (row * VDB_EDGE_CLASSES + column));
  return true;
}

bool vdb_Distance(const VoiceDb* db, unsigned record, uint8_t row, uint8_t column,
                  uint8_t* out) {
  if (record >= VDB_MATRICES) return false;
  const VdbMatrix& m = db->p.matrices[record];
  if (m.columns == 0) return false;
  if (m.map) {
    // Raw symbols are checked against the map before they index it.
    if (row >= VDB_PHONE_MAP_SIZE || column >= VDB_PHONE_MAP_SIZE) return false;
    row = db->base[m.map + row];
    column = db->base[m.map + column];
  }
  // Checked after mapping, so mapped values are covered as well. A mapped 255 is always refused,
  // because columns is at most 255.
  if (row >= m.columns || column >= m.columns) return false;
  *out = db->base[m.data + size_t{row} * m.columns + column];
  return true;
}
}
