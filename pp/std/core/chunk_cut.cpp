// The cut of the next chunk: markers-only chunks at breaks, the candidate end by read mode, stop
// markers, the weighted budget walk, the TE pull and the bookkeeping of the chunk-start marker.
#include <algorithm>
#include <cstring>

#include "lm/module.h"
#include "stdpp/chunk.h"
#include "stdpp/output.h"

namespace {

// Decides how many bytes of the pending text the next chunk takes and splits the marker list at
// that point. The list head, called the cursor, is the start marker of the unread text, and
// offsets count from it. chk_Cut first handles breaks that stand before any text, then sets a
// candidate end from read mode and stop markers and adjusts it by the weighted walk, the TE rule
// and the channel and phone limits. Last, it moves the cursor past the chunk. Read mode, text type
// and name persist in the params, and reseed turns the latter two back into markers.
constexpr char kNormal[] = "normal";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int64_t offsetOf(const MkNode* n, const MkNode* cursor) {
  return int64_t(n->outPos) - int64_t(cursor->outPos);
}

bool isStopType(uint32_t t) {
  switch (t) {
    case MK_HANDOFF: case MK_ARTICLE: case MK_STYLE: case MK_DOMAIN: case MK_RESET:
    case MK_READMODE: case MK_SET_S: case MK_VOICE: case MK_WAIT: case MK_DOMAIN_END:
    case MK_BEEP: case MK_TONE:
      return true;
    default:
      return false;
  }
}

// Spelling is steered by the name "spell", so RM_SPELL runs as word mode; values outside the known
// range fall back to sentence mode.
int16_t readModeOf(uintptr_t value) {
  auto m = int16_t(value);
  if (m == RM_SPELL) return RM_WORD;
  if (m < RM_SENTENCE || m > RM_TERMINATOR) return RM_SENTENCE;
  return m;
}

void setName(StdppParams* p, const char* name) {
  if (!name) name = kNormal;
  std::strncpy(p->name, name, STDPP_NAME_SIZE - 1);
  p->name[STDPP_NAME_SIZE - 1] = 0;
  p->spell = str_CompareNoCase(p->name, "spell") == 0;
}

// Text type and name carried over by a node that the chunk passes.
void carry(StdppParams* p, const MkNode* n) {
  if (n->type == MK_TEXTTYPE && n->value != TT_SYMBOLS) p->textType = int32_t(n->value);
  else if (n->type == MK_NAME) setName(p, n->str);
}

int factorOf(uint32_t textType) {
  switch (textType) {
    case TT_LATIN: return 10;
    case TT_DIGITS: case TT_SYMBOLS: return 25;
    case TT_WORDS: return 1;
    default: return 2;
  }
}

bool westernRules(uint32_t textType, bool te) {
  return te || textType == TT_WESTERN || textType == TT_RAW || textType == TT_RAWLINE;
}

// Upper bound of the in-band bytes a node can add to its chunk.
uint32_t inbandBound(uint32_t type) {
  switch (type) {
    case MK_TE: case MK_TEXTTYPE: return 6;
    case MK_PAUSE: case MK_QUOTE: return 4;
    case MK_POS: return 5;
    case MK_NAME: return 2;
    default: return 0;
  }
}
// Closing bytes the in-band step may append after the text.
constexpr uint32_t kCloseBound = 3;

// The detached nodes after the cursor up to last (inclusive) as a chain.
MkNode* detach(MkList* list, MkNode* last) {
  MkNode* cursor = list->head;
  MkNode* first = cursor->next;
  if (!last || last == cursor) return nullptr;
  cursor->next = last->next;
  last->next = nullptr;
  if (list->tail == last) list->tail = cursor;
  return first;
}

// Puts the text type and name the next chunk starts with after the cursor.
int reseed(StdppParams* p, MkList* list) {
  MkNode* cursor = list->head;
  void* heap = p->heap;
  if (p->textType != 0) {
    bool has = false;
    for (MkNode* n = cursor->next; n && n->outPos == cursor->outPos; n = n->next)
      if (n->type == MK_TEXTTYPE) has = true;
    if (!has) {
      if (mk_InsertAfter(cursor, heap, MK_TEXTTYPE, cursor->srcPos, 0, cursor->outPos, 0,
                         uintptr_t(p->textType)) != 0)
        return -1;
      // mk_InsertAfter is not given the list, so a node added at the end needs the tail moved
      // here.
      if (list->tail == cursor) list->tail = cursor->next;
    }
  }
  if (str_CompareNoCase(p->name, kNormal) != 0) {
    if (mk_InsertAfter(cursor, heap, MK_NAME, cursor->srcPos, 0, cursor->outPos, 0,
                       uintptr_t(p->name)) != 0)
      return -1;
    if (list->tail == cursor) list->tail = cursor->next;
  }
  return 0;
}

// A markers-only chunk ending at node n (a chunk break, or the last marker before one).
int markersOnly(StdppParams* p, uint16_t* length, MkNode** chain, MkList* list, MkNode* n) {
  MkNode* cursor = list->head;
  p->textType = 0;
  p->spell = 0;
  for (MkNode* m = cursor; m != n; m = m->next) {
    carry(p, m);
    if (m->type == MK_READMODE) p->readMode = readModeOf(m->value);
  }
  if (n->type == MK_RESET) p->readMode = RM_SENTENCE;
  *length = 0;
  *chain = detach(list, n);
  uint32_t srcEnd = n->srcPos + n->srcLen, outEnd = n->outPos + n->outLen;
  // With the cursor at source 100, length 40, and n at 110, length 5, srcEnd is 115 and 25 source
  // bytes stay. The min keeps the unsigned length from wrapping below zero.
  cursor->srcLen -= srcEnd > cursor->srcPos ? std::min(srcEnd - cursor->srcPos, cursor->srcLen) : 0;
  cursor->srcPos = srcEnd;
  cursor->outLen -= std::min(n->outLen, cursor->outLen);
  cursor->outPos = outEnd;
  // A break serves as its own anchor in om_Convert; any other ending needs a chunk start in front,
  // or the conversion fails for want of an anchor.
  if (!mk_IsChunkBreak(n->type)) {
    MkNode* start = mk_NewNode(p->heap, MK_CHUNK, cursor->srcPos, 0, cursor->outPos, 0,
                               cursor->value);
    if (!start) {
      mk_FreeChain(*chain, p->heap);
      *chain = nullptr;
      return -1;
    }
    start->next = *chain;
    *chain = start;
  }
  return reseed(p, list);
}

// Input and result of the walk: cut stays -1 when the whole candidate fits, and blankFirstWord
// tells chk_Cut that the first word is over budget with no border to cut at.
struct Budget {
  const char* text;
  int64_t candidate;
  int64_t cut = -1;
  bool blankFirstWord = false;
};

// The weighted walk over the segments of [0, candidate); sets b->cut when it cuts.
void walk(Budget* b, const MkList* list, uint32_t firstType, bool firstTe) {
  const MkNode* cursor = list->head;
  const char* t = b->text;
  int64_t cand = b->candidate;
  // The first border after the first text-type node.
  const MkNode* border = cursor;
  // This stops on the same node as the first-type loop in chk_Cut, so firstType already covers it
  // and later borders are looked for behind it.
  for (const MkNode* n = cursor; n; n = n->next) {
    border = n;
    if (n->type == MK_TEXTTYPE || n->type == MK_TE || offsetOf(n, cursor) != 0) break;
  }
  auto nextBorder = [&](const MkNode* from) -> const MkNode* {
    for (const MkNode* n = from ? from->next : nullptr; n; n = n->next) {
      if (offsetOf(n, cursor) >= cand) return nullptr;
      if (n->type == MK_TEXTTYPE || n->type == MK_TE) return n;
    }
    return nullptr;
  };
  const MkNode* nb = nextBorder(border);
  uint32_t type = firstType, saved = 0;
  bool te = firstTe;
  // l is the weighted length of the segments passed, h the start of the current one and g the byte
  // being examined. g and s carry over into the next segment, so a search begun in one continues
  // in the next.
  int64_t l = 0, h = 0, g = 0;
  // Stage of the search: 0 below the soft budget, 1 looking for punctuation, 2 looking for a word
  // border up to the hard limit.
  int s = 0;
  while (h < cand) {
    int64_t e = nb ? std::max(h, std::min(offsetOf(nb, cursor), cand)) : cand;
    if (westernRules(type, te)) {
      bool next = false;
      while (!next) {
        if (s == 0) {
          if (l + (e - h) < CHK_SOFT) { l += e - h; next = true; break; }
          s = 1;
          g = std::max(h, h + CHK_SOFT - l - 1);
        }
        if (s == 1) {
          // Here each byte costs 1. A comma or colon counts only with a blank behind it, and the
          // loop stops at e - 1 because it reads t[g + 1]; the cut keeps both bytes.
          int64_t m = h + CHK_PUNCT - l - 1;
          while (g < m && g < e - 1 && !((t[g] == ',' || t[g] == ':') && isBlank(t[g + 1]))) ++g;
          if (g < m && g < e - 1) { b->cut = g + 2; return; }
          if (g >= e - 1) { l += e - h; next = true; break; }
          s = 2;
        }
        int64_t x = h + CHK_HARD - l - 1;
        while (g < x && g < e && !isBlank(t[g])) ++g;
        if (g < x && g < e) { b->cut = g + 1; return; }
        if (g >= e) { l += e - h; next = true; break; }
        // No blank was found ahead, so the search turns back over the bytes already passed, as far
        // as the segment's start.
        for (int64_t k = x; k > h; --k)
          if (isBlank(t[k])) { b->cut = k + 1; return; }
        for (int64_t k = x; k > h; --k) {
          if (t[k] == ']') { b->cut = k + 1; return; }
          if (t[k] == '[') { b->cut = k - 1; return; }
        }
        b->cut = h + CHK_HARD - l;
        return;
      }
    } else {
      int a = factorOf(type);
      int64_t len = e - h;
      // Two bytes of a longer segment are free: 12 bytes of digits cost 25 * (12 - 2) = 250, while
      // 2 bytes cost 50.
      int64_t cost = a * (len > 2 ? len - 2 : len);
      bool next = false;
      while (!next) {
        if (s == 0) {
          // The budget left, divided by the weight, is the number of bytes that still fit: 100
          // left at weight 25 gives 4.
          int64_t i = h + std::max<int64_t>(0, CHK_SOFT - l) / a;
          if (e < i) { l += cost; next = true; break; }
          s = 1;
          g = i;
        }
        if (s == 1) {
          int64_t m = h + std::max<int64_t>(0, CHK_PUNCT - l) / a;
          while (g < m && g < e && t[g] != ';' && t[g] != ':' && t[g] != ',') ++g;
          // After punctuation the cut moves on to the next word opener or the segment's end, so
          // that it does not split a word.
          if (g < m && g < e) {
            while (g < e && t[g] != IB_WORD_OPEN) ++g;
            b->cut = g;
            return;
          }
          if (m >= e) { l += cost; next = true; break; }
          s = 2;
        }
        int64_t x = h + std::max<int64_t>(0, CHK_HARD - l) / a;
        while (g < e && g < x && t[g] != IB_WORD_OPEN) ++g;
        if (g < e && g < x) { b->cut = g; return; }
        if (x >= e) { l += cost; next = true; break; }
        int64_t k = g - 1;
        while (k > h && t[k] != IB_WORD_OPEN) --k;
        // Without an opener behind g the cut falls on the segment's start; at 0 that would be an
        // empty chunk, so the caller is told to blank the word.
        b->cut = k > h ? k : h;
        if (b->cut == 0) b->blankFirstWord = true;
        return;
      }
    }
    h = e;
    if (h >= cand) break;
    if (nb) {
      if (nb->type == MK_TEXTTYPE) {
        type = uint32_t(nb->value);
      } else if (nb->value == 1) {
        saved = type;
        type = TT_WESTERN;
        te = true;
      } else {
        type = saved;
        te = false;
      }
      nb = nextBorder(nb);
    }
  }
}

// Phone positions the phonetic module writes per byte of a text type, in tenths: spelled letters
// (Western text, Latin, addresses) and numbers read out grow most, word readings least.
int phoneWeight(uint32_t textType, bool te, char byte) {
  if (westernRules(textType, te)) {
    // Spelled byte by byte: "w" has the longest letter name.
    if (byte == 'w' || byte == 'W') return 170;
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) return 90;
    if (byte >= '0' && byte <= '9') return 100;
    return 30;
  }
  switch (textType) {
    case TT_WORDS: return 15;
    case TT_LATIN: return 80;
    case TT_DIGITS: case TT_SYMBOLS: return 100;
    default: return 90;
  }
}
// What a chunk's phone string may take of the phonetic module's 1500 positions; the rest is room
// for the sentence tag and the escape codes it inserts for markers.
constexpr int64_t kPhoneBudget = 1400;

// Largest cut whose estimated phone string fits the phonetic module.
int64_t phoneLimit(const MkList* list, const char* text, int64_t textLen, uint32_t firstType,
                   bool firstTe) {
  const MkNode* cursor = list->head;
  uint32_t type = firstType, saved = 0;
  bool te = firstTe;
  const MkNode* n = cursor;
  int64_t tenths = 0;
  for (int64_t c = 0; c < textLen; ++c) {
    for (; n && offsetOf(n, cursor) <= c; n = n->next) {
      if (offsetOf(n, cursor) == 0 && n == cursor) continue;
      if (n->type == MK_TEXTTYPE) {
        type = uint32_t(n->value);
      } else if (n->type == MK_TE && n->value == 1) {
        saved = type;
        te = true;
      } else if (n->type == MK_TE) {
        type = saved;
        te = false;
      }
    }
    tenths += phoneWeight(type, te, text[c]);
    // For spelled letters at 90 tenths, 155 make 13950 and one more makes 14040, over the 14000
    // allowed, so 155 is returned.
    if (tenths > kPhoneBudget * 10) return c;
  }
  return textLen;
}

// Largest cut whose text and in-band sequences fit a channel.
int64_t byteLimit(const MkList* list, int64_t textLen) {
  const MkNode* cursor = list->head;
  int64_t extra = kCloseBound;
  const MkNode* n = cursor;
  for (int64_t c = 0; c <= textLen; ++c) {
    // Nodes before c belong to a chunk of c bytes. Two TE nodes and a pause make extra 3 + 6 + 6 +
    // 4 = 19, so the text may take STDPP_MAX_TEXT - 19 bytes.
    while (n && offsetOf(n, cursor) < c) {
      extra += inbandBound(n->type);
      n = n->next;
    }
    if (c + extra > STDPP_MAX_TEXT) return c - 1;
  }
  return textLen;
}

}  // namespace

MkNode* chk_FindLeadingBreak(const MkList* list) {
  const MkNode* cursor = list->head;
  if (!cursor) return nullptr;
  MkNode* last = nullptr;
  for (MkNode* n = cursor->next; n && n->outPos == cursor->outPos; n = n->next) {
    // Markers in front of a break get a chunk of their own first: for cursor, pause, name, break
    // the pause is returned, and the break waits for a later call.
    if (mk_IsChunkBreak(n->type)) return last ? last : n;
    switch (n->type) {
      case MK_HOST: case MK_WORD: case MK_CHUNK: case MK_TEXTTYPE: case MK_PRON: case MK_NAME:
        break;
      default:
        last = n;
    }
  }
  return nullptr;
}

MkNode* chk_FindStop(const MkList* list, uint32_t limit) {
  const MkNode* cursor = list->head;
  if (!cursor) return nullptr;
  MkNode* before = list->head;
  for (MkNode* n = cursor->next; n; n = n->next) {
    int64_t off = offsetOf(n, cursor);
    if (off >= limit) break;
    // The group at the chunk's own start is where the previous chunk stopped.
    if (off > 0) {
      bool stop = false;
      // The stop may stand behind other markers on the same position, so the whole group is
      // tested, and the node before the group is returned to keep it together.
      for (MkNode* m = n; m && m->outPos == n->outPos; m = m->next) stop |= isStopType(m->type);
      if (stop) return before;
      while (n->next && n->next->outPos == n->outPos) n = n->next;
    }
    before = n;
  }
  return nullptr;
}

MkNode* chk_FindReadMode(const MkList* list, uint32_t limit) {
  MkNode* found = nullptr;
  for (MkNode* n = list->head; n && offsetOf(n, list->head) < limit; n = n->next)
    if (n->type == MK_READMODE || n->type == MK_RESET) found = n;
  return found;
}

int chk_SpellAt(const MkList* list, uint32_t limit) {
  const MkNode* found = nullptr;
  for (const MkNode* n = list->head; n && offsetOf(n, list->head) < limit; n = n->next)
    if (n->type == MK_NAME) found = n;
  return found && found->str && str_CompareNoCase(found->str, "spell") == 0;
}

int chk_Cut(StdppParams* p, uint16_t* length, MkNode** chain, char* text, MkList* list) {
  *length = 0;
  *chain = nullptr;
  MkNode* cursor = list->head;
  if (!cursor) return -1;
  if (MkNode* n = chk_FindLeadingBreak(list)) return markersOnly(p, length, chain, list, n);

  const int64_t textLen = int64_t(std::strlen(text));
  if (textLen == 0) {
    // Nothing left to cut: whatever markers remain go with the cursor.
    *chain = cursor;
    list->head = list->tail = nullptr;
    return 0;
  }
  int64_t lead = 0;
  while (lead < textLen && isBlank(text[lead])) ++lead;
  // Markers on the leading blanks and on the first real byte take effect at once: with two blanks
  // before the text, lead is 2 and offsets 0 to 2 are searched.
  if (MkNode* m = chk_FindReadMode(list, uint32_t(lead + 1)))
    p->readMode = m->type == MK_RESET ? int16_t(RM_SENTENCE) : readModeOf(m->value);
  int spell = chk_SpellAt(list, uint32_t(lead + 1));

  int64_t cand = lead;
  if (p->readMode == RM_SENTENCE || p->readMode == RM_TERMINATOR) {
    cand = textLen;
  } else if (p->readMode == RM_WORD) {
    cand = textLen;
    if (spell) {
      int seen = 0;
      for (MkNode* n = cursor; n; n = n->next)
        if (n->type == MK_WORD && ++seen == 2) {
          cand = std::min(textLen, offsetOf(n, cursor));
          break;
        }
    } else if (const char* close = static_cast<const char*>(std::memchr(text, IB_WORD_CLOSE, textLen))) {
      cand = close - text + 1;
    }
  }
  if (MkNode* before = chk_FindStop(list, uint32_t(cand))) {
    // The group after `before` holds the stop.
    MkNode* group = before->next;
    if (group) cand = std::min(cand, offsetOf(group, cursor));
  }

  uint32_t firstType = 0;
  bool firstTe = false;
  for (MkNode* n = cursor; n; n = n->next) {
    if (n->type == MK_TEXTTYPE) { firstType = uint32_t(n->value); break; }
    if (n->type == MK_TE) {
      if (n->value == 1) { firstType = TT_WESTERN; firstTe = true; }
      break;
    }
    if (offsetOf(n, cursor) != 0) break;
  }
  Budget b{text, cand};
  walk(&b, list, firstType, firstTe);
  int64_t cut = b.cut >= 0 ? b.cut : cand;
  // The word is overwritten in place with its length unchanged, so marker offsets and the read
  // position still hold.
  if (b.blankFirstWord) {
    int64_t k = 0;
    while (k < textLen && text[k] != IB_WORD_CLOSE) text[k++] = ' ';
    if (k < textLen) text[k++] = ' ';
    cut = k;
  }
  // TE pull: a TE block that opens inside the chunk starts the next one.
  const MkNode* lastTe = nullptr;
  for (MkNode* n = cursor; n && offsetOf(n, cursor) < cut; n = n->next)
    if (n->type == MK_TE) lastTe = n;
  // A value of 1 on the last TE node means the block is still open at the cut; a block closed
  // before it stays. Offset 0 is left alone, as cutting there would give an empty chunk.
  if (lastTe && lastTe->value == 1 && offsetOf(lastTe, cursor) > 0) cut = offsetOf(lastTe, cursor);

  // The chunk and its in-band sequences must fit a channel, and its phones the phonetic module.
  int64_t limit = std::min(byteLimit(list, textLen), phoneLimit(list, text, textLen, firstType, firstTe));
  if (cut > limit) {
    int64_t k = limit;
    while (k > 0 && text[k] != IB_WORD_OPEN && !isBlank(text[k - 1])) --k;
    cut = k > 0 ? k : limit;
  }
  // A cut of zero would not advance through the text, so the limit is used instead, at one byte or
  // more.
  if (cut <= 0) cut = std::min<int64_t>(textLen, std::max<int64_t>(1, limit));
  if (cut > textLen) cut = textLen;

  // The carried values are rebuilt from the markers the chunk passes, among them those reseed
  // placed after the previous cut.
  p->textType = 0;
  p->spell = 0;
  MkNode* prev = cursor;
  for (MkNode* n = cursor; n && offsetOf(n, cursor) < cut; n = n->next) {
    carry(p, n);
    prev = n;
  }
  MkNode* r = prev->next;
  *length = uint16_t(cut);
  if (!r && cut >= textLen) {
    *chain = cursor;
    list->head = list->tail = nullptr;
    return 0;
  }
  MkNode* k = mk_NewNode(p->heap, MK_CHUNK, cursor->srcPos, 0, cursor->outPos, uint32_t(cut),
                         cursor->value);
  if (!k) return -1;
  int64_t srcLen;
  int64_t pOff = offsetOf(prev, cursor);
  if (r && offsetOf(r, cursor) == cut) {
    // A marker right at the cut gives the source position directly: with the cursor at 50 and r at
    // 62 the chunk covers 12 source bytes.
    srcLen = int64_t(r->srcPos) - cursor->srcPos;
  } else if (spell) {
    int64_t blanks = 0;
    for (int64_t i = std::max<int64_t>(0, pOff); i < cut; ++i) blanks += isBlank(text[i]);
    if (r && blanks < 1) blanks = 1;
    srcLen = int64_t(prev->srcPos) - cursor->srcPos + blanks + (prev->outLen == 0 ? prev->srcLen : 0);
  } else {
    // With no marker at the cut, each byte after prev counts as one source byte: cursor at 50,
    // prev at 60 with offset 10, and cut 16 give 60 + 6 - 50 = 16.
    srcLen = int64_t(prev->srcPos) + (cut - pOff) - cursor->srcPos;
    if (prev->type > (r ? 8u : 4u)) srcLen += prev->srcLen;
  }
  // The clamp keeps the unsigned srcLen subtraction below from wrapping.
  srcLen = std::max<int64_t>(0, std::min<int64_t>(srcLen, cursor->srcLen));
  k->srcLen = uint32_t(srcLen);
  k->next = detach(list, prev);
  *chain = k;
  cursor->srcPos += uint32_t(srcLen);
  cursor->srcLen -= uint32_t(srcLen);
  // chk_Produce advances readPos by the same length, so offset 0 is again the first unread byte.
  cursor->outPos += uint32_t(cut);
  cursor->outLen -= std::min<uint32_t>(cursor->outLen, uint32_t(cut));
  // reseed copies the cursor's positions into its new nodes, so it must run after they have moved.
  if (reseed(p, list) != 0) return -1;
  return 0;
}
