// Zhuyin syllables read as pinyin with tone digits, Western text mapped to the OEM letters the
// phonetic module reads, and spans copied unchanged.
#include <cstring>

#include "lm/lex.h"
#include "read.h"
#include "stdpp/markers.h"

namespace {

// One two-byte tone mark and the tone digit it stands for. Several marks may share a digit, so the
// table is searched by bytes and not indexed by tone.
struct ToneMark {
  uint8_t lead, trail;
  char digit;
};

#if STDPP_GB
// The zhuyin tone marks of code page 936 are A1A5, A840, A1A6, A841 and A842 (A8EA to A8EE
// are unassigned there); the look-alike signs are read as marks too.
constexpr ToneMark kToneMarks[] = {
    {0xA1, 0xA5, '1'}, {0xA3, 0xAD, '1'}, {0xA8, 0xEB, '1'}, {0xA8, 0x40, '2'}, {0xA3, 0xAF, '2'},
    {0xA8, 0xEC, '2'}, {0xA1, 0xA6, '3'}, {0xA8, 0xED, '3'}, {0xA8, 0x41, '4'}, {0xA3, 0xDC, '4'},
    {0xA8, 0xEE, '4'}, {0xA8, 0x42, '5'}, {0xA1, 0xE3, '5'}, {0xA8, 0xEA, '5'},
};
#else
constexpr ToneMark kToneMarks[] = {
    {0xA3, 0xBC, '1'}, {0xA3, 0xBD, '2'}, {0xA3, 0xBE, '3'}, {0xA3, 0xBF, '4'}, {0xA3, 0xBB, '5'},
};
#endif

// Reads b[0] and b[1], so the caller must have two bytes left. The answer is a digit character, or
// the value 0 when the pair is no tone mark, which lets callers use it as a condition.
char toneOf(const char* b) {
  for (const ToneMark& t : kToneMarks)
    if (static_cast<uint8_t>(b[0]) == t.lead && static_cast<uint8_t>(b[1]) == t.trail) return t.digit;
  return 0;
}

// Row = high nibble - 8, column = low nibble.
constexpr uint8_t kWestern[8][16] = {
    {0x80, 0x20, 0x2C, 0x9F, 0x22, 0x20, 0x20, 0x20, 0x5E, 0x20, 0x53, 0x3C, 0x45, 0x20, 0x20, 0x20},
    {0x20, 0x60, 0x27, 0x22, 0x22, 0x20, 0x20, 0x20, 0x7E, 0x20, 0x73, 0x3E, 0x65, 0x20, 0x20, 0x59},
    {0x20, 0xAD, 0x9B, 0x9C, 0x20, 0x9D, 0x7C, 0x15, 0x20, 0x20, 0xA6, 0xAE, 0xAA, 0x2D, 0x20, 0x20},
    {0xF8, 0xF1, 0xB2, 0xB3, 0x27, 0xE6, 0x20, 0xFA, 0x20, 0x20, 0xA7, 0xAF, 0xAC, 0xAB, 0x20, 0xA8},
    {0x41, 0x41, 0x41, 0x41, 0x8E, 0x8F, 0x92, 0x80, 0x45, 0x90, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49},
    {0x44, 0xA5, 0x4F, 0x4F, 0x4F, 0x4F, 0x99, 0x78, 0x20, 0x55, 0x55, 0x55, 0x9A, 0x59, 0xDE, 0xE1},
    {0x85, 0xA0, 0x83, 0x61, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B},
    {0x64, 0xA4, 0x95, 0xA2, 0x93, 0x6F, 0x94, 0xF6, 0x20, 0x97, 0xA3, 0x96, 0x81, 0x79, 0x20, 0x98},
};

}  // namespace

// Splits the segment into syllables of up to four symbols and an optional tone mark, looks each
// up, and writes the whole segment as one word. Returns the number of bytes written, unlike
// rd_Western and rd_Copy, which return the segment's length.
uint32_t rd_Zhuyin(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot, MkList* result,
                   uint32_t outLen, const char* segment, MkList* pending, uint32_t scanBase,
                   uint32_t segOffset) {
  void* heap = ctx->rsrc->heap;
  const uint32_t s = scanBase + segOffset;
  const uint32_t len = static_cast<uint32_t>(std::strlen(segment));
  // The segment's own marker must be the last one in result on entry; its type is changed to
  // TT_WORDS and its source range is reused for the word marker.
  MkNode* segMarker = result->tail;
  segMarker->value = TT_WORDS;
  MkNode* word = nullptr;  // its word-boundary marker, once the 0x10 is written
  bool opened = false;
  uint32_t pos = outLen;
  uint32_t i = 0;
  while (i < len) {
    const uint32_t start = i;
    uint8_t key[8];
    uint32_t symbols = 0;
    char digit = 0;
    while (i < len) {
      if (static_cast<uint8_t>(segment[i]) < 0x80 || i + 1 >= len) {
        ++i;  // a stray byte ends the syllable
        break;
      }
      if ((digit = toneOf(segment + i)) != 0) {
        i += 2;
        break;
      }
      // key holds four symbols at most. A fifth stays unread and begins the next round, while a
      // tone mark after the fourth is still taken, because it is tested first.
      if (symbols == 4) break;
      std::memcpy(key + 2 * symbols++, segment + i, 2);
      i += 2;
    }
    uint32_t syllableAt = pos;  // where its markers go
    // A tone mark alone, or four symbols in a row, gives no lookup and writes nothing, yet its
    // bytes are consumed.
    if (symbols > 0 && symbols < 4) {
      if (!digit) digit = '5';
      uint8_t out[kLexExpansionSize + 1];
      // n goes in as the key length in bytes, 6 for three symbols, and comes back as the length of
      // the reading.
      uint16_t n = static_cast<uint16_t>(2 * symbols);
      if (ctx->zhuyinLex(key, out, &n)) {
        while (n > 0 && out[n - 1] == '~') --n;
        // The digit replaces the trailing fill: a reading "ba~~" with tone 3 becomes "ba3". The
        // extra byte in out keeps room for it after a reading of full length.
        out[n++] = static_cast<uint8_t>(digit);
        // The word is opened only by the first syllable the lexicon knows, so a segment without
        // one writes neither an opening nor a closing code.
        if (!opened) {
          opened = true;
          const char open = IB_WORD_OPEN;
          pos += rd::emit(ctx, text, annot, &open, 1, &open, 1, false);
          if (mk_Append(result, heap, MK_WORD, segMarker->srcPos, segMarker->srcLen, outLen, 0, 0) == 0)
            word = result->tail;
        }
        // Taken again after the opening code, so that markers on the first syllable land inside
        // the word.
        syllableAt = pos;
        char tildes[kLexExpansionSize + 1];
        std::memset(tildes, '~', n);
        pos += rd::emit(ctx, text, annot, reinterpret_cast<char*>(out), n, tildes, n, false);
      }
    }
    // Markers on the syllable go to its start; a syllable that wrote nothing starts at the end.
    while (pending->head && rd::rel(pending->head, s) < i && pending->head->type != MK_TEXTTYPE &&
           pending->head->type != MK_TE) {
      // A pronunciation is offered to the segmenter and its node freed, so it never reaches
      // result. Other markers move there, up to the first text-type or TE marker, which stays
      // pending.
      if (pending->head->type == MK_PRON) {
        seg_OfferWord(ctx->seg, pending->head->str);
        mk_FreeNode(rd::popHead(pending), heap);
      } else {
        rd::moveHead(pending, result, syllableAt);
      }
    }
    if (i == start) ++i;
  }
  if (opened) {
    const char close = IB_WORD_CLOSE;
    pos += rd::emit(ctx, text, annot, &close, 1, &close, 1, false);
    // The length is known only now; it runs from outLen and covers both the opening and the
    // closing code.
    if (word) word->outLen = pos - outLen;
  }
  return pos - outLen;
}

// Every input byte gives one output byte, so offsets in the segment remain valid in the output.
// The local buffer only divides the work: 300 bytes go out as 256 and 44.
uint32_t rd_Western(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot, MkList* result,
                    uint32_t outLen, const char* segment, MkList* pending, uint32_t scanBase,
                    uint32_t segOffset) {
  const uint32_t len = static_cast<uint32_t>(std::strlen(segment));
  char buf[256];
  for (uint32_t i = 0; i < len; i += sizeof buf) {
    const uint32_t n = len - i < sizeof buf ? len - i : sizeof buf;
    for (uint32_t k = 0; k < n; ++k) {
      const auto b = static_cast<uint8_t>(segment[i + k]);
      // Bytes below 0x80 pass unchanged, which also keeps the row index from going negative. 0xE9
      // takes row 6, column 9, and becomes 0x82.
      buf[k] = static_cast<char>(b < 0x80 ? b : kWestern[(b >> 4) - 8][b & 15]);
    }
    rd::emit(ctx, text, annot, buf, n, buf, n, false);
  }
  rd::moveSegmentMarkers(ctx, pending, result, scanBase + segOffset, len, outLen, true);
  return len;
}

// Text and annotation receive the same bytes, so the two grow by equal amounts and markers keep
// their offsets within the span.
uint32_t rd_Copy(ReaderContext* ctx, TextBuffer* text, TextBuffer* annot, MkList* result,
                 uint32_t outLen, const char* segment, MkList* pending, uint32_t scanBase,
                 uint32_t segOffset) {
  const uint32_t len = static_cast<uint32_t>(std::strlen(segment));
  rd::emit(ctx, text, annot, segment, len, segment, len, false);
  rd::moveSegmentMarkers(ctx, pending, result, scanBase + segOffset, len, outLen, true);
  return len;
}
