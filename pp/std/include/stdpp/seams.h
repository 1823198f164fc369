// What the interface and the chunker call in the scanner (scan/) and in the readers (read/).
#pragma once

#include <cstdint>

#include "lm/module.h"
#include "stdpp/instance.h"
#include "stdpp/nodes.h"

// Where one scan hands its text and markers.
struct ScanTarget {
  TextBuffer* text;
  MkList* list;
};

// Scanner context. Created with the instance's copy of its PpSpecificResource, which must
// outlive the context; null when InitRsrcFunction fails, the resource is refused (null, kind
// above 1, no read-input function) or memory is short.
ScannerContext* scn_CreateContext(void* rsrc1, void* rsrc2, PpSpecificResource* spec, void* user);
// Frees everything (and releases the named objects); sets *ctx to null. Null is ignored.
void scn_FreeContext(ScannerContext** ctx);
// Prepares the context for a new input stream. Besides what a reset always does, it leaves the
// scanner in the start condition of readMode (4: the terminator condition, else condition 0),
// with the return condition, the escape-extension flag, the AUDIO value and the list of new
// markers as after creation, so that a reset in the middle of an escape or a span never leaves
// the next text inside it.
void scn_ResetContext(ScannerContext* ctx, int16_t readMode);
// Switches the start conditions for a read mode.
void scn_SetReadMode(ScannerContext* ctx, int16_t readMode);
// One scan: -1 the read-input function has no input now (nothing handed over); -2 memory ran out
// (the context has been reset, nothing handed over); 0, 1 or 2 after the scan's text and markers
// were handed over to target.
int scn_Scan(ScannerContext* ctx, ScanTarget target);

// Reader context: null when memory is short or the segmenter cannot be made.
ReaderContext* rd_CreateContext(LmResource* rsrc);
// Frees the context (releasing "WORD_DCTEG" when it was got); sets *ctx to null.
void rd_FreeContext(ReaderContext** ctx);
// Normalises the scanned text and the instance's pending marker list into the pending tiers and
// the new pending list; 0, or -1 when memory is short.
int tn_Normalise(StdppInstance* inst, TextBuffer* scanText);
