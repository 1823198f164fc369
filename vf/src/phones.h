// The phone string of channel 8 and the phone entries the unit selector works on: one entry per
// phone symbol with its linguistic features, its target weights and its join weight, and the
// 15-byte target feature vector of each diphone.
#pragma once

#include <cstdint>

#include "voicedb.h"

inline constexpr unsigned VF_TARGET_SIZE = 15;

// Byte of the phone inventory at each phone code 0-41; the first 16 are vowels.
extern const uint8_t vf_phoneInventory[VDB_PHONES];
// Per phone code: "X"/"P" plosive mark, "U"/"S" whether the phone uses edge classes.
extern const char vf_plosiveMarks[VDB_PHONES + 1];
extern const char vf_edgeClassUse[VDB_PHONES + 1];

// Sentence types.
enum : uint8_t { VF_SENT_M = 0, VF_SENT_Q = 1, VF_SENT_S = 2, VF_SENT_W = 3 };

// Target feature vector bytes.
enum : unsigned {
  VF_T_LEFT = 0, VF_T_RIGHT = 1, VF_T_ZERO = 2, VF_T_BOUNDARY = 3, VF_T_BEFORE = 4,
  VF_T_AFTER = 5, VF_T_SYL_LEFT = 6, VF_T_SYL_RIGHT = 7, VF_T_SYL_BEFORE = 8,
  VF_T_SYL_AFTER = 9, VF_T_WORD_LEFT = 10, VF_T_WORD_RIGHT = 11, VF_T_SENTENCE = 12,
  VF_T_TONE_LEFT = 13, VF_T_TONE_RIGHT = 14,
};

struct VfEntry {
  uint8_t symbol;          // phone byte ("#" and "?" included)
  uint8_t markerCount;
  uint16_t markerNumber;   // from "#[n]"; 0 otherwise
  uint8_t plosive;         // 'X' or 'P'
  uint8_t tone;            // 0 none, 1-5, 6 for "+"
  uint8_t sentenceType;    // 0-3
  uint8_t syllableEnd;     // 0 or 1
  uint8_t syllablePos;     // 1 initial, 2 medial, 3 final in the word
  uint8_t wordPos;         // 1-5 in the phrase
  uint8_t boundary;        // 0-3: boundary strength after the phone
  uint32_t weights[VDB_WEIGHTS];
  uint8_t selectors[VDB_WEIGHTS];
  uint32_t joinWeight;
};

extern "C" {
// Phone code 0-41 of a byte, or VDB_NO_PHONE.
uint8_t vf_PhoneCode(uint8_t byte);

// Parses the phone string bytes[0..*length) with their marker counts counts[0..*length) into
// entries (room for *length entries). Both arrays are rewritten in place (bytes removed, counts
// moved) and *length becomes the cleaned length. Returns 1 when accepted, 0 when refused.
// Weights, selectors and context rules come from params; null params leave them zero.
int vf_ParsePhones(uint8_t* bytes, uint8_t* counts, uint16_t* length, const VdbParams* params,
                   VfEntry* entries, uint16_t* entryCount);

// Target feature vector of the diphone from entry b to entry b + 1 (b + 1 < count).
void vf_TargetVector(const VfEntry* entries, uint16_t count, uint16_t b,
                     uint8_t out[VF_TARGET_SIZE]);

// The weights and join weight of an entry from the parameter block's defaults, normalised
// (weight × 1000 / sum of factor × weight), then the context rules applied to entry i.
void vf_SetWeights(VfEntry* entries, uint16_t count, uint16_t i, const VdbParams* params);
}
