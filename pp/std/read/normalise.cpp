// Normalisation: each segment of the scanned text goes to the reader of its text type, which
// appends to two equal tiers and places the segment's markers; then the spell pass.
#include <cstring>

#include "read.h"
#include "stdpp/markers.h"
#include "stdpp/seams.h"

namespace rd {

namespace {
// Turns scanned text and its marker list into a text tier and an annotation tier of equal length,
// so that one output position is valid in both. tn_Normalise cuts the text at the segment-starting
// markers, lets the reader from rd_ForMarker extend the tiers, and moves markers from the pending
// list to a result list, their scan positions replaced by output positions. The rd helpers give
// the readers the same padding and marker handling. On success the instance owns one block with
// both tiers and the new list; on failure it keeps its former text and takes all markers back.
const char kFill[] = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";

bool put(TextBuffer* b, const char* bytes, uint32_t n) { return n == 0 || tb_AppendBytes(b, bytes, n); }

bool fill(TextBuffer* b, uint32_t n) {
  while (n > 0) {
    // The terminating NUL of kFill is left out, as it would end a tier early.
    const uint32_t k = n < sizeof kFill - 1 ? n : sizeof kFill - 1;
    if (!put(b, kFill, k)) return false;
    n -= k;
  }
  return true;
}

// The width must be at least n, since width - n is unsigned. Widths up to 254 fit the stack buffer
// with both brackets; longer words go out in pieces, stopping at the first append that fails.
bool side(TextBuffer* b, const char* bytes, uint32_t n, uint32_t width, bool brackets) {
  const char open = IB_WORD_OPEN, close = IB_WORD_CLOSE;
  char word[256];
  if (width + 2 <= sizeof word) {
    // A word is one append: most are short.
    uint32_t k = 0;
    if (brackets) word[k++] = open;
    std::memcpy(word + k, bytes, n);
    std::memset(word + k + n, '~', width - n);
    k += width;
    if (brackets) word[k++] = close;
    return put(b, word, k);
  }
  return (!brackets || put(b, &open, 1)) && put(b, bytes, n) && fill(b, width - n) &&
         (!brackets || put(b, &close, 1));
}
}  // namespace

uint32_t emit(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot, const char* t, uint32_t tn,
              const char* a, uint32_t an, bool brackets) {
  // With a 2-byte text, a 4-byte annotation and brackets, the width is 4 and each tier grows by 6.
  // The count is returned even after a failed append, so only ctx->failed shows that the tiers may
  // differ.
  const uint32_t width = tn > an ? tn : an;
  if (!side(text, t, tn, width, brackets) || !side(annot, a, an, width, brackets)) ctx->failed = true;
  return width + (brackets ? 2 : 0);
}

MkNode* popHead(MkList* pending) {
  MkNode* m = pending->head;
  if (!m) return nullptr;
  pending->head = m->next;
  if (!pending->head) pending->tail = nullptr;
  // Cut from its old neighbours, the node can be linked elsewhere or freed alone.
  m->next = nullptr;
  return m;
}

void moveHead(MkList* pending, MkList* result, uint32_t outPos) {
  MkNode* m = popHead(pending);
  if (!m) return;
  m->outPos = outPos;
  mk_Link(result, m);
}

void moveSegmentMarkers(ReaderContext* ctx, MkList* pending, MkList* result, uint32_t s,
                        uint32_t segLen, uint32_t base, bool keepOffsets) {
  // rel gives 0 for markers before s, so they count as part of a non-empty segment. With s 100 and
  // base 40, a marker at 103 goes to 43 with keepOffsets and to 40 without.
  while (pending->head && rel(pending->head, s) < segLen &&
         pending->head->type != MK_TEXTTYPE && pending->head->type != MK_TE) {
    MkNode* m = pending->head;
    if (m->type == MK_PRON) {
      // The string is reached through the node, so it is offered before the node is freed.
      seg_OfferWord(ctx->seg, m->str);
      mk_FreeNode(popHead(pending), ctx->rsrc->heap);
      continue;
    }
    moveHead(pending, result, base + (keepOffsets ? rel(m, s) : 0));
  }
}

void addWordMarker(ReaderContext* ctx, MkList* result, uint32_t srcPos, uint32_t srcLen,
                   uint32_t outPos, uint32_t outLen) {
  mk_Append(result, ctx->rsrc->heap, MK_WORD, srcPos, srcLen, outPos, outLen, 0);
}

// Reads two bytes, which the caller must have. The casts keep bytes from 0x80 up from comparing as
// negative where char is signed.
bool isDegree(const char* b) {
  for (const auto& d : kStdppBuild.degree)
    if (static_cast<uint8_t>(b[0]) == d[0] && static_cast<uint8_t>(b[1]) == d[1]) return true;
  return false;
}

}  // namespace rd

ReaderFn rd_ForMarker(const MkNode* m) {
  // Tested before the value, so a TE marker is copied whatever value it carries.
  if (m->type == MK_TE) return rd_Copy;
  switch (m->value) {
    case TT_ADDRESS:
    case TT_URL: return rd_Address;
    case TT_CHINESE: return rd_Chinese;
    case TT_LATIN: return rd_Latin;
    case TT_WESTERN: return rd_Western;
    case TT_ZHUYIN: return rd_Zhuyin;
    case TT_RAW:
    case TT_RAWLINE: return rd_Copy;
    default: return nullptr;
  }
}

namespace {

bool startsSegment(const MkNode* m) { return m->type == MK_TEXTTYPE || m->type == MK_TE; }

// Where the segment of r ends: at the next TE marker or text-type marker; a Chinese segment
// runs on over further Chinese text-type markers.
uint32_t segmentEnd(const MkNode* r, const MkList* pending, uint32_t base, uint32_t textLen) {
  // r must already be off the pending list, or a marker of another type would end its own segment
  // at once. Chinese markers passed over here stay pending while the reader runs.
  const bool chinese = r->type == MK_TEXTTYPE && r->value == TT_CHINESE;
  for (const MkNode* m = pending->head; m; m = m->next) {
    if (m->type == MK_TE || (m->type == MK_TEXTTYPE && !(chinese && m->value == TT_CHINESE))) {
      const uint32_t at = m->outPos > base ? m->outPos - base : 0;
      return at < textLen ? at : textLen;
    }
  }
  return textLen;
}

// Splices without copying nodes and empties the source, so no node is owned by two lists.
void appendList(MkList* to, MkList* from) {
  if (!from->head) return;
  if (to->tail) to->tail->next = from->head;
  else to->head = from->head;
  to->tail = from->tail;
  mk_InitList(from);
}

}  // namespace

int tn_Normalise(StdppInstance* inst, TextBuffer* scanText) {
  ReaderContext* ctx = inst->reader;
  void* heap = inst->rsrc->heap;
  TextBuffer* text = tb_Create(heap);
  TextBuffer* annot = tb_Create(heap);
  const uint32_t n = tb_Remaining(scanText);
  // Segments are cut by writing NULs, which is done in this copy so that scanText stays unchanged.
  // The extra byte lets the last segment end at n.
  char* plain = static_cast<char*>(heap_Alloc(heap, n + 1));
  MkList result;
  mk_InitList(&result);
  int rc = -1;
  if (text && annot && plain) {
    std::memcpy(plain, n ? scanText->data + scanText->readPos : "", n);
    plain[n] = 0;
    ctx->failed = false;
    MkList* pending = &inst->pending;
    const uint32_t base = pending->head ? pending->head->outPos : 0;
    while (pending->head && !startsSegment(pending->head)) rd::moveHead(pending, &result, 0);
    uint32_t out = 0;
    while (pending->head && startsSegment(pending->head)) {
      MkNode* r = pending->head;
      // Taken before moveHead, which overwrites outPos with the output position. With base 100, a
      // marker at 112 starts at byte 12.
      uint32_t start = r->outPos > base ? r->outPos - base : 0;
      if (start > n) start = n;
      rd::moveHead(pending, &result, out);
      const uint32_t end = segmentEnd(r, pending, base, n);
      if (ReaderFn reader = rd_ForMarker(r)) {
        // An end before the start gives an empty segment.
        const uint32_t stop = end > start ? end : start;
        // This byte may be the first of the next segment, so it is put back after the reader
        // returns.
        const char saved = plain[stop];
        plain[stop] = 0;
        out += reader(ctx, text, annot, &result, out, plain + start, pending, base, start);
        plain[stop] = saved;
      }
      while (pending->head && !startsSegment(pending->head)) rd::moveHead(pending, &result, out);
    }
    uint32_t len = tb_Remaining(text);
    if (result.head) {
      // Both tiers are padded to cover the last marker: with markers from 0 to 5 and 5 bytes of
      // text, the span is 6 and one "~" is added.
      const uint32_t span = result.tail->outPos - result.head->outPos + 1;
      if (len < span && span <= TB_MAX_TEXT) {
        char pad[256];
        std::memset(pad, '~', sizeof pad);
        for (uint32_t k = span - len; k > 0;) {
          const uint32_t step = k < sizeof pad ? k : sizeof pad;
          rd::emit(ctx, text, annot, pad, step, pad, step, false);
          k -= step;
        }
        len = tb_Remaining(text);
      }
    }
    // For len 5 the block has 12 bytes: text at 0, NUL at 5, annotation at 6, NUL at 11. The
    // annotation pointer lies inside this block and must not be freed by itself.
    char* block = ctx->failed ? nullptr : static_cast<char*>(heap_Alloc(heap, 2u * len + 2));
    if (block) {
      std::memcpy(block, len ? text->data + text->readPos : "", len);
      block[len] = 0;
      std::memcpy(block + len + 1, len ? annot->data + annot->readPos : "", len);
      block[2 * len + 1] = 0;
      // The former block is released only once the new one is filled, so a failed allocation
      // leaves it in place.
      heap_Free(heap, inst->pendingText);
      inst->pendingText = block;
      inst->pendingAnnotation = block + len + 1;
      inst->readPos = 0;
      appendList(&result, pending);  // nothing is left there; kept owned all the same
      inst->pending = result;
      mk_InitList(&result);
      if (inst->pending.head) inst->pending.head->outLen = len;
      rc = 0;
    }
  }
  if (rc != 0) {
    // The markers stay owned by the instance; its reset frees them.
    appendList(&result, &inst->pending);
    inst->pending = result;
  }
  heap_Free(heap, plain);
  tb_Free(&text);
  tb_Free(&annot);
  // Runs last because it works on the installed block and list, and gets their addresses so that
  // it can replace them. Its answer does not change rc.
  if (rc == 0) rd_SpellPass(ctx, &inst->pendingText, &inst->pendingAnnotation, inst->readPos, &inst->pending);
  return rc;
}
