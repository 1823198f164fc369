// The unit selector: the voice font's second stage. One object per voice font object; us_ToSeg
// turns one message's phone string into chosen units (channel 28) and the segment output.
#pragma once

#include <cstdint>

#include "lm/ldr.h"
#include "lm/status.h"

struct VoiceDb;
struct UsSelector;

inline constexpr uint16_t US_PRUNING_DEFAULT = 30;
// Candidates per diphone are kept within 1..US_PRUNING_MAX; 0 takes the default.
inline constexpr uint16_t US_PRUNING_MAX = 500;
inline constexpr uint16_t US_LATTICE_COLUMNS = 250;

// Columns of a lattice grown for `diphones` columns: rounded down to 64, plus 64.
constexpr uint32_t us_GrownCapacity(uint32_t diphones) { return diphones / 64 * 64 + 64; }

extern "C" {
// The voice must outlive the selector.
LmStatus us_ObjOpen(void* rsrc1, void* rsrc2, uint16_t pruning, uint16_t latticeCapacity,
                    const VoiceDb* voice, UsSelector** out);
LmStatus us_ObjClose(UsSelector* us);
LmStatus us_ToSeg(UsSelector* us, LdrRecord* rec);

// For tests and measurements.
uint16_t us_Pruning(const UsSelector* us);
uint32_t us_LatticeCapacity(const UsSelector* us);
uint64_t us_NodesVisited(const UsSelector* us);
}
