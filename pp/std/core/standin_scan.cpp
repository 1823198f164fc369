// Stand-in for the scanner while scan/ is not part of the tree: every scan takes one piece of
// input as running text, without markup.
#include <cstring>

#include "stdpp/seams.h"

// spec is borrowed and must outlive the context. The two positions run on from scan to scan until
// a reset.
struct ScannerContext {
  LmResource* rsrc;
  PpSpecificResource* spec;
  void* user;
  bool ended;
  uint32_t inputPos;
  uint32_t outputPos;
};

ScannerContext* scn_CreateContext(void* rsrc1, void* rsrc2, PpSpecificResource* spec, void* user) {
  LmResource* rsrc = nullptr;
  // Without a usable read function the context is refused here, so scn_Scan can call it unchecked.
  if (lm_Failed(InitRsrcFunction(rsrc1, rsrc2, &rsrc)) || !rsrc) return nullptr;
  if (!spec || spec->kind > 1 || !spec->readInput) return nullptr;
  auto* c = static_cast<ScannerContext*>(heap_Alloc(rsrc->heap, sizeof(ScannerContext)));
  if (!c) return nullptr;
  *c = {rsrc, spec, user, false, 0, 0};
  return c;
}

void scn_FreeContext(ScannerContext** ctx) {
  if (!ctx || !*ctx) return;
  heap_Free((*ctx)->rsrc->heap, *ctx);
  *ctx = nullptr;
}

void scn_ResetContext(ScannerContext* ctx, int16_t) {
  ctx->ended = false;
  ctx->inputPos = ctx->outputPos = 0;
}

void scn_SetReadMode(ScannerContext*, int16_t) {}

// Returns 1 when a piece was added, -1 when there is no input at the moment and 0 when a node
// could not be made. After -1 nothing has been changed and the scan can be repeated.
int scn_Scan(ScannerContext* ctx, ScanTarget target) {
  void* heap = ctx->rsrc->heap;
  char piece[1024];
  uint32_t n = 0;
  if (!ctx->ended) {
    uint32_t length = sizeof piece;
    LmMarkerNode* hostChain = nullptr;
    LmStatus s = ctx->spec->kind == 1
                     ? ctx->spec->readInputMarkers(ctx->user, &length, piece, &hostChain)
                     : ctx->spec->readInput(ctx->user, &length, piece);
    // Markers from the host are dropped at once; this scanner passes on text and nothing else.
    om_FreeChain(hostChain, heap);
    if (s == LM_INPUT_NONE_NOW) return -1;
    // From here on the read function is not called again; further scans add empty chunks that
    // carry the end value.
    if (s == LM_INPUT_END) ctx->ended = true;
    else if (s == 0) n = length < sizeof piece ? length : uint32_t(sizeof piece);
  }
  // Text only: control bytes would read as in-band sequences.
  for (uint32_t i = 0; i < n; ++i)
    if (uint8_t(piece[i]) < 0x20) piece[i] = ' ';
  uint32_t value = ctx->ended ? 3 : 0;
  // The chunk node comes first and is added even for an empty piece, so the end of input still
  // reaches the list. A text type is added just when there is text for it.
  if (mk_Append(target.list, heap, MK_CHUNK, ctx->inputPos, n, ctx->outputPos, n, value) != 0)
    return 0;
  if (n && mk_Append(target.list, heap, MK_TEXTTYPE, ctx->inputPos, n, ctx->outputPos, n,
                     TT_CHINESE) != 0)
    return 0;
  if (n) tb_AppendBytes(target.text, piece, n);
  ctx->inputPos += n;
  ctx->outputPos += n;
  return 1;
}
