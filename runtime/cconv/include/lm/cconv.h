// UTF-16 text to the module's internal 8-bit text: each unit becomes a
// Windows-1252 byte, each byte a short replacement string.
#pragma once
#include <cstdint>

#include "lm/status.h"

// Stage 1: the Windows-1252 byte of a UTF-16 unit; false when it has none.
bool cconv_UnitToByte(uint16_t unit, uint8_t* byte);

// Stage 2: the internal-text replacement of a byte (NUL-terminated, 1 to 3
// bytes), or null when the byte has none.
const char* cconv_Replacement(uint8_t byte);

// Converts `text` (ended by a 0 unit) into `out`. On entry *size is the size
// of `out` in bytes; on return it is the size the output needs, NUL included.
// `positions`, when not null, receives one pair per source unit: the output
// position where the unit's replacement starts (twice), or -1, -1 when the
// unit produced nothing. Returns 0, LM_CCONV_W_PARTIAL (some units had no
// replacement) or LM_CCONV_E_BUFFER (then `out` is zeroed).
LmStatus cconv_Convert(const uint16_t* text, uint32_t* size, char* out, int32_t* positions);
