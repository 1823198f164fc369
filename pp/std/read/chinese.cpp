// The reader of running Chinese text: words of the segmenter in word brackets, the source
// bytes as hexadecimal in the annotation, text-type markers where the kind of text changes.
#include <cstdio>
#include <cstring>

#include "read.h"
#include "stdpp/markers.h"

namespace {

uint32_t hexOf(const char* bytes, uint32_t n, char* out) {
  static const char digits[] = "0123456789abcdef";
  for (uint32_t i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    out[2 * i] = digits[b >> 4];
    out[2 * i + 1] = digits[b & 15];
  }
  return 2 * n;
}

}  // namespace

uint32_t rd_Chinese(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot, MkList* result,
                    uint32_t outLen, const char* segment, MkList* pending, uint32_t scanBase,
                    uint32_t segOffset) {
  void* heap = ctx->rsrc->heap;
  const uint32_t s = scanBase + segOffset;
  const uint32_t len = static_cast<uint32_t>(std::strlen(segment));
  seg_MarkDictWords(ctx->seg, segment, pending, s);

  MkNode* segMarker = result->tail;
  segMarker->value = TT_WORDS;
  MkNode* current = segMarker;
  uint32_t srcBase = segMarker->srcPos, srcBaseOffset = 0;

  WordResult* w = static_cast<WordResult*>(heap_Alloc(heap, sizeof(WordResult)));
  if (!w) {
    ctx->failed = true;
    return 0;
  }
  uint32_t pos = outLen;
  uint32_t offset = 0;
  char hex[2 * SEG_COLLECT];
  while (offset < len) {
    uint32_t consumed = seg_NextWordIn(ctx->seg, segment, len, offset, pending, s, w);
    if (consumed == 0) consumed = 1;
    const uint32_t srcPos = srcBase + (offset - srcBaseOffset);
    const char* t = w->output;
    uint32_t tn = w->outLen;
    const char* a = "";
    uint32_t an = 0;
    bool plus = false;
    switch (w->kind) {
      case WK_WORD: {
        if (!w->fromUserDict) {
          an = hexOf(w->matched, w->matchedLen, hex);
          a = hex;
        }
        plus = w->dict == WD_PLUS;
        const uint32_t wanted = plus ? TT_RAW : TT_WORDS;
        if (current->value != wanted) {
          const uint32_t wide = tn > an ? tn : an;
          if (mk_Append(result, heap, MK_TEXTTYPE, srcPos, consumed, pos, wide + 2, wanted) == 0)
            current = result->tail;
        }
        break;
      }
      case WK_DIGITS:
        if (offset == 0) {
          segMarker->value = TT_DIGITS;
          segMarker->srcLen = consumed;
          segMarker->outLen = tn + 2;
          current = segMarker;
        } else if (mk_Append(result, heap, MK_TEXTTYPE, srcPos, consumed, pos, tn + 2, TT_DIGITS) == 0) {
          current = result->tail;
        }
        break;
      case WK_SYMBOL:
        a = t;
        an = tn;
        if (w->matchedLen == 2 && rd::isDegree(w->matched)) {
          a = kStdppBuild.degreeAnnotation;
          an = static_cast<uint32_t>(std::strlen(a));
        }
        if (segOffset != 0 && offset == 0) segMarker->value = TT_SYMBOLS;
        break;
      default:
        tn = 0;
        break;
    }

    const uint32_t wordPos = pos;
    uint32_t written = 0;
    if (tn > 0) {
      written = rd::emit(ctx, text, annot, t, tn, a, an, !plus);
      rd::addWordMarker(ctx, result, srcPos, consumed, wordPos, written);
    }
    // The markers that lay on the consumed bytes.
    while (pending->head && rd::rel(pending->head, s) < offset + consumed) {
      MkNode* m = pending->head;
      const uint32_t at = rd::rel(m, s);
      if (m->type == MK_WORD) {
        mk_FreeNode(rd::popHead(pending), heap);
      } else if (m->type == MK_TEXTTYPE && m->value == TT_CHINESE) {
        srcBase = m->srcPos;
        srcBaseOffset = at;
        mk_FreeNode(rd::popHead(pending), heap);
      } else if (m->type == MK_PRON) {
        seg_OfferWord(ctx->seg, m->str);
        mk_FreeNode(rd::popHead(pending), heap);
      } else {
        // Inside the word, after its 0x10; never past its 0x11, so that the result stays in
        // output order. A marker on bytes that wrote nothing stays where the text goes on. The
        // blanks the segmenter consumed in front of the word do not count: a marker on the
        // word's first byte stays at its start.
        uint32_t lead = 0;
        while (lead < consumed && (segment[offset + lead] == ' ' || segment[offset + lead] == '\n' ||
                                   segment[offset + lead] == '\r'))
          ++lead;
        const uint32_t into = at > offset + lead ? at - offset - lead : 0;
        uint32_t to = wordPos;
        if (written > 0) {
          to = wordPos + into + (into > 0 ? 1 : 0);
          if (to > wordPos + written - 1) to = wordPos + written - 1;
        }
        rd::moveHead(pending, result, to);
      }
    }
    pos += written;
    offset += consumed;
  }
  heap_Free(heap, w);
  return pos - outLen;
}
