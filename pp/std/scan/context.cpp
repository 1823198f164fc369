// The scanner context: creation with the named objects, reset, read-mode switch, input from the
// host's read-input function, and the marker bookkeeping shared by the rule actions.
#include <cstring>

#include "context.h"

namespace {

constexpr const char* kNormal = "normal";

// Names longer than the field are cut to 31 characters. strncpy writes no terminator in that case,
// hence the explicit one.
void setName(ScannerContext* ctx, const char* name) {
  std::strncpy(ctx->name, name, sizeof ctx->name - 1);
  ctx->name[sizeof ctx->name - 1] = '\0';
}

bool namedNormal(const char* name) { return str_CompareNoCase(name, kNormal) == 0; }

// Gets a named object and keeps it only when it has an interface.
const void* takeObject(LmResource* rsrc, const char* name, void** word2, void** word3) {
  if (!rsrc->objects) return nullptr;
  LmNamedObject* obj = nullptr;
  if (lm_Failed(objc_GetObject(rsrc->objects, name, &obj)) || !obj) return nullptr;
  // An object without an interface is given back at once. A null result therefore means that
  // nothing is held, and scn_FreeContext releases only what was kept.
  if (!obj->iface) {
    objc_ReleaseObject(rsrc->objects, name);
    return nullptr;
  }
  if (word2) *word2 = obj->word2;
  if (word3) *word3 = obj->word3;
  return obj->iface;
}

// Frees the bytes but keeps the TextBuffer itself, so ctx->out stays usable for the next scan.
void emptyText(TextBuffer* tb) {
  if (tb->data) heap_Free(tb->heap, tb->data);
  tb->data = nullptr;
  tb->capacity = 0;
  tb->readPos = 0;
  tb->length = 0;
}

// Moves the head of `from` to the end of `to`.
MkNode* popHead(MkList* from) {
  // Detaches the first node and returns it to the caller, or null for an empty list. The tail is
  // cleared with the last node, or later links would hang on a node that has left the list.
  MkNode* n = from->head;
  if (!n) return nullptr;
  from->head = n->next;
  if (!from->head) from->tail = nullptr;
  n->next = nullptr;
  return n;
}

// Splices the whole chain on without copying nodes, so pointers to them stay valid; `from` is left
// empty.
void moveAll(MkList* from, MkList* to) {
  if (!from->head) return;
  if (to->tail) to->tail->next = from->head;
  else to->head = from->head;
  to->tail = from->tail;
  from->head = from->tail = nullptr;
}

}  // namespace

// Counts on from the last host marker placed: with hostSrc 100, hostIn 40 and in 55 the source
// position is 115.
uint32_t scn_SourceNow(const ScannerContext* ctx) { return ctx->hostSrc + (ctx->in - ctx->hostIn); }

ScannerContext* scn_CreateContext(void* rsrc1, void* rsrc2, PpSpecificResource* spec, void* user) {
  LmResource* rsrc = nullptr;
  if (lm_Failed(InitRsrcFunction(rsrc1, rsrc2, &rsrc)) || !rsrc) return nullptr;
  // readInput is required for both kinds, even though kind 1 reads through readInputMarkers.
  if (!spec || spec->kind > 1 || !spec->readInput) return nullptr;
  auto* ctx = static_cast<ScannerContext*>(heap_Calloc(rsrc->heap, 1, sizeof(ScannerContext)));
  if (!ctx) return nullptr;
  ctx->heap = rsrc->heap;
  ctx->rsrc = rsrc;
  ctx->out = tb_Create(rsrc->heap);
  ctx->lexer = ctx->out ? scnx_Create(ctx) : nullptr;
  if (!ctx->lexer) {
    tb_Free(&ctx->out);
    heap_Free(rsrc->heap, ctx);
    return nullptr;
  }
  // Both objects are optional: the pointer stays null when one cannot be had, and creation goes
  // on.
  ctx->fetcher = static_cast<const LmAudioFetcherInterface*>(
      takeObject(rsrc, "AUDIO_FETCHER", &ctx->fetcherWord2, &ctx->fetcherWord3));
  ctx->inet = static_cast<const LmInetInterface*>(takeObject(rsrc, "INET", nullptr, nullptr));
  ctx->escExtend = 1;
  setName(ctx, kNormal);
  ctx->rsrc1 = rsrc1;
  ctx->rsrc2 = rsrc2;
  ctx->spec = spec;
  ctx->user = user;
  // Zero would mean that the whole token is to be read again, so "nothing put back" needs a
  // negative value.
  ctx->putBack = -1;
  return ctx;
}

void scn_FreeContext(ScannerContext** pctx) {
  if (!pctx || !*pctx) return;
  ScannerContext* ctx = *pctx;
  void* heap = ctx->heap;
  tb_Free(&ctx->out);
  mk_FreeList(&ctx->produced, heap);
  mk_FreeList(&ctx->held, heap);
  mk_FreeList(&ctx->fresh, heap);
  scnx_DropBuffer(ctx);
  scnx_Destroy(ctx);
  if (ctx->fetcher) objc_ReleaseObject(ctx->rsrc->objects, "AUDIO_FETCHER");
  if (ctx->inet) objc_ReleaseObject(ctx->rsrc->objects, "INET");
  heap_Free(heap, ctx);
  *pctx = nullptr;
}

// Returns the context to its state before the first scan, dropping text and markers, while the
// resources, the host's functions and the fetched objects are kept.
void scn_ResetContext(ScannerContext* ctx, int16_t readMode) {
  void* heap = ctx->heap;
  ctx->noInputNow = 0;
  scnx_Restart(ctx);
  ctx->escIn = ctx->escOut = ctx->in = ctx->outPos = 0;
  ctx->hostSrc = ctx->hostIn = 0;
  // States 0 and 2 are also the numbers of SC_TEXT and SC_TERM, so the read state can be passed on
  // directly as the start condition.
  ctx->readState = readMode == RM_TERMINATOR ? 2 : 0;
  scnx_SetStart(ctx, int(ctx->readState));
  ctx->retCond = 0;
  setName(ctx, kNormal);
  ctx->openSegment = nullptr;
  ctx->escMarker = nullptr;
  ctx->gap = 1;
  ctx->wordBreak = 0;
  ctx->escExtend = 1;
  ctx->valueLen = 0;
  mk_FreeList(&ctx->held, heap);
  mk_FreeList(&ctx->produced, heap);
  mk_FreeList(&ctx->fresh, heap);
  ctx->target = nullptr;
  emptyText(ctx->out);
  ctx->inputEnded = 0;
}

// Adds or takes away 2 and so leaves the Western bit alone: state 1 becomes 3 and back. If the
// mode is already in force, the start condition is not touched.
void scn_SetReadMode(ScannerContext* ctx, int16_t mode) {
  uint32_t s = ctx->readState;
  if (mode == RM_TERMINATOR && s < 2) s += 2;
  else if (mode != RM_TERMINATOR && mode < RM_TERMINATOR && (s == 2 || s == 3)) s -= 2;
  else return;
  ctx->readState = s;
  scnx_SetStart(ctx, int(s));
}

// Answers 0 for bytes or the end of the input, 1 when the host has none now, and -1 on failure.
// Only inputEnded tells the end from an empty piece.
int scn_ReadInput(ScannerContext* ctx, char* dest, uint16_t* count, uint16_t room, MkList* chain) {
  *count = 0;
  if (ctx->inputEnded) return 0;
  uint32_t length = room;
  LmMarkerNode* hostNodes = nullptr;
  LmStatus s = ctx->spec->kind == 1
                   ? ctx->spec->readInputMarkers(ctx->user, &length, dest, &hostNodes)
                   : ctx->spec->readInput(ctx->user, &length, dest);
  if (s != 0) {
    // The chain is freed on every status but success, since no bytes are delivered that its
    // markers could belong to.
    om_FreeChain(hostNodes, ctx->heap);
    if (s == LM_INPUT_END) {
      ctx->inputEnded = 1;
      return 0;
    }
    return s == LM_INPUT_NONE_NOW ? 1 : -1;
  }
  *count = uint16_t(length < room ? length : room);
  // Each host node is cut from the chain and wrapped in an MK_HOST node whose value is its
  // address. If no wrapper can be made, that one marker is freed and the rest go on.
  while (hostNodes) {
    LmMarkerNode* host = hostNodes;
    hostNodes = host->next;
    host->next = nullptr;
    MkNode* wrap = mk_NewNode(ctx->heap, MK_HOST, host->srcPos, host->srcLen, host->outPos,
                              host->outLen, reinterpret_cast<uintptr_t>(host));
    if (!wrap) {
      om_FreeChain(host, ctx->heap);
      continue;
    }
    mk_Link(chain, wrap);
  }
  return 0;
}

// A failure or a piece with no bytes is not the end of the input: the scan leaves as for "no
// input now" and the token being read is matched again once bytes come. Trailing 0x1A bytes are
// dropped; a piece made of them only is asked for again.
int scn_Refill(ScannerContext* ctx, char* buf, int max) {
  uint16_t room = uint16_t(max < int(SCN_PIECE) ? max : int(SCN_PIECE));
  for (;;) {
    uint16_t count = 0;
    int r = scn_ReadInput(ctx, buf, &count, room, &ctx->hostChain);
    // The true end returns 0 with noInputNow untouched; the branch below also returns 0 but sets
    // it, which is how the two are told apart.
    if (r == 0 && count == 0 && ctx->inputEnded) return 0;
    if (r != 0 || count == 0) {
      ctx->noInputNow = 1;
      return 0;
    }
    while (count > 0 && buf[count - 1] == 0x1A) --count;
    if (count > 0) return count;
  }
}

// Does nothing if an earlier scan left text or markers, so that scan is continued. Otherwise it
// puts the chunk marker first, followed by the name and text type in force where they are not the
// default.
int scn_BeginScan(ScannerContext* ctx) {
  if (st_HasText(ctx) || ctx->produced.head) return 0;
  void* heap = ctx->heap;
  MkList* p = &ctx->produced;
  // The new chunk starts at the first held marker, the same point where scn_CloseChunkStart ended
  // the previous one.
  if (ctx->held.head) {
    MkNode* h = ctx->held.head;
    if (mk_Append(p, heap, MK_CHUNK, h->srcPos, 0, h->outPos, 0, 0) != 0) return -1;
    if (!namedNormal(ctx->name)) {
      const char* last = kNormal;
      // Finds the name the held markers end on. If it is already the current one, no further name
      // marker is needed; without any, "normal" is assumed.
      for (MkNode* n = h; n; n = n->next)
        if (n->type == MK_NAME && n->str) last = n->str;
      if (str_CompareNoCase(ctx->name, last) != 0)
        mk_Append(p, heap, MK_NAME, h->srcPos, 0, h->outPos, 0, reinterpret_cast<uintptr_t>(ctx->name));
    }
    MkNode* t = ctx->held.tail;
    bool western = ctx->readState & 1;
    if ((western && t->type != MK_TEXTTYPE) ||
        (!western && t->type == MK_TEXTTYPE && t->value < TT_RAW))
      mk_Append(p, heap, MK_TEXTTYPE, h->srcPos, 0, h->outPos, 0, TT_WESTERN);
    // Joined last, so the held markers follow the chunk's opening ones and a held text type takes
    // effect after the Western marker.
    moveAll(&ctx->held, p);
  } else {
    uint32_t src = scn_SourceNow(ctx);
    if (mk_Append(p, heap, MK_CHUNK, src, 0, ctx->outPos, 0, 0) != 0) return -1;
    if (!namedNormal(ctx->name))
      mk_Append(p, heap, MK_NAME, src, 0, ctx->outPos, 0, reinterpret_cast<uintptr_t>(ctx->name));
    // The Western bit is looked at before the raw conditions, and ordinary running text leaves tt
    // at 0 and gets no marker.
    int cond = scnx_Start(ctx);
    uint32_t tt = 0;
    if (ctx->readState & 1) tt = TT_WESTERN;
    else if (cond == SC_RAW) tt = TT_RAW;
    else if (cond == SC_RAWLINE) tt = TT_RAWLINE;
    if (tt) mk_Append(p, heap, MK_TEXTTYPE, src, 0, ctx->outPos, 0, tt);
  }
  ctx->target = p;
  ctx->openSegment = nullptr;
  ctx->gap = 1;
  return 0;
}

// Merges host markers with those of the current rule in output order. Until it is placed, a host
// marker's outPos is a position in the input.
void scn_PlaceInputMarkers(ScannerContext* ctx, int proportional) {
  // At the end of the input every host marker left belongs before it.
  uint64_t tokenEnd = ctx->atEof ? UINT64_MAX : uint64_t(ctx->in) + ctx->tokLen;
  MkList* target = ctx->target ? ctx->target : &ctx->produced;
  auto placeFresh = [&](bool all, uint32_t below) {
    while (ctx->fresh.head && (all || ctx->fresh.head->outPos < below)) {
      MkNode* n = popHead(&ctx->fresh);
      // Turns an input position into a source position by the same offset that scn_SourceNow uses.
      n->srcPos += ctx->hostSrc - ctx->hostIn;
      mk_Link(target, n);
    }
  };
  while (ctx->hostChain.head && ctx->hostChain.head->outPos < tokenEnd) {
    MkNode* host = popHead(&ctx->hostChain);
    ctx->hostSrc = host->srcPos;
    ctx->hostIn = host->outPos;
    uint32_t out = ctx->outPos;
    // For copied text the marker keeps its offset within the token: with in 20 and tokOut 50, a
    // marker at input 23 goes to 53. One before the token goes to 50.
    if (proportional) out = ctx->tokOut + (host->outPos > ctx->in ? host->outPos - ctx->in : 0);
    host->outPos = out;
    placeFresh(false, out);
    mk_Link(target, host);
  }
  placeFresh(true, 0);
}

void scn_ReleaseHeld(ScannerContext* ctx) {
  moveAll(&ctx->held, &ctx->produced);
  ctx->target = &ctx->produced;
}

// Applies only to a scan without text. The chunk marker at the head is never removed, because the
// walk starts with the node after it.
void scn_DropTrailingMarkers(ScannerContext* ctx) {
  if (st_HasText(ctx) || !ctx->produced.head) return;
  MkNode* prev = ctx->produced.head;
  while (MkNode* n = prev->next) {
    if (n->type == MK_WORD || n->type == MK_TEXTTYPE || n->type == MK_NAME) {
      prev->next = n->next;
      if (ctx->produced.tail == n) ctx->produced.tail = prev;
      // openSegment and escMarker may point at the node about to be freed, so they are cleared
      // first.
      if (ctx->openSegment == n) ctx->openSegment = nullptr;
      if (ctx->escMarker == n) ctx->escMarker = nullptr;
      n->next = nullptr;
      mk_FreeChain(n, ctx->heap);
    } else {
      prev = n;
    }
  }
  // Markers that survive get a single blank as text to go with them.
  if (ctx->produced.head->next) {
    tb_AppendBytes(ctx->out, " ", 1);
    ctx->outPos += 1;
  }
}

// The chunk ends at the first held marker, if there is one, as everything from there on belongs to
// the next chunk.
void scn_CloseChunkStart(ScannerContext* ctx, uint32_t reason) {
  MkNode* head = ctx->produced.head;
  if (!head || head->type != MK_CHUNK) return;
  if (ctx->held.head) {
    head->srcLen = ctx->held.head->srcPos - head->srcPos;
    head->outLen = ctx->held.head->outPos - head->outPos;
  } else {
    head->srcLen = scn_SourceNow(ctx) - head->srcPos;
    head->outLen = ctx->outPos - head->outPos;
  }
  head->value = reason;
  uint32_t unread = ctx->putBack >= 0 ? ctx->tokMatched - uint32_t(ctx->putBack) : 0;
  // Bytes put back count as unread: 5 matched and 3 kept leave 2. The reason becomes 3 only when
  // the input has ended and none remain.
  if (ctx->inputEnded && scnx_TokenAtEnd(ctx, unread)) head->value = 3;
}

// The markers move even if appending the text fails. Their nodes then belong to the destination
// list, so the pointers into them are cleared.
int scn_HandOver(ScannerContext* ctx) {
  int ok = 1;
  if (st_HasText(ctx)) ok = tb_AppendBuffer(ctx->dest.text, ctx->out);
  emptyText(ctx->out);
  moveAll(&ctx->produced, ctx->dest.list);
  ctx->openSegment = nullptr;
  ctx->escMarker = nullptr;
  return ok ? 0 : -1;
}

LmStatus scn_GiveBack(ScannerContext* ctx) {
  const char* bytes = nullptr;
  uint32_t n = scnx_PeekAfterToken(ctx, &bytes);
  LmStatus s = 0;
  if (ctx->spec->giveBack) s = ctx->spec->giveBack(ctx->user, n, n ? bytes : nullptr);
  // The peek has to end before the buffer is dropped, and `bytes` must not be used after this.
  scnx_EndPeek(ctx);
  // The host has the rest now; none of it may be scanned again.
  scnx_DropBuffer(ctx);
  return s;
}

int scn_Scan(ScannerContext* ctx, ScanTarget target) {
  ctx->dest = target;
  try {
    scnx_EnsureBuffer(ctx);
    if (scn_BeginScan(ctx) != 0) throw ScnFatal{};
    return scnx_Lex(ctx);
  } catch (const ScnFatal&) {
    // After a failure the next scan starts from running text in the same read mode: state 3 goes
    // back to 2, and state 1 to 0.
    scn_ResetContext(ctx, ctx->readState >= 2 ? RM_TERMINATOR : RM_SENTENCE);
    return SCN_FAILED;
  }
}
