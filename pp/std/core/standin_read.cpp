// Stand-in for the readers while read/ is not part of the tree: the scanned text becomes both
// tiers unchanged.
#include <cstring>

#include "stdpp/seams.h"

struct ReaderContext {
  LmResource* rsrc;
};

ReaderContext* rd_CreateContext(LmResource* rsrc) {
  auto* c = static_cast<ReaderContext*>(heap_Alloc(rsrc->heap, sizeof(ReaderContext)));
  if (c) c->rsrc = rsrc;
  return c;
}

void rd_FreeContext(ReaderContext** ctx) {
  if (!ctx || !*ctx) return;
  heap_Free((*ctx)->rsrc->heap, *ctx);
  *ctx = nullptr;
}

int tn_Normalise(StdppInstance* inst, TextBuffer* scanText) {
  void* heap = inst->rsrc->heap;
  uint16_t n = tb_Remaining(scanText);
  // One block holds both tiers, each with its closing zero. For n = 3 it has 8 bytes: text at 0 to
  // 2, annotation at 4 to 6, zeros at 3 and 7.
  auto* block = static_cast<char*>(heap_Alloc(heap, 2u * n + 2));
  if (!block) return -1;
  const char* text = scanText->data ? scanText->data + scanText->readPos : "";
  std::memcpy(block, text, n);
  block[n] = 0;
  std::memcpy(block + n + 1, text, n);
  block[2 * n + 1] = 0;
  // The old block goes once the new one exists, so a failed allocation leaves the pending text
  // intact.
  heap_Free(heap, inst->pendingText);
  inst->pendingText = block;
  inst->pendingAnnotation = block + n + 1;
  inst->readPos = 0;
  // Positions become relative to the first node: 100 and 104 turn into 0 and 4. The base is saved
  // because the loop changes the head as well.
  uint32_t base = inst->pending.head ? inst->pending.head->outPos : 0;
  for (MkNode* m = inst->pending.head; m; m = m->next) m->outPos -= base;
  if (inst->pending.head) inst->pending.head->outLen = n;
  return 0;
}
