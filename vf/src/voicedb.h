// The voice database: one read-only blob describing a recorded voice (units, selection
// parameters, diphone roots, boundary substitutions, the twelve-level unit index trees with
// their leaves, and the join class matrices). Every place the blob refers to another place is an
// offset from the blob's start. vdb_Open checks the blob's frame once; every lookup checks its
// own offsets and indexes against the blob, so a damaged blob never makes a reader leave it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lm/status.h"

inline constexpr unsigned VDB_PHONES = 42;
inline constexpr unsigned VDB_WEIGHTS = 12;
inline constexpr unsigned VDB_LEVELS = 12;
inline constexpr unsigned VDB_MATRICES = 8;
inline constexpr unsigned VDB_RULES = 44;
inline constexpr unsigned VDB_RULE_SIZE = 6;
inline constexpr unsigned VDB_PHONE_MAP_SIZE = 152;   // bytes 0x00-0x96, then one zero byte
inline constexpr unsigned VDB_UNIT_SIZE = 12;
inline constexpr uint8_t VDB_SYMBOL_FIRST = 0x23;      // "#"
inline constexpr uint8_t VDB_SYMBOL_LAST = 0x96;
inline constexpr unsigned VDB_SYMBOLS = VDB_SYMBOL_LAST - VDB_SYMBOL_FIRST + 1;   // 116
inline constexpr unsigned VDB_EDGE_CLASSES = 64;
inline constexpr uint32_t VDB_BANK_WORDS = 65536;
// Most children a node of a valid voice has (the walk keeps a fixed list of this size per level).
inline constexpr unsigned VDB_MAX_CHILDREN = 64;
inline constexpr uint8_t VDB_NO_PHONE = 255;
inline constexpr uint8_t VDB_KEEP = 255;               // substitution byte: keep the phone
// The leaf area is addressed like a level below level 12: VDB_LEAF_AREA in the level calls.
inline constexpr unsigned VDB_LEAF_AREA = VDB_LEVELS + 1;

// A damaged, truncated or foreign blob.
inline constexpr LmStatus VDB_E_DAMAGED = LM_VF_E_FAILED;

// One unit record, decoded.
struct VdbUnit {
  uint32_t start;        // in the recording, in samples (31 bits)
  bool breakFlag;        // does not join its successor in the recording without a cost
  uint16_t length;       // 12 bits
  uint16_t mid;          // 12 bits: boundary between the diphone's two phones
  uint8_t leftPitch;
  uint8_t rightPitch;
  uint8_t leftEdge;      // 0-63
  uint8_t rightEdge;
};

// A distance matrix of the parameter block: columns × columns bytes, row-major.
struct VdbMatrix {
  uint8_t columns;       // 0: the record is empty
  uint32_t data;         // offset of the matrix
  uint32_t map;          // offset of a 152-byte symbol map, or 0
};

// The selection parameter block, decoded.
struct VdbParams {
  VdbMatrix matrices[VDB_MATRICES];
  uint8_t balance;                         // J
  uint8_t phoneMap[VDB_PHONE_MAP_SIZE];    // phone code 0-41 or 255 per byte 0x00-0x96
  uint32_t weights[VDB_WEIGHTS];           // default target weights
  uint8_t factors[VDB_WEIGHTS];            // normalisation factors
  uint8_t selectors[VDB_WEIGHTS];          // matrix selectors
  uint32_t ruleUnit;                       // context-rule unit
  uint32_t unread1, unread2;               // stored, not read by the selector
  uint32_t pitchFactor;                    // P
  uint32_t edgeFactor;                     // E
  uint32_t joinWeight;
  uint16_t unread3;
  uint16_t pitchCap;                       // Pc
  uint16_t edgeLimit;                      // Emax
  uint16_t unread4;
  uint8_t rules[VDB_RULES][VDB_RULE_SIZE];  // context rules
};

// Section directory of the blob, decoded by vdb_Open; all offsets from the blob's start.
struct VdbTable {
  uint32_t words;        // offset of the 16-bit words
  uint32_t count;        // number of words
  uint32_t ranges;       // offset of the range table: banks + 1 32-bit bounds, starting with 0
  uint32_t banks;        // number of banks of 65,536 words (the last may be shorter)
};

struct VoiceDb {
  const uint8_t* base;
  size_t size;
  uint32_t units;        // offset of the unit records
  uint32_t unitCount;
  uint32_t params;       // offset of the parameter block
  uint32_t paramsSize;
  uint32_t roots;        // 116 × 116 signed 32-bit
  uint32_t substitutions;  // 116 × 116 × 2 bytes
  VdbTable tables[VDB_LEVELS + 1];   // levels 1-12 at [0]-[11], the leaf area at [12]
  uint32_t joins;        // 42 × 32-bit offsets of 64 × 64 16-bit matrices, or 0
  VdbParams p;
};

// A node of a level table, located: word 0 (child count) lies at word position `pos` of the
// level (counted across its banks).
struct VdbNode {
  uint8_t level;         // 1-12
  uint16_t count;        // n; 0 means one child held in the node itself
  uint32_t pos;
};

// A reference to a child: the 16-bit index word and where that word stands in its level
// (the position that selects the child's bank).
struct VdbChild {
  uint8_t feature;
  uint16_t index;
  uint32_t pos;
};

// A leaf: c unit numbers of two words each (high word first).
struct VdbLeaf {
  uint16_t count;
  const uint8_t* units;
};

extern "C" {
// Checks the blob's frame (magic, size, checksum, every section inside the blob, table sizes
// consistent) and decodes the directory and the parameter block. The blob must outlive the db.
LmStatus vdb_Open(const void* blob, size_t size, VoiceDb* db);

// false when n is not a unit of the voice.
bool vdb_Unit(const VoiceDb* db, uint32_t n, VdbUnit* out);
// Level-1 node index of the diphone, -1 when the voice has none or a symbol is outside
// 0x23-0x96.
int32_t vdb_Root(const VoiceDb* db, uint8_t left, uint8_t right);
// Edge phones to use for joins: the pair's own phones where the table keeps them.
void vdb_Substitute(const VoiceDb* db, uint8_t left, uint8_t right, uint8_t* leftEdge,
                    uint8_t* rightEdge);
// The level-1 node of a diphone; false when it has no tree or the node is damaged.
bool vdb_RootNode(const VoiceDb* db, uint8_t left, uint8_t right, VdbNode* out);
// Child j of a node (j < count, or j = 0 when count is 0). On level 12 with count 0 the child
// is the leaf inside the node: use vdb_InlineLeaf.
bool vdb_Child(const VoiceDb* db, const VdbNode* node, uint16_t j, VdbChild* out);
// The node a child of a level-(level - 1) node refers to; its bank comes from the range table
// of `level`. false when the reference lies in no range or the node does not fit its bank.
bool vdb_NodeAt(const VoiceDb* db, uint8_t level, const VdbChild* ref, VdbNode* out);
// The leaf of a level-12 node with one child.
bool vdb_InlineLeaf(const VoiceDb* db, const VdbNode* node, VdbLeaf* out);
// The leaf a child of a level-12 node with several children refers to.
bool vdb_LeafAt(const VoiceDb* db, const VdbChild* ref, VdbLeaf* out);
// Unit number i of a leaf (i < count).
uint32_t vdb_LeafUnit(const VdbLeaf* leaf, uint16_t i);
// Bank of a table (level 1-12 or VDB_LEAF_AREA) for a reference word at position u of the
// parent table: k with R[k] <= u + 1 < R[k + 1]; -1 when no range holds it.
int32_t vdb_Bank(const VoiceDb* db, unsigned table, uint32_t u);
// Join class value of a phone code at (right edge class of the earlier unit, left edge class of
// the later unit); false when the phone has no matrix or a class is above 63.
bool vdb_JoinClass(const VoiceDb* db, uint8_t phone, uint8_t row, uint8_t column,
                   uint16_t* out);
bool vdb_HasJoinMatrix(const VoiceDb* db, uint8_t phone);
// Value of distance matrix `record` at (row, column), both first passed through the matrix's
// symbol map when it has one; false for an empty record or a value outside the matrix.
bool vdb_Distance(const VoiceDb* db, unsigned record, uint8_t row, uint8_t column,
                  uint8_t* out);
}
