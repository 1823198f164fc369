// Prosody stage of the voice font: rewrites the phone string and its parallel channels in
// place with the voice font's own rule base.
#pragma once

#include <cstdint>

#include "lm/ldr.h"
#include "lm/module.h"
#include "lm/rule.h"

struct ProsObject;

// Pause values written into "#[]" are kept at most this large, so that the selector's
// 16-bit marker numbers always hold them.
inline constexpr uint32_t PROS_MAX_PAUSE = 32767;
inline constexpr uint32_t PROS_MK_PAUSE = 32;

extern "C" {
LmStatus pros_ObjOpen(void* rsrc1, void* rsrc2, void* dumpInstance, const LmDumpInterface* dump,
                      ProsObject** out);
LmStatus pros_ObjClose(ProsObject* p);
// 0 in every case: a record the stage cannot work on goes on unchanged.
LmStatus pros_ToEpt(ProsObject* p, LdrRecord* rec);
}

// Module-table entry 10: fills the "#[]" placeholders of tier 1 with the values of the
// type-32 marker records, in order.
uint8_t act_WriteMarkerNumbers(rule_WorkContext* wc, int16_t* start, int16_t* end, uint16_t entry);
