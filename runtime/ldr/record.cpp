// Whole records made and freed by a module for its own use.
#include <cstring>

#include "lm/ldr.h"
#include "lm/services.h"

extern "C" {

LmStatus ldr_Create(uintptr_t owner, void* heap, LdrRecord** outRecord) {
  if (!outRecord) return LM_LDR_E_INVALID_ARG;
  auto* rec = static_cast<LdrRecord*>(heap_Alloc(heap, sizeof(LdrRecord)));
  if (!rec) {
    *outRecord = nullptr;
    return LM_LDR_E_NO_MEMORY;
  }
  // Zeroing leaves channels null and count 0, so ldr_Free can take a record that was never filled
  // and skips the channel loop.
  std::memset(rec, 0, sizeof *rec);
  rec->heap = heap;
  rec->owner = owner;
  *outRecord = rec;
  return 0;
}

LmStatus ldr_Free(LdrRecord* rec) {
  if (!rec) return LM_LDR_E_INVALID_ARG;
  // Read before the record goes, because the last free still needs it; data, channels, array and
  // record all return to this one heap.
  void* heap = rec->heap;
  if (rec->channels) {
    for (unsigned i = 0; i < rec->count; ++i) {
      LdrChannel* ch = rec->channels[i];
      if (!ch) continue;
      heap_Free(heap, ch->data);
      heap_Free(heap, ch);
    }
    heap_Free(heap, rec->channels);
  }
  heap_Free(heap, rec);
  return 0;
}

}  // extern "C"
