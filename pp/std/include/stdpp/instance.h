// The text normaliser's instance and settings, shared by the interface, the chunker and the
// readers.
#pragma once

#include <cstdint>

#include "lm/module.h"
#include "stdpp/nodes.h"

struct ScannerContext;   // the scanner (scan/)
struct ReaderContext;    // the readers and the segmenter (read/)

enum : uint32_t { STDPP_IDLE = 2, STDPP_PRODUCING = 4, STDPP_LAST_GIVEN = 6 };

// Read modes (parameter 135).
enum : int16_t { RM_SENTENCE = 1, RM_SPELL = 2, RM_WORD = 3, RM_TERMINATOR = 4 };

inline constexpr unsigned STDPP_NAME_SIZE = 32;

struct StdppParams {
  int32_t textType;              // current text type of the cut (20 at the start)
  int32_t spell;                 // spell flag
  int16_t readMode;              // 1 to 4, never 2
  uint16_t mask;                 // marker mask, 0xFFF9 or 0xFFFB
  char name[STDPP_NAME_SIZE];    // normalisation name, "normal" by default
  void* heap;
};

struct StdppInstance {
  uint32_t state;
  char* pendingText;             // NUL-terminated, followed in the same block by ...
  char* pendingAnnotation;       // ... the annotation tier of the same length
  uint16_t readPos;              // first undelivered byte of both tiers
  MkList pending;                // its head is the chunk-start marker (the cursor)
  ScannerContext* scanner;
  StdppParams* params;
  ReaderContext* reader;
  LmResource* rsrc;
  PpSpecificResource spec;       // copy of the caller's; the scanner points here
  void* user;
  // Both grow over the whole text since the last reset: 16 bits would end a long text (about
  // 300 KB) or, wrapping, move every later marker back by 65536.
  int32_t inputOffset;           // added to the output positions of newly scanned markers
  uint32_t inserted;             // in-band bytes inserted since the last reset
  void* rsrc1;
  void* rsrc2;
};

// Frees the pending tiers and markers and resets the scanner context (used by ObjOpen,
// GetMessage, Stop and ObjClose).
void stdpp_ResetInstance(StdppInstance* inst);
