// The spell pass: in spell mode each syllable of the words found by the segmenter is replaced
// by a word that holds its character, "de5" and the syllable ("xing2zou3de5xing2,").
#include <cstring>

#include "lm/lex.h"
#include "read.h"
#include "stdpp/markers.h"

namespace {

// Longest syllable the pass treats; a longer run of letters is left as it is.
constexpr uint32_t kSyllableRoom = 32;
// The annotation a word carries: 4 hexadecimal digits per syllable.
constexpr uint32_t kWordHexRoom = 2 * SEG_COLLECT;

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpellName(const MkNode* m) {
  return m->str && str_CompareNoCase(m->str, "spell") == 0;
}

struct Pass {
  ReaderContext* ctx;
  char** text;
  char** annot;
  MkList* pending;
  uint32_t len;
  char hex[kWordHexRoom];  // annotation of the current word, read before the word is rewritten
  uint32_t hexLen = 0;
  uint32_t syllable = 0;   // syllables of the current word treated so far
};

// Copies the annotation of the word whose first byte is at p (just after its 0x10).
void takeWord(Pass& ps, uint32_t p) {
  ps.hexLen = 0;
  ps.syllable = 0;
  const char* a = *ps.annot;
  while (p < ps.len && a[p] != IB_WORD_CLOSE && ps.hexLen < kWordHexRoom) ps.hex[ps.hexLen++] = a[p++];
}

// Replaces text[p, p + n) by rep (both tiers; "~" in the annotation); false when the block
// cannot grow.
bool replace(Pass& ps, uint32_t p, uint32_t n, const char* rep, uint32_t rn) {
  void* heap = ps.ctx->rsrc->heap;
  const uint32_t len = ps.len - n + rn;
  char* block = static_cast<char*>(heap_Alloc(heap, 2 * len + 2));
  if (!block) return false;
  const char* t = *ps.text;
  const char* a = *ps.annot;
  char* nt = block;
  char* na = block + len + 1;
  std::memcpy(nt, t, p);
  std::memcpy(nt + p, rep, rn);
  std::memcpy(nt + p + rn, t + p + n, ps.len - p - n);
  nt[len] = 0;
  std::memcpy(na, a, p);
  std::memset(na + p, '~', rn);
  std::memcpy(na + p + rn, a + p + n, ps.len - p - n);
  na[len] = 0;
  heap_Free(heap, *ps.text);
  *ps.text = nt;
  *ps.annot = na;
  const int32_t grow = static_cast<int32_t>(rn) - static_cast<int32_t>(n);
  for (MkNode* m = ps.pending->head; m; m = m->next)
    if (m->outPos >= p + n && m != ps.pending->head) m->outPos = static_cast<uint32_t>(m->outPos + grow);
  if (ps.pending->head) ps.pending->head->outLen = len;
  ps.len = len;
  return true;
}

// Treats the region [from, to) of the text; false when the block could not grow.
bool spellRegion(Pass& ps, uint32_t from, uint32_t& to) {
  // Where the region starts inside a word: its annotation and the syllables before the start.
  uint32_t open = from;
  while (open > 0 && (*ps.text)[open - 1] != IB_WORD_OPEN) --open;
  takeWord(ps, open);
  for (uint32_t k = open; k < from; ++k)
    if (isDigit((*ps.text)[k])) ++ps.syllable;

  uint32_t p = from;
  auto skipToWord = [&]() {
    while (p < to && (*ps.text)[p] != IB_WORD_OPEN) ++p;
    if (p < to) takeWord(ps, ++p);
  };
  while (p < to) {
    const char* t = *ps.text;
    if (!isLower(t[p])) {
      skipToWord();
      continue;
    }
    uint32_t e = p;
    while (e < to && isLower(t[e])) ++e;
    if (e >= to || !isDigit(t[e]) || e + 1 - p > kSyllableRoom) {
      // Not a syllable with a tone digit inside the region: left as it is.
      skipToWord();
      continue;
    }
    const uint32_t n = e + 1 - p;
    uint8_t key[4 + kSyllableRoom];
    const uint32_t at = 4 * ps.syllable;
    for (uint32_t k = 0; k < 4; ++k) key[k] = at + k < ps.hexLen ? static_cast<uint8_t>(ps.hex[at + k]) : '~';
    std::memcpy(key + 4, t + p, n);
    char rep[kLexExpansionSize + 2 * kSyllableRoom + 8];
    uint32_t rn = 0;
    uint16_t kn = static_cast<uint16_t>(4 + n);
    uint8_t out[kLexExpansionSize];
    if (ps.ctx->spellLex(key, out, &kn)) {
      std::memcpy(rep, out, kn);
      rn = kn;
    } else {
      std::memcpy(rep, t + p, n);
      std::memcpy(rep + n, "de5", 3);
      std::memcpy(rep + n + 3, t + p, n);
      rn = 2 * n + 3;
    }
    rep[rn++] = ',';
    if (!replace(ps, p, n, rep, rn)) return false;
    to = to + rn - n;
    ++ps.syllable;
    p += rn;
    const char next = p < ps.len ? (*ps.text)[p] : 0;
    if (next == IB_WORD_CLOSE || next == '~') skipToWord();
  }
  return true;
}

}  // namespace

int rd_SpellPass(ReaderContext* ctx, char** text, char** annot, uint16_t readPos, MkList* pending) {
  if (!*text) return 1;
  Pass ps{ctx, text, annot, pending, static_cast<uint32_t>(std::strlen(*text)), {}, 0, 0};
  bool spell = false;
  uint32_t type = TT_WORDS;
  bool inRegion = false;
  uint32_t from = 0;
  for (MkNode* m = pending->head; m; m = m->next) {
    if (m->type == MK_NAME) spell = isSpellName(m);
    else if (m->type == MK_TEXTTYPE) type = m->value;
    else continue;
    const bool on = spell && type == TT_WORDS;
    if (on && !inRegion) {
      from = m->outPos > readPos ? m->outPos : readPos;
      inRegion = true;
    } else if (!on && inRegion) {
      inRegion = false;
      uint32_t to = m->outPos < ps.len ? m->outPos : ps.len;
      if (from < to && !spellRegion(ps, from, to)) return 0;
    }
  }
  if (inRegion) {
    uint32_t to = ps.len;
    if (from < to && !spellRegion(ps, from, to)) return 0;
  }
  return 1;
}
