// The word segmenter: user-dictionary words first, then the longest match against the word
// lexicon, single characters through the character lexicon and runs of fullwidth digits.
#include <cstring>

#include "prefilter.h"
#include "lm/lex.h"
#include "read.h"
#include "stdpp/markers.h"

namespace {

// Bytes taken from the segment with the blanks between them skipped.
struct Collected {
  uint32_t n = 0;
  char bytes[SEG_COLLECT];
  uint32_t pos[SEG_COLLECT];  // segment offset of each taken byte
};

void collect(const char* text, uint32_t offset, uint32_t limit, Collected& c,
             uint32_t most = SEG_COLLECT) {
  c.n = 0;
  uint32_t i = offset;
  while (i < limit && c.n < most) {
    const char b = text[i];
    if (b == ' ' || b == '\n') {
      ++i;
    } else if (b == '\r') {
      i += 2;  // with the byte after it
    } else {
      c.bytes[c.n] = b;
      c.pos[c.n++] = i++;
    }
  }
}

// Bytes of the character that starts at b (a double-byte character needs its trail byte).
uint32_t charBytes(const char* b, uint32_t left) {
  return static_cast<uint8_t>(b[0]) >= 0x80 && left >= 2 ? 2 : 1;
}

uint32_t blanksAt(const char* text, uint32_t offset, uint32_t end) {
  uint32_t i = offset;
  while (i < end && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r')) i += text[i] == '\r' ? 2 : 1;
  return (i > end ? end : i) - offset;
}

bool isFullDigit(const char* b) {
  const auto lead = static_cast<uint8_t>(b[0]), trail = static_cast<uint8_t>(b[1]);
  return lead == kStdppBuild.digitLead && trail >= kStdppBuild.digitFirst &&
         trail <= kStdppBuild.digitLast;
}

// The lexicon output of a single character: "#n" stands for the byte n.
uint32_t symbolOutput(const uint8_t* out, uint16_t len, char* dest) {
  if (len >= 2 && out[0] == '#') {
    unsigned v = 0;
    for (uint16_t i = 1; i < len && out[i] >= '0' && out[i] <= '9' && v < 256; ++i) v = v * 10 + (out[i] - '0');
    if (v > 0 && v < 256) {
      dest[0] = static_cast<char>(v);
      dest[1] = 0;
      return 1;
    }
  }
  std::memcpy(dest, out, len);
  dest[len] = 0;
  return len;
}

void setMatched(WordResult* r, const Collected& c, uint32_t n) {
  std::memcpy(r->matched, c.bytes, n);
  r->matched[n] = 0;
  r->matchedLen = n;
}

// Segment bytes from the offset to the end of the n-th collected byte.
uint32_t consumedTo(const Collected& c, uint32_t n, uint32_t offset) { return c.pos[n - 1] + 1 - offset; }

}  // namespace

void seg_MarkDictWords(WordSegmenter* seg, const char* text, MkList* pending, uint32_t s) {
  if (!seg || !seg->dict) return;
  const uint32_t len = static_cast<uint32_t>(std::strlen(text));
  uint32_t offset = 0;
  while (offset < len) {
    uint32_t limit = len;
    for (const MkNode* m = pending->head; m; m = m->next)
      if (m->type == MK_WORD && m->outPos >= s + offset) {
        limit = m->outPos - s < len ? m->outPos - s : len;
        break;
      }
    Collected c;
    collect(text, offset, limit, c);
    if (c.n == 0) return;
    uint32_t found = 0;
    for (uint32_t n = c.n; n >= 2; n -= 2)
      if (seg_IsDictWord(seg, c.bytes, n)) {
        found = n;
        break;
      }
    if (found) {
      // The mark starts at the word's first byte, not at blanks before it.
      const uint32_t wordLen = consumedTo(c, found, offset);
      const uint32_t at = s + c.pos[0];
      const uint32_t skipped = wordLen - found - (c.pos[0] - offset);
      MkNode* before = nullptr;
      for (MkNode* m = pending->head; m && m->outPos < at; m = m->next) before = m;
      void* heap = seg->rsrc->heap;
      if (before) {
        if (mk_InsertAfter(before, heap, MK_WORD, 0, 0, at, found + skipped, 0) == 0 &&
            pending->tail == before)
          pending->tail = before->next;
      } else if (MkNode* n = mk_NewNode(heap, MK_WORD, 0, 0, at, found + skipped, 0)) {
        n->next = pending->head;
        pending->head = n;
        if (!pending->tail) pending->tail = n;
      }
      offset += wordLen;
    } else {
      // Past the first character and the blanks before the next one.
      const uint32_t first = charBytes(c.bytes, c.n);
      offset = first < c.n ? c.pos[first] : c.pos[c.n - 1] + 1;
    }
  }
}

uint32_t seg_NextWord(WordSegmenter* seg, const char* text, uint32_t offset, MkList* pending,
                      uint32_t s, WordResult* r) {
  return seg_NextWordIn(seg, text, static_cast<uint32_t>(std::strlen(text)), offset, pending, s, r);
}

uint32_t seg_NextWordIn(WordSegmenter* seg, const char* text, uint32_t len, uint32_t offset,
                        MkList* pending, uint32_t s, WordResult* r) {
  r->kind = WK_NONE;
  r->dict = 0;
  r->fromUserDict = false;
  r->matchedLen = r->outLen = 0;
  r->matched[0] = r->output[0] = 0;
  if (offset >= len) return 0;

  uint32_t limit = len;
  bool dictWord = false;
  for (const MkNode* m = pending->head; m; m = m->next) {
    if (m->type != MK_WORD || m->outPos < s + offset) continue;
    const uint32_t at = m->outPos - s;
    if (at == offset) {
      if (m->outLen == 0) continue;
      dictWord = true;
      limit = offset + m->outLen < len ? offset + m->outLen : len;
    } else {
      limit = at < len ? at : len;
    }
    break;
  }

  // The longest match looks at candidateBytes bytes and the character after them; a dictionary
  // word or a run of digits takes what all 64 bytes hold.
  Collected c;
  collect(text, offset, limit, c, dictWord ? SEG_COLLECT : kStdppBuild.candidateBytes + 2u);
  if (dictWord && c.n > 0) {
    uint8_t flag = 0;
    uint32_t n = 0;
    if (seg_DictLookup(seg, c.bytes, c.n, r->output, sizeof r->output, &flag, &n)) {
      r->kind = WK_WORD;
      r->dict = flag;
      r->fromUserDict = true;
      r->outLen = n;
      setMatched(r, c, c.n);
      return limit - offset;
    }
  }
  if (c.n == 0) {
    const uint32_t blanks = blanksAt(text, offset, len);
    return blanks ? blanks : 1;
  }

  if (c.n >= 2 && isFullDigit(c.bytes)) {
    collect(text, offset, limit, c);
    uint32_t n = 0;
    while (n + 1 < c.n && isFullDigit(c.bytes + n)) {
      r->output[n / 2] = static_cast<char>(static_cast<uint8_t>(c.bytes[n + 1]) - kStdppBuild.digitBias);
      n += 2;
    }
    r->kind = WK_DIGITS;
    r->outLen = n / 2;
    r->output[r->outLen] = 0;
    setMatched(r, c, n);
    return consumedTo(c, n, offset);
  }

  // Longest match, candidates ending on character boundaries.
  uint32_t ends[SEG_COLLECT];
  uint32_t count = 0;
  for (uint32_t i = 0; i < c.n;) {
    i += charBytes(c.bytes + i, c.n - i);
    if (i > kStdppBuild.candidateBytes) break;
    ends[count++] = i;
  }
  uint8_t out[kLexExpansionSize];
  const auto* key = reinterpret_cast<const uint8_t*>(c.bytes);
  static_assert(kStdppBuild.candidateBytes <= 32, "a candidate length is a bit of a word");
  uint32_t held = ~0u;
  if (count >= 2 && seg->wordFilter) {
    uint32_t wanted = 0;
    for (uint32_t k = 1; k < count; ++k) wanted |= 1u << (ends[k] - 1);
    held = seg->wordFilter->held(key, wanted);
  }
  for (uint32_t k = count; k-- > 1;) {
    uint16_t n = static_cast<uint16_t>(ends[k]);
    if (!((held >> (n - 1)) & 1u)) continue;
    if (seg->wordLex(key, out, &n)) {
      r->kind = WK_WORD;
      r->dict = WD_LEXICON;
      std::memcpy(r->output, out, n);
      r->output[n] = 0;
      r->outLen = n;
      setMatched(r, c, ends[k]);
      return consumedTo(c, ends[k], offset);
    }
  }

  // The first character alone.
  const uint32_t first = count ? ends[0] : charBytes(c.bytes, c.n);
  setMatched(r, c, first);
  uint16_t n = static_cast<uint16_t>(first);
  if (first == 2 && seg->charLex(reinterpret_cast<const uint8_t*>(c.bytes), out, &n) && n > 0 &&
      out[0] != 0xAC) {
    r->outLen = symbolOutput(out, n, r->output);
    const auto lead = static_cast<uint8_t>(c.bytes[0]);
    r->kind = lead >= kStdppBuild.symbolLeadFirst && lead <= kStdppBuild.symbolLeadLast ? WK_SYMBOL : WK_WORD;
    r->dict = r->kind == WK_WORD ? WD_LEXICON : 0;
  }
  return consumedTo(c, first, offset);
}
