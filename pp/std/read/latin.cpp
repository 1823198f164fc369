// Latin stretches and addresses: the user dictionary for the whole stretch, else the bytes
// as they are (double-byte characters through the character lexicon).
#include <cstring>

#include "lm/lex.h"
#include "read.h"
#include "stdpp/markers.h"

namespace {

// Turns one Latin stretch or address into parallel text and annotation bytes and settles the type
// of its segment marker, the tail of the result list on entry. Both readers first offer the whole
// segment, if short enough, to the user dictionary. Without an answer, a Latin stretch is gathered
// into pieces and written as bracketed words, while an address is copied without brackets. Pending
// markers follow into the result list behind the word marker, and the bytes written are returned.
constexpr uint32_t kLatinSegment = 128;  // the user dictionary is asked below this
constexpr uint32_t kLatinPiece = 63;     // a word is closed once it holds this many bytes
constexpr uint32_t kAddressSegment = 64;

// Room of one piece: a character read at 62 bytes may add a whole lexicon output.
constexpr uint32_t kPieceRoom = kLatinPiece + kLexExpansionSize + 4;

// Both tiers share the single length n, so a step that adds to text must add as many bytes to
// annot.
struct Piece {
  uint32_t srcStart = 0, srcEnd = 0;  // segment bytes it was built from
  uint32_t n = 0;
  char text[kPieceRoom];
  char annot[kPieceRoom];
};

// Appends the reading of the byte or character at segment[i] to the piece; answers the
// segment bytes it took.
uint32_t readLatinByte(ReaderContext* ctx, const char* segment, uint32_t i, uint32_t len, Piece& p) {
  const auto b = static_cast<uint8_t>(segment[i]);
  if (b < 0x80) {
    p.text[p.n] = static_cast<char>(b);
    p.annot[p.n++] = '~';
    return 1;
  }
  // A lead byte that ends the segment has no trail byte: it is consumed without output, and
  // nothing past the end is read.
  if (i + 1 >= len) return 1;
  uint8_t out[kLexExpansionSize];
  uint16_t n = 2;
  // A character with no usable reading writes nothing but still takes its two bytes, so the
  // caller's loop moves on.
  if (!ctx->charLex(reinterpret_cast<const uint8_t*>(segment + i), out, &n) || n == 0 || out[0] == 0xAC)
    return 2;
  // A reading of "#" and decimal digits stands for one byte: "#65" gives v = 65 and becomes "A".
  // Zero or a value above 255 leaves the reading as it is; the v < 256 test also stops long digit
  // runs from overflowing.
  if (n >= 2 && out[0] == '#') {
    unsigned v = 0;
    for (uint16_t k = 1; k < n && out[k] >= '0' && out[k] <= '9' && v < 256; ++k) v = v * 10 + (out[k] - '0');
    if (v > 0 && v < 256) {
      out[0] = static_cast<uint8_t>(v);
      n = 1;
    }
  }
  // The annotation here is a four-character hexadecimal code, so the shorter tier is filled with
  // "~" to match: a two-byte reading gets two in the text, a six-byte one gets two in the
  // annotation.
  if (rd::isDegree(segment + i)) {
    const char* a = kStdppBuild.degreeAnnotation;
    std::memcpy(p.text + p.n, out, n);
    for (uint16_t k = n; k < 4; ++k) p.text[p.n + k] = '~';
    std::memcpy(p.annot + p.n, a, 4);
    p.n += n > 4 ? n : 4;
    for (uint32_t k = p.n - (n > 4 ? n - 4 : 0); k < p.n; ++k) p.annot[k] = '~';
    return 2;
  }
  std::memcpy(p.text + p.n, out, n);
  std::memcpy(p.annot + p.n, out, n);
  p.n += n;
  return 2;
}

bool hasLetter(const char* t, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if ((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z')) return true;
  return false;
}

bool hasDigit(const char* t, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (t[i] >= '0' && t[i] <= '9') return true;
  return false;
}

// Writes a piece as one word, trailing blanks after the closing bracket.
uint32_t writePiece(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot, const Piece& p, bool plus) {
  if (p.n == 0) return 0;
  if (plus) return rd::emit(ctx, text, annot, p.text, p.n, p.annot, p.n, false);
  // Trailing blanks are kept out of the brackets: "ab  " becomes the word "ab" followed by two
  // blanks, annotated " ~".
  uint32_t trimmed = p.n;
  while (trimmed > 0 && p.text[trimmed - 1] == ' ') --trimmed;
  uint32_t w = rd::emit(ctx, text, annot, p.text, trimmed, p.annot, trimmed, true);
  if (trimmed < p.n) {
    char blanks[kPieceRoom];
    std::memset(blanks, '~', p.n - trimmed);
    blanks[0] = ' ';
    w += rd::emit(ctx, text, annot, p.text + trimmed, p.n - trimmed, blanks, p.n - trimmed, false);
  }
  return w;
}

}  // namespace

uint32_t rd_Latin(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot, MkList* result,
                  uint32_t outLen, const char* segment, MkList* pending, uint32_t scanBase,
                  uint32_t segOffset) {
  void* heap = ctx->rsrc->heap;
  const uint32_t s = scanBase + segOffset;
  const uint32_t len = static_cast<uint32_t>(std::strlen(segment));
  MkNode* segMarker = result->tail;
  segMarker->value = TT_LATIN;

  Piece* p = static_cast<Piece*>(heap_Alloc(heap, sizeof(Piece)));
  if (!p) {
    // The flag tells this 0 from that of a stretch which wrote nothing.
    ctx->failed = true;
    return 0;
  }
  uint32_t pos = outLen;
  uint8_t flag = 0;
  uint32_t payload = 0;
  if (len < kLatinSegment &&
      seg_DictLookup(ctx->seg, segment, len, p->text, RD_SHORT_ANSWER, &flag, &payload)) {
    // A "+" answer is raw text and goes out without brackets; a ">" answer becomes an ordinary
    // word.
    segMarker->value = flag == WD_PLUS ? TT_RAW : TT_WORDS;
    p->n = payload;
    std::memset(p->annot, '~', payload);
    const uint32_t w = writePiece(ctx, text, annot, *p, flag == WD_PLUS);
    if (w) rd::addWordMarker(ctx, result, segMarker->srcPos, segMarker->srcLen, pos, w);
    rd::moveSegmentMarkers(ctx, pending, result, s, len, pos + 1, false);
    heap_Free(heap, p);
    return w;
  }

  // A stretch too long for one word is read in pieces of below 63 bytes, each its own word,
  // rather than dropped.
  uint32_t i = 0;
  bool first = true, pieces = false;
  // A hundred ASCII letters give pieces of 63 and 37 bytes, with source ranges 0 to 63 and 63 to
  // 100.
  while (i < len) {
    p->n = 0;
    p->srcStart = i;
    while (i < len && p->n < kLatinPiece) i += readLatinByte(ctx, segment, i, len, *p);
    p->srcEnd = i > len ? len : i;
    if (first && i >= len) {
      // The whole stretch in one word: its letters decide its class.
      if (!hasLetter(p->text, p->n)) {
        if (hasDigit(p->text, p->n)) {
          segMarker->value = TT_DIGITS;
        } else {
          // With neither letters nor digits, the symbols are their own annotation instead of "~".
          std::memcpy(p->annot, p->text, p->n);
          if (segOffset != 0) segMarker->value = TT_SYMBOLS;
        }
      }
      segMarker->outLen = p->n + 2;
    }
    // Must run before first is cleared, so that it turns true only from the second piece on.
    pieces = !first;
    first = false;
    const uint32_t piecePos = pos;
    const uint32_t w = writePiece(ctx, text, annot, *p, false);
    if (w) {
      // A single piece takes over the segment marker's own source range; a partial one is offset
      // from its start.
      const bool whole = p->srcStart == 0 && p->srcEnd >= len;
      rd::addWordMarker(ctx, result, whole ? segMarker->srcPos : segMarker->srcPos + p->srcStart,
                        whole ? segMarker->srcLen : p->srcEnd - p->srcStart, piecePos, w);
    }
    uint32_t trimmed = p->n;
    while (trimmed > 0 && p->text[trimmed - 1] == ' ') --trimmed;
    // A text-type or TE marker stops the move and stays pending, along with whatever follows it.
    while (pending->head && rd::rel(pending->head, s) < p->srcEnd && pending->head->type != MK_TEXTTYPE &&
           pending->head->type != MK_TE) {
      MkNode* m = pending->head;
      if (m->type == MK_PRON) {
        seg_OfferWord(ctx->seg, m->str);
        mk_FreeNode(rd::popHead(pending), heap);
        continue;
      }
      const uint32_t into = rd::rel(m, s) - p->srcStart;
      // One is added for the opening bracket and one more for the closing one once the marker lies
      // on the trimmed blanks. For "ab " at 10, a marker on "b" goes to 12 and one on the blank to
      // 14.
      rd::moveHead(pending, result, w == 0 ? piecePos + 1 : piecePos + into + 1 + (into >= trimmed ? 1 : 0));
    }
    pos += w;
  }
  if (pieces) segMarker->outLen = pos - outLen;
  heap_Free(heap, p);
  return pos - outLen;
}

uint32_t rd_Address(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot, MkList* result,
                    uint32_t outLen, const char* segment, MkList* pending, uint32_t scanBase,
                    uint32_t segOffset) {
  const uint32_t s = scanBase + segOffset;
  const uint32_t len = static_cast<uint32_t>(std::strlen(segment));
  MkNode* segMarker = result->tail;
  // An address of 64 bytes or more writes nothing, but its markers still move to the current
  // output position.
  if (len >= kAddressSegment) {
    rd::moveSegmentMarkers(ctx, pending, result, s, len, outLen, false);
    return 0;
  }
  char payload[RD_SHORT_ANSWER];
  char tildes[kAddressSegment];
  uint8_t flag = 0;
  uint32_t n = 0;
  const bool answered = seg_DictLookup(ctx->seg, segment, len, payload, sizeof payload, &flag, &n);
  const char* t = answered ? payload : segment;
  if (!answered) n = len;
  std::memset(tildes, '~', sizeof tildes);
  // Without an answer the marker keeps the type it came with.
  if (answered) segMarker->value = flag == WD_PLUS ? TT_RAW : TT_WORDS;
  const uint32_t w = rd::emit(ctx, text, annot, t, n, tildes, n, false);
  rd::addWordMarker(ctx, result, segMarker->srcPos, segMarker->srcLen, outLen, w);
  rd::moveSegmentMarkers(ctx, pending, result, s, len, outLen, !answered);
  return w;
}
