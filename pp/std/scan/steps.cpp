// The steps every rule action is made of: copying, marking, joining segments, ending a scan.
#include <cstring>

#include "context.h"

void scn_TokenBegins(ScannerContext* ctx, const char* text, uint32_t len, int cond) {
  ctx->tok = text;
  ctx->tokLen = len;
  ctx->tokMatched = len;
  ctx->tokOut = ctx->outPos;
  ctx->cond = cond;
  ctx->putBack = -1;
}

bool st_HasText(const ScannerContext* ctx) { return !tb_IsEmpty(ctx->out); }

// A NUL would end the text buffer's string while the positions count it: it is written as a
// blank.
void st_Copy(ScannerContext* ctx) {
  const char* p = ctx->tok;
  uint32_t left = ctx->tokLen;
  while (left > 0) {
    const void* nul = std::memchr(p, 0, left);
    uint32_t run = nul ? uint32_t(static_cast<const char*>(nul) - p) : left;
    if (run > 0) tb_AppendBytes(ctx->out, p, run);
    if (run < left) {
      tb_AppendBytes(ctx->out, " ", 1);
      ++run;
    }
    p += run;
    left -= run;
  }
  ctx->outPos += ctx->tokLen;
}

void st_Advance(ScannerContext* ctx) { ctx->in += ctx->tokLen; }

MkNode* st_Mark(ScannerContext* ctx, uint32_t type, uintptr_t value, uint32_t in, uint32_t inLen,
                uint32_t out, uint32_t outLen) {
  if (mk_Append(&ctx->fresh, ctx->heap, type, in, inLen, out, outLen, value) != 0) return nullptr;
  return ctx->fresh.tail;
}

MkNode* st_MarkEscape(ScannerContext* ctx, uint32_t type, uintptr_t value) {
  MkNode* n = st_Mark(ctx, type, value, ctx->escIn, ctx->in + ctx->tokLen - ctx->escIn,
                      ctx->escOut, ctx->outPos - ctx->escOut);
  ctx->escMarker = n;
  return n;
}

MkNode* st_MarkToken(ScannerContext* ctx, uint32_t type, uintptr_t value, bool copied) {
  return st_Mark(ctx, type, value, ctx->in, ctx->tokLen, ctx->tokOut, copied ? ctx->tokLen : 0);
}

void st_Segment(ScannerContext* ctx, uint32_t textType) {
  MkNode* seg = ctx->openSegment;
  if (ctx->join && !ctx->gap && seg && seg->value == textType) {
    uint32_t endSrc = scn_SourceNow(ctx) + ctx->tokLen;
    seg->srcLen = endSrc - seg->srcPos;
    seg->outLen = ctx->tokOut + ctx->tokLen - seg->outPos;
    return;
  }
  ctx->openSegment = st_MarkToken(ctx, MK_TEXTTYPE, textType, true);
}

void st_CloseSegment(ScannerContext* ctx) {
  MkNode* seg = ctx->openSegment;
  if (!seg) return;
  seg->srcLen = scn_SourceNow(ctx) + ctx->tokLen - seg->srcPos;
  seg->outLen = ctx->outPos - seg->outPos;
}

int st_End(ScannerContext* ctx, uint32_t reason, int result) {
  if (!st_HasText(ctx) && reason != 3) {
    // Nothing to say yet: an empty scan would read as the end of the text.
    scn_ReleaseHeld(ctx);
    return SCN_GO_ON;
  }
  scn_CloseChunkStart(ctx, reason);
  return scn_HandOver(ctx) == 0 ? result : SCN_FAILED;
}

int st_ReadModeResult(const ScannerContext* ctx) { return ctx->readState < 2 ? 1 : 2; }

bool st_OverLimit(ScannerContext* ctx) {
  return ctx->target == &ctx->produced && !ctx->held.head &&
         uint32_t(tb_Remaining(ctx->out)) + ctx->tokLen > SCN_SCAN_LIMIT;
}

// Ends the scan before the token; a token longer than the limit on its own gives up its first
// part, cut at a character boundary (Chinese runs and spans hold one- and two-byte characters).
int st_ForceCut(ScannerContext* ctx) {
  if (st_HasText(ctx)) {
    ctx->putBack = 0;
    return st_End(ctx, 0, 1);
  }
  uint32_t keep = 0;
  while (keep < ctx->tokLen && keep < SCN_SCAN_LIMIT) {
    uint32_t step = uint8_t(ctx->tok[keep]) >= 0x80 ? 2 : 1;
    if (keep + step > SCN_SCAN_LIMIT) break;
    keep += step;
  }
  if (keep == 0 || keep > ctx->tokLen) keep = ctx->tokLen;
  ctx->putBack = int(keep);
  ctx->tokLen = keep;
  return SCN_GO_ON;
}
