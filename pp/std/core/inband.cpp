// In-band sequences of a chunk: text classes, TE regions, inline marker sequences and the
// switches of spell mode, written into channels 6 and 10 at their markers' positions.
#include <cstring>

#include "lm/module.h"
#include "stdpp/output.h"

namespace {

constexpr uint32_t kNone = 0;

// Bytes of one in-band sequence, gathered before they go into the channels. Neither add checks for
// room, so what is built for one node has to fit in the eight bytes of b. The bytes are counted in
// n and carry no closing zero.
struct Seq {
  char b[8];
  uint32_t n = 0;
  void add(const char* s, uint32_t len) {
    std::memcpy(b + n, s, len);
    n += len;
  }
  void add(const char* s) { add(s, uint32_t(std::strlen(s))); }
  void add(char c) { b[n++] = c; }
};

// The three channels seen as parallel arrays: index p means the same place in each, so an
// insertion must shift all three by the same amount, and one length serves them all.
struct Tiers {
  char* text;
  char* annotation;
  uint8_t* counts;
  uint32_t length;
};

// Closing bytes of class k at the end of a chunk or before a TE region.
void closeClass(uint32_t k, Seq* q) {
  if (k == kNone) return;
  q->add(IB_CLASS_CLOSE);
  // Address and URL classes close with their tag as well; the other classes close with the bare
  // bytes.
  if (k == TT_ADDRESS) q->add("ad");
  else if (k == TT_URL) q->add("ur");
}

bool isSpell(const char* name) { return name && str_CompareNoCase(name, "spell") == 0; }

// State carried from node to node. What build writes depends on the nodes before, so it must be
// called once per node and in chain order.
struct Walk {
  uint32_t k = kNone;   // open class
  bool spell = false;   // spell mode
  bool f = true;        // the last text type was 35

  // The sequence for node n; *back is how far its output position moves back afterwards.
  void build(MkNode* n, Seq* q, uint32_t* back) {
    *back = 0;
    switch (n->type) {
      case MK_TE:
        // An opening region first closes the class in front of it, so the two don't overlap.
        // Clearing k lets the next text type open its class anew.
        if (n->value == 1) {
          closeClass(k, q);
          k = kNone;
          q->add(IB_CLASS_OPEN);
          q->add("te");
        } else {
          q->add(IB_CLASS_CLOSE);
          q->add("te");
        }
        return;
      case MK_TEXTTYPE:
        textType(uint32_t(n->value), q);
        return;
      case MK_PAUSE:
        // Four bytes go in and the position moves back three, which leaves the node on the \x11
        // byte: with nothing inserted before, 10 becomes 10 + 4 - 3 = 11.
        q->add(" \x11P ");
        *back = 3;
        return;
      case MK_QUOTE:
        q->add(" \x11\" ");
        return;
      case MK_NAME: {
        bool sp = isSpell(n->str);
        // Straight after running words a name just switches the mode and writes nothing. Otherwise
        // entering spell mode closes the class but leaves k alone, so that leaving the mode can
        // reopen the same class with its letter.
        if (f) {
          spell = sp;
        } else if (sp) {
          q->add(IB_CLASS_CLOSE);
          spell = true;
        } else if (spell) {
          q->add(IB_CLASS_OPEN);
          q->add(k == TT_LATIN ? 'L' : k == TT_DIGITS ? 'D' : 'P');
          *back = 2;
          spell = false;
        }
        return;
      }
      case MK_POS:
        q->add(" \x11@");
        q->add(char(n->value & 0xFF));
        q->add(' ');
        return;
      default:
        return;
    }
  }

  void textType(uint32_t t, Seq* q) {
    // The close part may clear k, yet the symbols case below still has to know which class came
    // before.
    uint32_t was = k;
    // Close part. A class closed here is no longer open, whatever opens next.
    if (k == TT_ADDRESS || k == TT_URL) {
      closeClass(k, q);
      k = kNone;
    } else if (k != kNone) {
      // Symbols normally stay in the class that is open. Another type closes it when the class
      // changes, except in spell mode entered off running words, where the name already wrote the
      // closing bytes.
      bool close = t == TT_SYMBOLS ? (spell && f) : (t != k && !(spell && !f));
      if (close) {
        q->add(IB_CLASS_CLOSE);
        k = kNone;
      }
    }
    // Set after the close part, which needs the value left by the previous text type.
    f = t == TT_WORDS;
    // Open part.
    auto open = [&](const char* tag, uint32_t cls, bool always) {
      // In spell mode the address, URL, Latin and digit classes get no opening bytes, but k still
      // records them for the moment the mode ends.
      if (always || !spell) {
        q->add(IB_CLASS_OPEN);
        q->add(tag);
      }
      k = cls;
    };
    switch (t) {
      case TT_ADDRESS: open("ad", TT_ADDRESS, false); break;
      case TT_URL: open("ur", TT_URL, false); break;
      case TT_LATIN: if (k != TT_LATIN) open("L", TT_LATIN, false); break;
      case TT_DIGITS: if (k != TT_DIGITS) open("D", TT_DIGITS, false); break;
      // An address or URL was closed just above, so the symbols after it need a class of their
      // own. After other classes nothing is opened.
      case TT_SYMBOLS: if (was == TT_ADDRESS || was == TT_URL) open("L", TT_LATIN, true); break;
      case TT_WESTERN: if (k != TT_WESTERN) open("/", TT_WESTERN, true); break;
      case TT_RAW: if (k != TT_RAW) open("/+", TT_RAW, true); break;
      case TT_WORDS: if (k != TT_WORDS) open("P", TT_WORDS, true); break;
      case TT_RAWLINE: if (k != TT_RAWLINE) open("Pu", TT_RAWLINE, true); break;
      default: break;
    }
  }
};

// Inserts q at p in all three channels (channel 12 gets zeros in the gap).
void insertAt(Tiers* t, uint32_t p, const Seq& q) {
  // The caller has checked the room. With length 10, p = 4 and a sequence of 3, six bytes move
  // from 4 to 7 and the length becomes 13.
  uint32_t tail = t->length - p;
  std::memmove(t->text + p + q.n, t->text + p, tail);
  std::memmove(t->annotation + p + q.n, t->annotation + p, tail);
  std::memmove(t->counts + p + q.n, t->counts + p, tail);
  std::memcpy(t->text + p, q.b, q.n);
  std::memcpy(t->annotation + p, q.b, q.n);
  std::memset(t->counts + p, 0, q.n);
  t->length += q.n;
}

}  // namespace

// Returns 0, or -1 when a channel is missing or too small or the text would not fit. *inserted is
// a running sum that is added to and not cleared here, so the caller must have set it.
int om_InsertSequences(MkNode* chain, LdrRecord* rec, uint32_t* inserted) {
  LdrChannel* ch[3] = {};
  uint16_t cap = 0;
  const int32_t ids[3] = {LDR_CH_TEXT, LDR_CH_ANNOTATION, LDR_CH_MARKER_COUNT};
  for (int i = 0; i < 3; ++i)
    if (ldr_GetChannel(rec, ids[i], &ch[i], &cap) != 0 || ch[i]->capacity < STDPP_CHANNEL_BYTES)
      return -1;
  Tiers t{static_cast<char*>(ch[0]->data), static_cast<char*>(ch[1]->data),
          static_cast<uint8_t*>(ch[2]->data), ch[0]->used};
  if (t.length > STDPP_MAX_TEXT) return -1;

  // Without text there is no position to insert at; the first handoff or article node in the chain
  // supplies the whole content instead.
  if (t.length == 0) {
    for (MkNode* n = chain; n; n = n->next) {
      if (n->type == MK_HANDOFF) {
        size_t len = n->str ? std::strlen(n->str) : 0;
        if (len == 0 || len >= STDPP_CHANNEL_BYTES) return -1;
        std::memcpy(t.text, n->str, len);
        std::memcpy(t.annotation, n->str, len);
        std::memset(t.counts, 0, len);
        t.length = uint32_t(len);
        break;
      }
      if (n->type == MK_ARTICLE) {
        t.text[0] = t.annotation[0] = 'A';
        t.text[1] = t.annotation[1] = char(n->value & 0xFF);
        t.counts[0] = t.counts[1] = 0;
        t.length = 2;
        break;
      }
    }
  } else {
    Walk w;
    MkNode* n = chain;
    for (uint32_t p = 0; p < t.length; ++p) {
      // counts[p] says how many nodes belong to position p. It is read once, before insertions
      // shift the array. Sequences of 4 and 5 bytes at position 0 move p to 4 and then 9, still on
      // the same text byte, so they stand in chain order and are not walked again.
      for (uint32_t k = t.counts[p]; k > 0 && n; --k, n = n->next) {
        Seq q;
        uint32_t back = 0;
        w.build(n, &q, &back);
        if (q.n) {
          // The strict bound keeps a byte for the closing zero; the second test catches a wrap of
          // the 32-bit sum.
          if (t.length + q.n >= STDPP_CHANNEL_BYTES || *inserted + q.n < *inserted) return -1;
          insertAt(&t, p, q);
          p += q.n;
          *inserted += q.n;
        }
        n->outPos += *inserted;
        n->outPos -= back;
      }
    }
    if (!w.spell) {
      Seq q;
      closeClass(w.k, &q);
      if (t.length + q.n >= STDPP_CHANNEL_BYTES) return -1;
      std::memcpy(t.text + t.length, q.b, q.n);
      std::memcpy(t.annotation + t.length, q.b, q.n);
      std::memset(t.counts + t.length, 0, q.n);
      t.length += q.n;
    }
  }
  t.text[t.length] = 0;
  t.annotation[t.length] = 0;
  for (LdrChannel* c : ch) c->used = uint16_t(t.length);
  // The first node carries the length of the finished chunk, inserted bytes included.
  if (chain) chain->outLen = t.length;
  return 0;
}
