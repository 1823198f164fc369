// Turns the normalisation-name markers of a chunk into spell and address codes written into
// the text and annotation tiers, so that the rules can read them.
#pragma once

#include "lm/ldr.h"

// Reads the NUL-terminated string at byte offset `offset` of channel 39 into `out` (at most
// size - 1 bytes, always terminated). An offset or string that does not lie inside the used
// part of the channel gives the empty string. Returns the length written.
unsigned g2p_MarkerString(const LdrChannel* strings, uint32_t offset, char* out, unsigned size);

// The code for a normalisation name: " \x0F" "A " for "address", " \x0F" "S " for "spell"
// (case-insensitive, the name may go on after "_"), the empty string for any other name.
const char* g2p_EscapeCodeFor(const char* name);

// Runs the step over channels 6 and 10 when channels 39, 18, 6 and 10 exist. The tiers grow
// when the codes need room; every marker after an insertion moves with the text. Returns 0,
// or 0x80E0200A when the tiers cannot grow (the record then keeps what was done).
LmStatus g2p_InsertEscapeCodes(LdrRecord* rec);

// Writes the number of every mark-number marker (type 8) as the inline sequence blank, 0x11,
// "#", its decimal digits, blank at the marker's place in channels 6 and 10, so that the rules
// can turn it into "#[n]" (numbers of more than nine digits have no place in a phone string
// and are left out). The marker then addresses its sequence; later markers move with the text.
// Returns 0, or 0x80E0200A when the tiers cannot grow.
LmStatus g2p_InsertMarkNumbers(LdrRecord* rec);
