// From a chunk's internal markers to what the host sees: in-band sequences in the chunk's text
// and annotation, and output markers.
#pragma once

#include <cstdint>

#include "lm/ldr.h"
#include "stdpp/nodes.h"

// Longest chunk text (channel 6 without its NUL).
inline constexpr uint16_t STDPP_MAX_TEXT = STDPP_CHANNEL_BYTES - 1;

// Writes the in-band sequences of the chain (head = the chunk-start marker) into channels 6 and
// 10 (channel 12 holds the marker counts per position and moves with them). 0, or -1 when a
// channel is missing or a sequence does not fit.
int om_InsertSequences(MkNode* chain, LdrRecord* rec, uint32_t* inserted);
// Turns the chain into output markers (the list's mask filters them). The chain keeps its nodes;
// host nodes move into the list. 0; -1 when memory is short or no anchor could be made.
int om_Convert(MkNode* chain, OmList* out);
