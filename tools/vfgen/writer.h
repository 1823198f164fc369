// Builds a voice database blob from units with their target features: the unit index trees
// (one per diphone, levels in the selector's order), their banks and range tables, the leaf
// area, and the tables and parameters around them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "phones.h"
#include "voicedb.h"

// Target feature byte tested at each tree level, in the order of descent.
extern const uint8_t vfgen_levelFeature[VDB_LEVELS];

struct GenUnit {
  uint8_t target[VF_TARGET_SIZE];   // the features the unit was recorded with
  uint32_t start = 0;
  uint16_t length = 0;              // at most 4095
  uint16_t mid = 0;                 // at most 4095
  bool breakFlag = false;
  uint8_t leftPitch = 0, rightPitch = 0;
  uint8_t leftEdge = 1, rightEdge = 1;
};

struct GenMatrix {
  uint8_t columns = 0;              // 0: empty record
  std::vector<uint8_t> values;      // columns × columns, row-major
  std::vector<uint8_t> map;         // empty, or 152 bytes
};

struct GenVoice {
  std::vector<GenUnit> units;
  VdbParams params{};               // matrix offsets are filled by the writer
  std::array<GenMatrix, VDB_MATRICES> matrices;
  // Per phone code: 64 × 64 join class values, or empty for no matrix.
  std::array<std::vector<uint16_t>, VDB_PHONES> joins;
  // Per (left, right) symbol pair from 0x23: the two edge phones, 255 to keep.
  std::vector<uint8_t> substitutions = std::vector<uint8_t>(VDB_SYMBOLS * VDB_SYMBOLS * 2, 255);
};

// The parameter values of the voice: weights, factors, selectors, constants and the
// sentence-type matrix; rules and the other matrices are left to the caller.
void vfgen_DefaultParams(GenVoice* voice);

// The blob, or empty with the reason in *error.
std::vector<uint8_t> vfgen_Write(const GenVoice& voice, std::string* error);
