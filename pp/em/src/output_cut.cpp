// Stage E's rewriting of one chunk: the word limit, inline marker sequences, text classes
// across chunk borders and the spell prefix.
#include <cstring>

#include "output_stage.h"

namespace em {

namespace {

// The marker ids for which sequence writes bytes into the text.
bool isSequenceId(int id) { return id == 5 || id == 11 || id == 12 || id == 19 || id == 22; }
bool isLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

}  // namespace

// Puts bytes into the text at i, with '~' as their annotation, or changes nothing and returns
// false when they do not fit. Markers behind after move up by len, while after itself stays in
// front of the new bytes. The calls with a null after insert at 0: with an anchor at 100 and a
// marker at 104, three bytes leave the anchor and move the marker to 107.
bool OutputStage::insert(Chunk& c, uint32_t i, const uint8_t* bytes, uint32_t len, MarkerList* L,
                         Node* after) {
  if (i > c.t || c.t + len > c.k || c.t + len > c.room) return false;
  std::memmove(c.text + i + len, c.text + i, c.t - i);
  std::memmove(c.annot + i + len, c.annot + i, c.t - i);
  std::memcpy(c.text + i, bytes, len);
  std::memset(c.annot + i, '~', len);
  c.t += len;
  Node* n = after ? after->next : L->head();
  // The anchor keeps the chunk's start.
  if (!after && n && n->type == 1 && n == L->head()) n = n->next;
  for (; n; n = n->next) n->outPos += len;
  // The pending markers follow this chunk, so they move with its end, and adjust_ keeps the net
  // change in length.
  pendingList_.shiftFrom(0, len);
  adjust_ += int32_t(len);
  return true;
}

// Counterpart of insert; a range reaching past the text is ignored.
void OutputStage::removeAt(Chunk& c, uint32_t i, uint32_t len, MarkerList* L) {
  if (i + len > c.t) return;
  std::memmove(c.text + i, c.text + i + len, c.t - i - len);
  std::memmove(c.annot + i, c.annot + i + len, c.t - i - len);
  c.t -= len;
  L->mapUpdate(c.q + i, len, 0);
  // The position update may touch the anchor, which has to stay at the chunk's start.
  if (L->head() && L->head()->type == 1) L->head()->outPos = c.q;
  pendingList_.shiftFrom(0, -int64_t(len));
  adjust_ -= int32_t(len);
}

// Writes the bytes that stand for a marker and returns their number, 0 for other ids. The longest
// form, id 5, takes 8 bytes without a terminator, so out needs room for 8.
uint32_t OutputStage::sequence(const Chunk& c, const Node* n, uint8_t* out) const {
  const int id = markerId(n);
  const uint32_t v = markerReadValue(n);
  const uint32_t i = n->outPos > c.q ? n->outPos - c.q : 0;
  uint32_t len = 0;
  switch (id) {
    case 5: {
      const char* s = v ? "\x11[addr] " : "\x11[\\addr]";
      len = 8;
      std::memcpy(out, s, len);
      break;
    }
    case 11:
      out[0] = ' ';
      out[1] = 0x11;
      out[2] = 0x40;
      out[3] = uint8_t(v);
      out[4] = ' ';
      len = 5;
      break;
    case 12:
      std::memcpy(out, " \x11P ", 4);
      len = 4;
      break;
    case 19:
      out[0] = 0x11;
      out[1] = '"';
      len = 2;
      break;
    case 22: {
      // Blanks are added only where the text has none. A '+' marker right after a letter gives
      // four bytes: blank, 0x11, '/' and '+'.
      if (i > 0 && i <= c.t && c.text[i - 1] != ' ') out[len++] = ' ';
      out[len++] = 0x11;
      out[len++] = '/';
      if (v == '+' || v == '~') out[len++] = uint8_t(v);
      else if ((v == 0 || v == 0xFF) && classMode_ != 1 && i < c.t && c.text[i] != ' ')
        out[len++] = ' ';
      break;
    }
    default: break;
  }
  return len;
}

// Builds the sequence in a scratch buffer, so the length cannot differ from what sequence writes.
uint32_t OutputStage::sequenceLength(const Chunk& c, const Node* n) const {
  uint8_t buf[8];
  return sequence(c, n, buf);
}

// Counts the markers that fall into the same word and splits the chunk at the first word with more
// than kMaxMarkersPerWord. One split is enough for a call, since the rest then waits for the next
// chunk.
void OutputStage::wordLimit(Chunk& c, MarkerList* L) {
  Node* anchor = L->head();
  if (!anchor || c.t == 0) return;
  uint32_t wordStart = 0xFFFFFFFFu, inWord = 0;
  for (Node* n = anchor->next; n; n = n->next) {
    uint32_t i = n->outPos > c.q ? n->outPos - c.q : 0;
    // A marker at or behind the end counts towards the last character's word.
    if (i >= c.t) i = c.t - 1;
    uint32_t ws = i;
    while (ws > 0 && c.text[ws - 1] != ' ') --ws;
    if (c.text[i] == ' ') {
      inWord = 0;
      wordStart = 0xFFFFFFFFu;
      continue;
    }
    if (ws != wordStart) {
      wordStart = ws;
      inWord = 0;
    }
    if (++inWord <= kMaxMarkersPerWord) continue;
    // Too many markers in one word: the word starts the next chunk.
    MarkerList rest;
    rest.copySettings(pendingList_);
    if (ws > 0) {
      // The word's markers move to its start; markers of later words keep their places.
      uint32_t we = i;
      while (we < c.t && c.text[we] != ' ') ++we;
      uint32_t firstIn = 0xFFFFFFFFu;
      for (Node* m = anchor->next; m; m = m->next) {
        if (m->outPos >= c.q + ws && m->outPos < c.q + we) {
          if (m->srcPos < firstIn) firstIn = m->srcPos;
          m->outPos = c.q + ws;
        }
      }
      // Taken before the text from the word on is put aside, because the id 2 marker belongs at
      // the old end.
      uint32_t oldEnd = c.q + c.t;
      keepPending(c, ws, true);
      L->splitBelow(c.q + ws, &rest);
      // rest now holds the kept front; L the word's markers.
      MarkerList word;
      word.takeOver(L);
      L->takeOver(&rest);
      pendingList_.prependList(&word);
      pendingList_.addById(2, false, oldEnd, 0, uintptr_t(0));
      // The anchor's input now ends where the moved word's begins: an anchor at 40 and a first
      // marker at 55 leave a length of 15.
      if (firstIn != 0xFFFFFFFFu && firstIn >= anchor->srcPos)
        anchor->srcLen = firstIn - anchor->srcPos;
    } else {
      // The word fills the chunk from its start: keep the first markers with one blank.
      Node* last = anchor;
      for (uint32_t j = 0; j < kMaxMarkersPerWord && last->next; ++j) last = last->next;
      MarkerList tail;
      tail.copySettings(pendingList_);
      // The one extra node is the anchor, which heads the list and does not count as a marker of
      // the word.
      uint32_t keep = 1 + kMaxMarkersPerWord;
      L->splitFront(keep, &rest);
      tail.takeOver(L);
      L->takeOver(&rest);
      keepPending(c, 0, true);
      pendingList_.prependList(&tail);
      // All text has gone to the next chunk, so the kept markers collapse onto its start, where
      // the blank gives them a character.
      MarkerList::setAll(anchor->next, c.q, 0);
      if (c.room >= 1) {
        c.text[0] = ' ';
        c.annot[0] = '~';
        c.t = 1;
        adjust_ += 1;
        pendingList_.shiftFrom(0, 1);
      }
    }
    return;
  }
}

// With a low anchor byte of 0 or 1, markers become bytes in the text. Otherwise those at the
// chunk's start are passed on to the next chunk.
void OutputStage::inlineSequences(Chunk& c, MarkerList* L) {
  Node* anchor = L->head();
  if (!anchor || anchor->type != 1) return;
  const uint32_t sub = uint32_t(anchor->value) & 0xFF;
  MarkerList back;
  back.copySettings(pendingList_);
  if (sub == 0 || sub == 1) {
    for (Node* n = anchor->next; n; n = n->next) {
      const int id = markerId(n);
      if (!isSequenceId(id)) continue;
      const uint32_t v = markerReadValue(n);
      // An id 5 marker at the chunk's start while addrOpen_ is set clears the flag and writes
      // nothing.
      if (id == 5 && n->outPos == c.q && addrOpen_) {
        addrOpen_ = 0;
        continue;
      }
      uint8_t seq[8];
      uint32_t len = sequence(c, n, seq);
      uint32_t i = n->outPos > c.q ? n->outPos - c.q : 0;
      if (i > c.t) i = c.t;
      // Passing n as after keeps sequences in list order: of two markers at 105, a first sequence
      // of 5 bytes moves the second marker to 110.
      if (!insert(c, i, seq, len, L, n)) {
        // No room: this marker and the text from here start the next chunk.
        keepPending(c, i, true);
        // keep counts the nodes before n; n and its followers go to the front of the pending list.
        uint32_t keep = 0;
        for (Node* y = L->head(); y != n; y = y->next) ++keep;
        MarkerList front, moved;
        front.copySettings(pendingList_);
        moved.copySettings(pendingList_);
        L->splitFront(keep, &front);
        moved.takeOver(L);
        L->takeOver(&front);
        pendingList_.prependList(&moved);
        break;
      }
      // These states change only after a successful insert, because sequence reads classMode_ and
      // a postponed marker must find it unchanged.
      if (id == 5) addrOpen_ = v ? 1 : 0;
      if (id == 22) {
        if (classMode_ == 1) classMode_ = v == '+' ? 3 : v == '~' ? 4 : 2;
        else classMode_ = 1;
      }
    }
  } else {
    for (Node* n = anchor->next; n;) {
      // Read before n is unlinked and joins another list.
      Node* next = n->next;
      if (n->outPos == c.q && isSequenceId(markerId(n))) {
        L->unlink(n);
        back.appendNode(n);
      }
      n = next;
    }
    pendingList_.prependList(&back);
  }
  // Their work is done or passed on, so these ids leave the list; id 12 is not among them.
  for (int id : {22, 5, 19, 11}) L->removeId(id);
}

// Finds out whether a class opened by 0x1E is still open at the chunk's end, saves its letters for
// reopenClass and closes it with 0x1F.
void OutputStage::classBorder(Chunk& c, MarkerList* L, bool) {
  Node* anchor = L->head();
  if (!anchor || anchor->type != 1) return;
  const uint32_t sub = uint32_t(anchor->value) & 0xFF;
  if (sub > 1) return;
  if (c.t == 1 && c.text[0] == ' ') return;
  if (c.t == 0) {
    // Markers without text keep a character to stand on.
    const uint32_t v = uint32_t(anchor->value);
    // The chunk stays empty only if no marker follows the anchor and its value has no bits outside
    // 0xFF00: 0x0300 adds nothing, 1 adds a blank.
    bool bare = !anchor->next && (v & 0xFFFF00FFu) == 0;
    if (anchor->next || !bare) {
      if (c.room >= 1 && c.k >= 1) {
        c.text[0] = ' ';
        c.annot[0] = '~';
        c.t = 1;
        adjust_ += 1;
        pendingList_.shiftFrom(0, 1);
      }
    }
    return;
  }
  // Searching backwards, the last border found decides. If there is none, classOpen_ keeps its
  // value from earlier chunks.
  for (uint32_t i = c.t; i > 0; --i) {
    uint8_t b = c.text[i - 1];
    if (b == 0x1F) {
      classOpen_ = 0;
      break;
    }
    // A 0x1E as the very last byte is passed over, as no class letters follow it.
    if (b == 0x1E && i != c.t) {
      classOpen_ = 1;
      uint32_t j = i, s = 0;
      if (c.text[j] == '/') {
        savedClass_[s++] = '/';
        ++j;
        if (j < c.t && (c.text[j] == ' ' || c.text[j] == '+' || c.text[j] == '~'))
          savedClass_[s++] = char(c.text[j]);
      } else {
        while (j < c.t && s < 3 && isLetter(c.text[j])) savedClass_[s++] = char(c.text[j++]);
      }
      savedClass_[s] = 0;
      break;
    }
  }
  if (classOpen_) {
    const uint8_t close = 0x1F;
    // Inserted behind the tail, so no marker of this chunk moves.
    insert(c, c.t, &close, 1, L, L->tail());
  }
}

void OutputStage::reopenClass(Chunk& c, MarkerList* L, bool openAtStart) {
  if (!openAtStart || c.t == 0 || (c.t == 1 && c.text[0] == ' ')) return;
  if (c.text[0] == 0x1F) {
    // The class closed here was already closed at the last chunk's end; an address or URL
    // class closes with its letters, which would otherwise be read out.
    const bool tagged = c.t >= 3 && (std::memcmp(c.text + 1, "ad", 2) == 0 ||
                                     std::memcmp(c.text + 1, "ur", 2) == 0);
    // For 0x1F followed by "ad" all three bytes go, otherwise only the 0x1F.
    removeAt(c, 0, tagged ? 3 : 1, L);
    return;
  }
  uint8_t open[4] = {0x1E};
  uint32_t len = 1 + uint32_t(std::strlen(savedClass_));
  std::memcpy(open + 1, savedClass_, len - 1);
  // The opening takes at most 4 bytes, so asking for 5 leaves at least one free below the limit.
  if (c.t + 5 <= c.k) insert(c, 0, open, len, L, nullptr);
}

// Puts the spell prefix in front of a chunk that starts in spelling, unless the text after leading
// blanks already begins with 0x0F and 'S'.
void OutputStage::spellPrefix(Chunk& c, MarkerList* L, bool spellAtStart) {
  if (!spellAtStart || c.t == 0) return;
  uint32_t i = 0;
  while (i < c.t && c.text[i] == ' ') ++i;
  if (i + 1 < c.t && c.text[i] == 0x0F && c.text[i + 1] == 'S') return;
  const uint8_t prefix[3] = {0x0F, 'S', ' '};
  if (c.t + 3 <= c.k) insert(c, 0, prefix, 3, L, nullptr);
}

}  // namespace em
