// Chunk production: scan and normalise when nothing is pending, then cut the next chunk.
#pragma once

#include <cstdint>

#include "lm/ldr.h"
#include "stdpp/instance.h"
#include "stdpp/nodes.h"

enum : int {
  CHK_CHUNK = 0,        // a chunk was written
  CHK_LAST = 3,         // the last chunk: markers only, the input ended
  CHK_NO_INPUT = 2,     // no input available now
  CHK_END = -3,         // the input ended and nothing is left to deliver
  CHK_NO_CHANNEL = -2,  // channel 6, 10 or 12 missing
  CHK_FAILED = -1,
};

// Budget of a chunk in weighted cost.
inline constexpr uint16_t CHK_SOFT = 768;
inline constexpr uint16_t CHK_PUNCT = 832;
inline constexpr uint16_t CHK_HARD = 896;

int chk_Produce(StdppInstance* inst, LdrRecord* rec, OmList* out);
// Cuts the next chunk from text (the pending text at the read position) and the pending list:
// *length bytes and *chain, the chunk's markers headed by its chunk-start marker. 0 or -1.
int chk_Cut(StdppParams* params, uint16_t* length, MkNode** chain, char* text,
            MkList* pending);
MkNode* chk_FindLeadingBreak(const MkList* pending);
MkNode* chk_FindStop(const MkList* pending, uint32_t limit);
MkNode* chk_FindReadMode(const MkList* pending, uint32_t limit);
int chk_SpellAt(const MkList* pending, uint32_t limit);
