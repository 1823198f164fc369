/*
 * Weaves byte sequences into the text and annotation tiers and keeps the marker places in step.
 * insert writes the same bytes at the same place in both tiers, so one position addresses either.
 * The escape pass merges the markers with the control bytes of the text and carries its state in a
 * Scan; the mark-number pass sorts its marks and shifts places by prefix sums. Both measure places
 * from the anchor, record 0, and store the new tier lengths through setLengths after the
 * insertions.
 */
#include "escape.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "lm/module.h"

namespace {

constexpr uint8_t kWordOpen = 0x10, kWordClose = 0x11, kClassOpen = 0x1E, kClassClose = 0x1F;
constexpr uint8_t kToggle = 0x0F, kCodeEnd = 0x17;
constexpr unsigned kNameLimit = 29;

struct Tiers {
  LdrRecord* rec;
  uint8_t* text;
  uint8_t* notes;
  unsigned length;
};

// A toggle byte counts only before 'S', so an address code in the text is passed over while a
// spell code reads as a toggle.
bool isControl(const Tiers& t, unsigned i) {
  uint8_t b = t.text[i];
  if (b == kClassOpen || b == kClassClose || b == kWordOpen || b == kWordClose) return true;
  return b == kToggle && i + 1 < t.length && t.text[i + 1] == 'S';
}

unsigned nextControl(const Tiers& t, unsigned from) {
  while (from < t.length && !isControl(t, from)) ++from;
  return from;
}

// Makes room for `extra` more bytes in both tiers; the data pointers may move.
bool reserve(Tiers& t, unsigned extra) {
  unsigned need = t.length + extra;
  if (need > 0xFFFFu) return false;
  for (int32_t id : {LDR_CH_TEXT, LDR_CH_ANNOTATION}) {
    LdrChannel* ch = nullptr;
    uint16_t cap = 0;
    if (lm_Failed(ldr_GetChannel(t.rec, id, &ch, &cap))) return false;
    if (cap < need) {
      unsigned grown = need + 128 > 0xFFFFu ? 0xFFFFu : need + 128;
      if (lm_Failed(ldr_ResizeChannel(t.rec, id, static_cast<uint16_t>(grown)))) return false;
    }
  }
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  ldr_GetChannel(t.rec, LDR_CH_TEXT, &ch, &cap);
  t.text = static_cast<uint8_t*>(ch->data);
  ldr_GetChannel(t.rec, LDR_CH_ANNOTATION, &ch, &cap);
  t.notes = static_cast<uint8_t*>(ch->data);
  return true;
}

bool insert(Tiers& t, unsigned at, const uint8_t* bytes, unsigned n) {
  if (n == 0) return true;
  if (!reserve(t, n)) return false;
  if (at > t.length) at = t.length;
  for (uint8_t* tier : {t.text, t.notes}) {
    std::memmove(tier + at + n, tier + at, t.length - at);
    std::memcpy(tier + at, bytes, n);
  }
  t.length += n;
  return true;
}

// A short byte string built in place; the longest insertion is 10 bytes.
struct Piece {
  uint8_t b[16];
  unsigned n = 0;
  // Nothing checks the bound here. A mark sequence takes up to 3 + 9 + 1 = 13 of the 16 bytes, so
  // longer codes or numbers may need a larger buffer.
  void add(uint8_t c) { b[n++] = c; }
  void add(const char* s) {
    while (*s) b[n++] = static_cast<uint8_t>(*s++);
  }
};

void setLengths(const Tiers& t) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  ldr_GetChannel(t.rec, LDR_CH_TEXT, &ch, &cap);
  ch->used = static_cast<uint16_t>(t.length);
  ldr_GetChannel(t.rec, LDR_CH_ANNOTATION, &ch, &cap);
  ch->used = static_cast<uint16_t>(t.length);
}

constexpr uint32_t kMarkNumber = 8;
constexpr int kMarkDigits = 9;  // the longest number a phone string carries

// cls is 0 outside a class, and active is the empty string when no code is in force. active
// changes even where no code may be written, so that the right one can be restored later.
struct Scan {
  uint8_t cls = 0;
  uint8_t cls2 = 0;  // second letter of a two-letter class name ("ad", "ur", "te", "Pu"), or 0
  bool inWord = false;
  bool toggled = false;
  const char* active = "";
};

}  // namespace

unsigned g2p_MarkerString(const LdrChannel* strings, uint32_t offset, char* out, unsigned size) {
  if (size == 0) return 0;
  out[0] = 0;
  if (!strings || !strings->data || offset >= strings->used) return 0;
  const char* s = static_cast<const char*>(strings->data) + offset;
  unsigned room = strings->used - offset;
  const void* nul = std::memchr(s, 0, room);
  if (!nul) return 0;  // not terminated inside the channel
  unsigned len = static_cast<unsigned>(static_cast<const char*>(nul) - s);
  if (len > size - 1) len = size - 1;
  std::memcpy(out, s, len);
  out[len] = 0;
  return len;
}

const char* g2p_EscapeCodeFor(const char* name) {
  static const struct {
    const char* name;
    const char* code;
  } kCodes[] = {{"address", " \x0F" "A "}, {"spell", " \x0F" "S "}};
  char low[kNameLimit + 1];
  unsigned n = 0;
  for (; n < kNameLimit && name[n]; ++n) {
    char c = name[n];
    low[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  low[n] = 0;
  for (const auto& e : kCodes) {
    size_t k = std::strlen(e.name);
    // "Spell_X" matches because low[5] is '_', while "spelling" has 'i' there and gives no code.
    // low[k] lies inside the copy, since the first k characters matched.
    if (std::strncmp(low, e.name, k) == 0 && (low[k] == 0 || low[k] == '_')) return e.code;
  }
  return "";
}

// Walks the markers in record order together with the control bytes found by nextControl.
// `inserted` turns a marker's old place into its current one, which relies on places that do not
// descend.
LmStatus g2p_InsertEscapeCodes(LdrRecord* rec) {
  LdrChannel *strings = nullptr, *markers = nullptr, *text = nullptr, *notes = nullptr;
  uint16_t cap = 0;
  if (lm_Failed(ldr_GetChannel(rec, LDR_CH_MARKER_STRING, &strings, &cap)) ||
      lm_Failed(ldr_GetChannel(rec, LDR_CH_MARKER, &markers, &cap)) ||
      lm_Failed(ldr_GetChannel(rec, LDR_CH_TEXT, &text, &cap)) ||
      lm_Failed(ldr_GetChannel(rec, LDR_CH_ANNOTATION, &notes, &cap)))
    return 0;
  if (markers->used == 0) return 0;

  Tiers t{rec, static_cast<uint8_t*>(text->data), static_cast<uint8_t*>(notes->data), text->used};
  if (!reserve(t, 0)) return LM_G2P_E_NO_MEMORY;  // the annotation tier must cover the text
  // Channel 18 never moves while the tiers grow: only channels 6 and 10 are resized.
  LdrMarker* mk = static_cast<LdrMarker*>(markers->data);
  const unsigned count = markers->used;
  const uint32_t base = mk[0].outPos;
  unsigned inserted = 0;

  Scan s;
  unsigned m = 1;  // the anchor stays where it is
  unsigned cur = nextControl(t, 0);
  char name[64];

  while (m < count || cur < t.length) {
    // Once the markers are used up, record 0 is read only to stay inside the channel; the m <
    // count test ignores its place.
    uint32_t pos = mk[m < count ? m : 0].outPos;
    unsigned textPos = pos >= base ? pos - base : 0;
    // On a tie the marker goes first, so its code lands before the control byte at that place.
    if (m < count && (cur >= t.length || textPos + inserted <= cur)) {
      LdrMarker& r = mk[m++];
      // The marker moves by earlier insertions only and so points at the start of its own code:
      // with base 100, place 105 and 4 bytes inserted it becomes 109, and the code goes in at 9.
      r.outPos += inserted;
      if (r.type != LDR_MK_TN_NAME) continue;
      g2p_MarkerString(strings, r.value, name, sizeof name);
      const char* code = g2p_EscapeCodeFor(name);
      Piece p;
      // The code is kept outside word and class, so both are closed and reopened around it. In a
      // word of class 'P' with no code in force, "spell" gives 0x11, 0x1F, the four code bytes,
      // 0x1E, 'P', 0x10: nine bytes. In a '/' class or between spell toggles nothing is written
      // and only active changes.
      if (s.cls != '/' && !s.toggled && (*code || *s.active)) {
        if (s.inWord) p.add(kWordClose);
        if (s.cls) p.add(kClassClose);
        if (!*code) {
          p.add(kCodeEnd);
        } else if (str_CompareNoCase(code, s.active) != 0) {
          if (*s.active) p.add(kCodeEnd);
          p.add(code);
        }
        if (s.cls) {
          p.add(kClassOpen);
          p.add(s.cls);
          if (s.cls2) p.add(s.cls2);
        }
        if (s.inWord) p.add(kWordOpen);
      }
      s.active = code;
      unsigned at = textPos + inserted;
      if (at > t.length) at = t.length;
      if (!insert(t, at, p.b, p.n)) return LM_G2P_E_NO_MEMORY;
      inserted += p.n;
      cur = cur + p.n;
      if (cur > t.length) cur = t.length;
      continue;
    }

    uint8_t b = t.text[cur];
    unsigned next = cur + 1;
    Piece p;
    unsigned at = cur;
    if (b == kClassOpen) {
      uint8_t c = cur + 1 < t.length ? t.text[cur + 1] : 0;
      // A '/' class is kept free of codes: the one in force ends before the opening byte, and
      // active is written after the closing byte, by then perhaps changed by a marker inside.
      if (c == '/' && !s.toggled && *s.active) p.add(kCodeEnd);
      s.cls = c;
      // A class reopened after a code must be the same class, so both letters of its name.
      uint8_t d = cur + 2 < t.length ? t.text[cur + 2] : 0;
      s.cls2 = (c == 'a' && d == 'd') || (c == 'u' && d == 'r') || (c == 't' && d == 'e') || (c == 'P' && d == 'u') ? d : 0;
    } else if (b == kClassClose) {
      if (s.cls == '/' && !s.toggled && *s.active) p.add(s.active);
      at = cur + 1;
      s.cls = 0;
      s.cls2 = 0;
    } else if (b == kWordOpen) {
      s.inWord = true;
    } else if (b == kWordClose) {
      s.inWord = false;
    } else {  // spell toggle
      next = cur + 2;
      // The opening toggle gets the end code in front of it; the closing one gets the active code
      // behind its two bytes.
      if (s.cls != '/' && *s.active) {
        if (s.toggled) {
          p.add(s.active);
          at = cur + 2;
        } else {
          p.add(kCodeEnd);
        }
      }
      s.toggled = !s.toggled;
    }
    if (!insert(t, at, p.b, p.n)) return LM_G2P_E_NO_MEMORY;
    inserted += p.n;
    // The scan must resume after the inserted bytes, because a spell code itself holds 0x0F 'S'
    // and would be read as a toggle. The sum fits insertions before and behind the control byte
    // alike.
    cur = nextControl(t, next + p.n);
  }

  if (*s.active) {
    Piece p;
    p.add(s.active);
    if (!insert(t, t.length, p.b, p.n)) return LM_G2P_E_NO_MEMORY;
    inserted += p.n;
  }
  mk[0].outLen += inserted;
  setLengths(t);
  return 0;
}

LmStatus g2p_InsertMarkNumbers(LdrRecord* rec) {
  LdrChannel *markers = nullptr, *text = nullptr, *notes = nullptr;
  uint16_t cap = 0;
  if (lm_Failed(ldr_GetChannel(rec, LDR_CH_MARKER, &markers, &cap)) ||
      lm_Failed(ldr_GetChannel(rec, LDR_CH_TEXT, &text, &cap)) ||
      lm_Failed(ldr_GetChannel(rec, LDR_CH_ANNOTATION, &notes, &cap)) || markers->used < 2)
    return 0;
  Tiers t{rec, static_cast<uint8_t*>(text->data), static_cast<uint8_t*>(notes->data), text->used};
  if (!reserve(t, 0)) return LM_G2P_E_NO_MEMORY;
  LdrMarker* mk = static_cast<LdrMarker*>(markers->data);
  const unsigned count = markers->used;
  const uint32_t base = mk[0].outPos;
  auto textPos = [&](const LdrMarker& m) {
    uint32_t p = m.outPos >= base ? m.outPos - base : 0;
    return p < t.length ? p : t.length;
  };
  // Leaves p empty when it returns false. Value 7 gives five bytes; a ten-digit value is refused,
  // and its marker is then placed like one of another type.
  auto sequence = [](const LdrMarker& m, Piece& p) {
    if (m.type != kMarkNumber) return false;
    char digits[12];
    if (std::snprintf(digits, sizeof digits, "%u", m.value) > kMarkDigits) return false;
    p.add(" \x11#");
    p.add(digits);
    p.add(' ');
    return true;
  };
  // A marker moves by every sequence written before its place; a mark marker also by the
  // sequences of earlier marks at the same place, so that those keep their record order.
  // The marks sorted by (place, record) give both shifts as prefix sums, in n log n.
  struct Mark {
    uint32_t at;
    uint32_t index;
    uint32_t len;
  };
  auto* marks = static_cast<Mark*>(heap_Alloc(rec->heap, count * sizeof(Mark)));
  auto* before = static_cast<uint32_t*>(heap_Alloc(rec->heap, (count + 1) * sizeof(uint32_t)));
  if (!marks || !before) {
    heap_Free(rec->heap, marks);
    heap_Free(rec->heap, before);
    return LM_G2P_E_NO_MEMORY;
  }
  unsigned n = 0, inserted = 0;
  for (unsigned i = 1; i < count; ++i) {
    Piece own;
    if (sequence(mk[i], own)) marks[n++] = {textPos(mk[i]), i, own.n};
  }
  std::sort(marks, marks + n, [](const Mark& a, const Mark& b) { return a.at != b.at ? a.at < b.at : a.index < b.index; });
  before[0] = 0;
  // Marks with values 5 and 12, both at place 1, have lengths 5 and 6, so before becomes 0, 5, 11.
  // They are written at 1 and 6, and a marker at place 2 moves to 13.
  for (unsigned k = 0; k < n; ++k) before[k + 1] = before[k] + marks[k].len;
  inserted = before[n];
  // Place of every marker after the sequences: marks first (their rank in the sorted list),
  // then the others (all marks at strictly earlier places).
  auto rankOf = [&](uint32_t at, uint32_t index) {
    const Mark* m = std::lower_bound(marks, marks + n, Mark{at, index, 0}, [](const Mark& a, const Mark& b) {
      return a.at != b.at ? a.at < b.at : a.index < b.index;
    });
    return static_cast<unsigned>(m - marks);
  };
  // The sequences go in from the front, each at its final place.
  LmStatus st = 0;
  for (unsigned k = 0; k < n && st == 0; ++k) {
    Piece p;
    sequence(mk[marks[k].index], p);
    if (!insert(t, marks[k].at + before[k], p.b, p.n)) st = LM_G2P_E_NO_MEMORY;
  }
  if (st == 0) {
    for (unsigned i = 1; i < count; ++i) {
      uint32_t at = textPos(mk[i]);
      Piece own;
      // Marks have record indexes from 1, so index 0 ranks before those at the same place: an
      // ordinary marker stays in front of the sequences written there, while a mark gets its own
      // rank.
      unsigned rank = sequence(mk[i], own) ? rankOf(at, i) : rankOf(at, 0);
      mk[i].outPos = base + at + before[rank];
    }
  }
  heap_Free(rec->heap, marks);
  heap_Free(rec->heap, before);
  // Runs after a failed insertion too, because the sequences already written lie in both tiers.
  setLengths(t);
  if (st != 0) return st;
  mk[0].outLen += inserted;
  return 0;
}
