/*
 * Edits text in place before and after normalising, keeping annotation and markers in step with
 * the bytes. Changes of length go through splice, which checks the room and moves all three
 * together. The sender field is handled in two halves: prepareSender puts the address before the
 * name and leaves id-33 markers, and resolveSender acts on such markers in collected chunks to cut
 * out the address or the name. Its SenderState must be carried from chunk to chunk, because a name
 * can run over a chunk's end.
 */
#include "prepare.h"

#include <cstring>
#include <vector>

#include "build.h"

namespace em {

namespace {

// ESC "/" "#" phone string "#" ESC "/" ESC "e": phones in the Windows-1252 letters that the
// normaliser's Western map turns into the phone bytes (\xE8 0x8A, \xEA 0x88, \xEE 0x8C, \xEF 0x8B,
// \xFB 0x96). One tone digit a syllable; "*" a boundary inside the word.
#if EMPP_BIG5
const char kSender[] = "\x1B/#ji4-*j\xEF" "En4-*Z\xEA" "3#\x1B/\x1B" "e";
// The literals are split because a hex escape takes in every hex digit behind it: \xEE before 3,
// or \x1B before e, would be read as one longer escape.
const char kSubject[] = "\x1B/#Zu2-Z\xEE" "3#\x1B/\x1B" "e";
#else
const char kSender[] = "\x1B/#fA1-*j\xEF" "En4-*r\xE8" "n2#\x1B/\x1B" "e";
const char kSubject[] = "\x1B/#Zu3-ti2#\x1B/\x1B" "e";
#endif
const char kDate[] = "\x1B/#r\xEE" "4-qi1#\x1B/\x1B" "e";
const char kEmptySubject[] = "\x1B/#meI2-\xEFO\xFB" "2-*Zu3-ti2#\x1B/\x1B" "e";

bool isEsc(const uint8_t* t, uint32_t n, uint32_t i) { return i + 1 < n && t[i] == 0x1B && t[i + 1] == 'e'; }

// Nothing but blanks, 0x12, 0x13, 0x1C and ESC "e" pairs.
bool blankText(const uint8_t* t, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; ++i) {
    uint8_t c = t[i];
    if (c == ' ' || c == 0x12 || c == 0x13 || c == 0x1C) continue;
    // The pair must lie wholly inside the range, so an ESC as its last byte counts as text. An
    // empty range is blank.
    if (isEsc(t, to, i)) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

int64_t findTag(const uint8_t* t, uint32_t n, uint8_t lead, const char* letters, uint32_t from = 0) {
  for (uint32_t i = from; i + 2 < n; ++i)
    if (t[i] == lead && t[i + 1] == uint8_t(letters[0]) && t[i + 2] == uint8_t(letters[1])) return i;
  return -1;
}

// Replaces len bytes at i by m bytes of what (annotation "~"), moving the markers.
bool splice(TextSpan& p, uint32_t i, uint32_t len, const uint8_t* what, uint32_t m) {
  // Nothing changes unless the result fits. Putting 3 bytes in place of 1 at index 10 of a 40-byte
  // text moves 29 bytes from 11 to 13 and gives length 42.
  if (i + len > p.length || p.length - len + m > p.capacity) return false;
  std::memmove(p.text + i + m, p.text + i + len, p.length - i - len);
  if (m) std::memcpy(p.text + i, what, m);
  if (p.annot) {
    std::memmove(p.annot + i + m, p.annot + i + len, p.length - i - len);
    std::memset(p.annot + i, '~', m);
  }
  p.length = p.length - len + m;
  if (p.markers) p.markers->mapUpdate(p.base + i, len, m);
  return true;
}

void breaksAt(TextSpan& p, int id) {
  MarkerList& L = *p.markers;
  static const uint8_t kBreak[3] = {0x1B, 'e', ' '};
  // The nodes are gathered before the first insertion, since splice updates the marker list.
  // Positions are read one by one later, so they include the shifts of earlier breaks.
  std::vector<Node*> nodes;
  for (Node* n = L.head(); n; n = n->next)
    if (markerId(n) == id) nodes.push_back(n);
  for (Node* n : nodes) {
    uint32_t q = n->outPos < p.base ? 0 : n->outPos - p.base;
    if (q > p.length) q = p.length;
    // Three free bytes are asked for even when a blank is replaced and the text grows by only two.
    if (p.length + 3 > p.capacity) return;
    if (id == 3 && q < p.length && p.text[q] == ' ') splice(p, q, 1, kBreak, 3);
    else splice(p, q, 0, kBreak, 3);
  }
}

}  // namespace

const char* announcement(int type, uint32_t* length) {
  const char* a = "";
  switch (type) {
    case kBlockSender:
    case kBlockSender2: a = kSender; break;
    case kBlockDate: a = kDate; break;
    case kBlockSubject: a = kSubject; break;
    case kBlockEmptySubject: a = kEmptySubject; break;
    default: break;
  }
  *length = uint32_t(std::strlen(a));
  return a;
}

void markBreaks(TextSpan& p) {
  breaksAt(p, 3);
  breaksAt(p, 4);
  p.markers->removeId(22);
}

void prepareSender(TextSpan& p) {
  // A leading 0x1C keeps its place at index 0, where announce looks for it afterwards.
  uint32_t start = p.length && p.text[0] == 0x1C ? 1 : 0;
  int64_t open = findTag(p.text, p.length, 0x1E, "ad", start);
  int64_t close = open >= 0 ? findTag(p.text, p.length, 0x1F, "ad", uint32_t(open)) : -1;
  bool named = false;
  uint32_t spanStart = 0, spanEnd = 0, nameFirst = 0, nameLast = 0;
  if (open >= 0 && close >= 0) {
    spanStart = uint32_t(open);
    spanEnd = uint32_t(close) + 3;   // behind the closing tag
    if (!blankText(p.text, start, spanStart)) {
      // The name in front goes behind the address when there is room to move it.
      const uint32_t nameLen = spanStart - start;
      p.markers->mapUpdate(p.base, p.length, p.length);
      // The free room behind the text holds the name while the address slides forward. With start
      // 0, a 6-byte name and a 20-byte span, the address takes 0 to 19 and the name starts at 20;
      // the length stays the same. Without that room the order is kept and no markers are added.
      if (p.length + nameLen <= p.capacity) {
        // Text becomes address, name, rest; the name and what follows it are the name.
        const uint32_t spanLen = spanEnd - spanStart;
        auto move = [&](uint8_t* t) {
          std::memcpy(t + p.length, t + start, nameLen);
          std::memmove(t + start, t + spanStart, spanLen);
          std::memcpy(t + start + spanLen, t + p.length, nameLen);
        };
        move(p.text);
        if (p.annot) move(p.annot);
        spanStart = start;
        spanEnd = start + spanLen;
        nameFirst = spanEnd;
        nameLast = p.length - 1;
        named = true;
      }
    } else if (!blankText(p.text, spanEnd, p.length)) {
      nameFirst = spanEnd;
      nameLast = p.length - 1;
      named = true;
    }
  }
  // Three blanks for three tag bytes keep the length, so the offsets found above stay right.
  for (int64_t at; (at = findTag(p.text, p.length, 0x1E, "ad")) >= 0;) std::memset(p.text + at, ' ', 3);
  for (int64_t at; (at = findTag(p.text, p.length, 0x1F, "ad")) >= 0;) std::memset(p.text + at, ' ', 3);
  if (!named) return;
  // Values 2 and 3 stand at the address's start and at its former closing tag, 4 and 5 on the
  // first and last byte of the name.
  p.markers->addById(33, false, p.base + spanStart, 0, uintptr_t(2));
  p.markers->addById(33, false, p.base + spanEnd - 3, 0, uintptr_t(3));
  p.markers->addById(33, false, p.base + nameFirst, 0, uintptr_t(4));
  p.markers->addById(33, false, p.base + nameLast, 0, uintptr_t(5));
}

int announce(TextSpan& p, int type) {
  // The sender's markers are added before the announcement goes in, so that splice moves them with
  // the text.
  if (type == kBlockSender || type == kBlockSender2) prepareSender(p);
  // This test must precede the loop below: blankText passes over 0x12 and 0x13, but not over the
  // line feeds they become.
  if (type == kBlockSubject && blankText(p.text, 0, p.length)) type = kBlockEmptySubject;
  for (uint32_t i = 0; i < p.length; ++i)
    if (p.text[i] == 0x12 || p.text[i] == 0x13) p.text[i] = '\n';
  uint32_t len = 0;
  const char* a = announcement(type, &len);
  // Without room the piece stays unannounced, and the type is answered all the same.
  if (len && p.capacity >= len + p.length) {
    const bool replaceLead = p.length && p.text[0] == 0x1C;
    splice(p, 0, replaceLead ? 1 : 0, reinterpret_cast<const uint8_t*>(a), len);
  }
  for (Node* n = p.markers->head(); n; n = n->next) n->outLen = 0;
  return type;
}

int resolveSender(TextSpan& c, SenderState* s) {
  if (c.length >= c.capacity) return -3;
  c.text[c.length] = 0;
  for (Node* n = c.markers->head(); n; n = n->next) {
    if (markerId(n) != 33) continue;
    uint32_t p = n->outPos < c.base ? c.base : n->outPos;
    if (p > c.base + c.length) p = c.base + c.length;
    const uint32_t v = markerReadValue(n);
    // A tagged address is cut out and the name stays. Without one, state 3 makes the markers of
    // values 4 and 5 cut the name instead.
    if (v == 2) {
      int64_t open = findTag(c.text, c.length, 0x1E, "ad");
      int64_t close = open >= 0 ? findTag(c.text, c.length, 0x1F, "ad", uint32_t(open)) : -1;
      if (close >= 0) {
        splice(c, uint32_t(open), uint32_t(close + 3 - open), nullptr, 0);
        c.text[c.length] = 0;
        s->state = 0;
      } else {
        s->state = 3;
      }
    } else if (v == 4 && s->state == 3) {
      s->state = 4;
      s->nameStart = p;
    } else if (v == 5 && s->state == 4) {
      s->state = 0;
      // The marker stands on the name's last byte, which goes with the name.
      const uint32_t from = s->nameStart - c.base;
      // With base 100 and a name on 110 to 119, from is 10 and to is 20, so ten bytes become one
      // blank.
      const uint32_t to = p - c.base < c.length ? p - c.base + 1 : c.length;
      if (to >= from) {
        static const uint8_t blank = ' ';
        splice(c, from, to - from, &blank, 1);
        c.text[c.length] = 0;
      }
    }
  }
  if (s->state == 4) {
    // The name runs on: everything from its start is one blank, and the next chunk goes on.
    uint32_t from = s->nameStart > c.base ? s->nameStart - c.base : 0;
    // With base 100, length 50 and a name from 130, the text shrinks to 31 bytes and nameStart
    // becomes 131.
    if (from < c.length) {
      static const uint8_t blank = ' ';
      splice(c, from, c.length - from, &blank, 1);
      c.text[c.length] = 0;
    }
    s->nameStart = c.base + c.length;
  }
  return 0;
}

int rewriteSentenceTags(TextSpan& c) {
  if (c.length >= c.capacity) return -3;
  c.text[c.length] = 0;
  for (uint32_t i = 0; i + 2 < c.length;) {
    if (c.text[i] == 0x1E && c.text[i + 1] == 't' && c.text[i + 2] == 'e') {
      splice(c, i + 1, 2, nullptr, 0);
      ++i;
      continue;
    }
    // The bytes a, b, 0x1F, t, e become 0x1F, a, b. The text is then two shorter, and stepping i
    // by one lands just behind b. A close with fewer than two bytes before it is left as it is.
    if (c.text[i] == 0x1F && c.text[i + 1] == 't' && c.text[i + 2] == 'e' && i >= 2) {
      // The close goes in front of the two bytes before it.
      const uint8_t moved[3] = {0x1F, c.text[i - 2], c.text[i - 1]};
      splice(c, i - 2, 5, moved, 3);
      ++i;
      continue;
    }
    ++i;
  }
  c.text[c.length] = 0;
  return 0;
}

void fixIdOneMarkers(MarkerList& list) {
  for (Node* n = list.head(); n; n = n->next) {
    if (markerId(n) != 1 || markerReadValue(n) == 0) continue;
    // The first such marker behind n decides: source positions 40 and 95 give a length of 55. If
    // it lies before n in the source, srcLen is left alone.
    for (Node* m = n->next; m; m = m->next) {
      if (markerId(m) == 33 && markerReadValue(m) == 1) {
        if (m->srcPos >= n->srcPos) n->srcLen = m->srcPos - n->srcPos;
        break;
      }
    }
    // The value is cleared even when no partner was found, so another run passes this marker by.
    n->value = 0;
  }
}

}  // namespace em
