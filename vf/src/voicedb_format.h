// Frame of the voice database blob, shared by the reader and the voice generator. All values
// little-endian; every reference is an offset from the start of the blob.
//
//   0   "VFDB"
//   4   format version (1)
//   8   size of the blob in bytes
//   12  CRC-32 of the blob, computed with these four bytes zero
//   16  directory (VDB_DIR_* below, 32-bit words)
//
// Sections: the unit records (12 bytes each, then the record count and the records' size in
// bytes); the parameter block (VDB_PARAM_* layout, then the distance matrices and symbol maps,
// then the 44 context rules as its last bytes); the root table; the substitution table; the
// join class table; and thirteen word tables (levels 1-12, then the leaf area), each with its
// range table.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char VDB_MAGIC[4] = {'V', 'F', 'D', 'B'};
inline constexpr uint32_t VDB_VERSION = 1;

enum : uint32_t {
  VDB_HDR_MAGIC = 0,
  VDB_HDR_VERSION = 4,
  VDB_HDR_SIZE = 8,
  VDB_HDR_CRC = 12,
  VDB_DIR = 16,
  VDB_DIR_UNITS = VDB_DIR,           // offset, count
  VDB_DIR_PARAMS = VDB_DIR + 8,      // offset, size
  VDB_DIR_ROOTS = VDB_DIR + 16,
  VDB_DIR_SUBST = VDB_DIR + 20,
  VDB_DIR_JOINS = VDB_DIR + 24,
  VDB_DIR_TABLES = VDB_DIR + 32,     // 13 × {words offset, word count, ranges offset, banks}
  VDB_HEADER_SIZE = VDB_DIR_TABLES + 13 * 16,
};

// Parameter block, byte offsets within it.
enum : uint32_t {
  VDB_PARAM_MATRICES = 0,            // 8 × {columns, data offset, map offset}
  VDB_PARAM_BALANCE = 96,            // then 3 bytes
  VDB_PARAM_PHONE_MAP = 100,         // 152 bytes
  VDB_PARAM_WEIGHTS = 252,           // 12 × 32-bit
  VDB_PARAM_FACTORS = 300,           // 12 bytes
  VDB_PARAM_SELECTORS = 312,         // 12 bytes
  VDB_PARAM_RULE_UNIT = 324,
  VDB_PARAM_UNREAD1 = 328,
  VDB_PARAM_UNREAD2 = 332,
  VDB_PARAM_PITCH_FACTOR = 336,
  VDB_PARAM_EDGE_FACTOR = 340,
  VDB_PARAM_JOIN_WEIGHT = 344,
  VDB_PARAM_UNREAD3 = 348,           // 16-bit
  VDB_PARAM_PITCH_CAP = 350,         // 16-bit
  VDB_PARAM_EDGE_LIMIT = 352,        // 16-bit
  VDB_PARAM_UNREAD4 = 354,           // 16-bit
  VDB_PARAM_FIXED_SIZE = 356,        // matrix data follows; the rules close the block
  VDB_PARAM_RULES_SIZE = 44 * 6,
};

inline constexpr size_t VDB_ROOTS_SIZE = 116 * 116 * 4;
inline constexpr size_t VDB_SUBST_SIZE = 116 * 116 * 2;
inline constexpr size_t VDB_JOINS_SIZE = 42 * 4;
inline constexpr size_t VDB_JOIN_MATRIX_SIZE = 64 * 64 * 2;

// CRC-32 (the common reflected polynomial 0xEDB88320) over a byte range, continuing from crc.
uint32_t vdb_Crc32(uint32_t crc, const uint8_t* data, size_t size);
