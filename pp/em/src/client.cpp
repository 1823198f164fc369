/*
 * Joins a text normaliser, opened through the broker, to the text and markers of its caller.
 * clientFeed puts a piece of text into the Feed, and the normaliser fetches it through
 * clientReadInput, with marker strings spliced in. clientCollect asks the normaliser for a chunk
 * and copies its text, annotations and markers out. outOffset counts the text collected so far and
 * turns chunk positions into text positions; it returns to zero at the end of the text and in
 * clientReset.
 */
#include "client.h"

#include <cstring>

#include "build.h"
#include "results.h"

namespace em {

namespace {

void* heapAlloc(void* heap, size_t size, int) { return heap_Alloc(heap, size); }
void heapFree(void* heap, void* block) { heap_Free(heap, block); }
void* heapRealloc(void* heap, void* block, size_t size) { return heap_Realloc(heap, block, size); }

Allocator heapAllocator(void* heap) {
  Allocator a;
  a.alloc = &heapAlloc;
  a.allocUser = heap;
  a.free = &heapFree;
  a.freeUser = heap;
  a.realloc = &heapRealloc;
  a.reallocUser = heap;
  return a;
}

Node* heapNode(void* heap) {
  auto* n = static_cast<Node*>(heap_Alloc(heap, sizeof(Node)));
  // Cleared so that the link and the fields a caller does not fill start out as zero.
  if (n) std::memset(n, 0, sizeof *n);
  return n;
}

void heapChainRelease(void* heap, Node* first) {
  while (first) {
    Node* next = first->next;
    if (ldr_MarkerHasString(first->type)) heap_Free(heap, first->str);
    heap_Free(heap, first);
    first = next;
  }
}

// openState alone is not enough: a client created without a normaliser has state 1 but neither
// table nor instance.
bool open(const StdppClient* c) { return c && c->openState >= 1 && c->table && c->instance; }

}  // namespace

void Feed::feed(uint32_t length, const uint8_t* text, uintptr_t continuation, MarkerList* list,
                uint32_t base) {
  if (list) markers().copySettings(*list);
  set(length, text, continuation, list, base);
  if (!continuation) spliced_ = 0;
  // splice_ may point into a string of a marker in byte_, so the splice is dropped along with that
  // list.
  spliceLeft_ = 0;
  byte_.releaseAll();
  byte_.copySettings(markers());
}

void Feed::spliceFrom(Node* marker) {
  splice_ = marker->str ? marker->str : "";
  spliceLeft_ = uint32_t(std::strlen(splice_));
  spliced_ += spliceLeft_;
  byte_.shiftFrom(0, spliceLeft_);
}

// Reads one byte at a time, so that the markers got with it are known to belong to it. If one has
// id 36, the byte waits in held_ while the marker's string goes out first: x with the string "abc"
// gives abcx. The state lives in members, so with room for two bytes this call gives ab and the
// next one goes on with cx.
int Feed::read(uint8_t* buffer, uint32_t* room, MarkerList* caller) {
  MarkerList temp;
  temp.copySettings(byte_);
  MarkerList* out = caller ? caller : &temp;
  uint32_t i = 0;
  while (i < *room) {
    if (spliceLeft_) {
      buffer[i++] = uint8_t(*splice_++);
      --spliceLeft_;
      continue;
    }
    int id36 = 36;
    if (byte_.empty()) {
      uint32_t one = 1;
      MarkerList got;
      got.copySettings(byte_);
      BufferTextSource::read(buffer + i, &one, &got);
      if (BufferTextSource::lastCount() == 0) break;
      byte_.takeOver(&got);
      // The base source does not count spliced bytes. After 3 spliced bytes, a marker counted at
      // 10 moves to 13; if this byte brings a string of 2, spliceFrom moves it on to 15.
      byte_.shiftFrom(0, spliced_);
      byte_.rewind();
      MarkerList::Found f;
      if (byte_.find(-1, &id36, 1, &f) < 0) {
        out->appendList(&byte_);
        ++i;
      } else {
        held_ = buffer[i];
        spliceFrom(f.node);
      }
      continue;
    }
    MarkerList::Found f;
    if (byte_.find(-1, &id36, 1, &f) < 0) {
      byte_.removeId(36);
      out->appendList(&byte_);
      buffer[i++] = held_;
    } else {
      spliceFrom(f.node);
    }
  }
  temp.releaseAll();
  if (noData() || failed()) {
    markers().releaseAll();
    byte_.releaseAll();
  }
  *room = i;
  // The one-byte reads above left their own counts behind; clientReadInput takes the length of the
  // whole call from lastCount.
  setLast(i);
  return kOk;
}

// A normaliser that cannot be opened does not give null but a client with openState -1, which
// clientDestroy must still free. Clearing the block first lets clientDestroy work on a client that
// was only partly set up.
StdppClient* clientCreate(void* rsrc1, void* rsrc2, const PpSpecificResource* spec, void* user,
                          bool needNormaliser) {
  LmResource* r = nullptr;
  if (InitRsrcFunction(rsrc1, rsrc2, &r) != 0 || !r) return nullptr;
  auto* c = static_cast<StdppClient*>(heap_Alloc(r->heap, sizeof(StdppClient)));
  if (!c) return nullptr;
  std::memset(c, 0, sizeof *c);
  c->heap = r->heap;
  c->broker = r->broker;
  c->hostUser = user;
  c->outSize = kClientBufferSize;
  if (spec) c->host = *spec;
  c->own.kind = 1;
  c->own.readInputMarkers = &clientReadInput;
  c->own.giveBack = &clientGiveBack;
  c->own.third = &clientThird;
  if (!needNormaliser) {
    c->openState = 1;
    return c;
  }
  const void* table = nullptr;
  if (brk_InterfaceQuery(c->broker, kNormaliserName, 1, &c->aux, &table) != 0 || !table) {
    c->openState = -1;
    return c;
  }
  c->table = static_cast<const LmPpInterface*>(table);
  // openState is still 0 during this call, so clientReadInput and clientThird fail if the
  // normaliser calls them while it is being opened.
  if (!c->table->ObjOpen ||
      c->table->ObjOpen(rsrc1, rsrc2, &c->own, c, &c->instance) != 0 || !c->instance) {
    c->instance = nullptr;
    c->openState = -1;
    return c;
  }
  c->openState = 1;
  c->feed = newOwned<Feed>(heapAllocator(c->heap));
  if (!c->feed) {
    if (c->table->ObjClose) c->table->ObjClose(c->instance);
    c->instance = nullptr;
    c->openState = -1;
    return c;
  }
  MarkerList settings;
  settings.configure(&heapNode, c->heap, &heapChainRelease, c->heap, heapAllocator(c->heap));
  settings.setTypeMask(kMaskAll);
  c->feed->configure(settings);
  return c;
}

void clientDestroy(StdppClient* c) {
  if (!c) return;
  if (c->table) {
    // The instance is closed first, because it was given the client as its callback user and its
    // functions come from the table released next.
    if (c->openState > 0 && c->instance && c->table->ObjClose) c->table->ObjClose(c->instance);
    brk_InterfaceRelease(c->broker, c->table);
  }
  if (c->feed) {
    c->feed->release();
    deleteOwned(c->feed);
  }
  heap_Free(c->heap, c->textOut);
  heap_Free(c->heap, c->annotOut);
  heap_Free(c->heap, c);
}

int clientFeed(StdppClient* c, uint32_t length, const uint8_t* text, uintptr_t continuation,
               MarkerList* markers, uint32_t base) {
  if (!c || !c->feed) return kFailed;
  c->feed->feed(length, text, continuation, markers, base);
  return kOk;
}

int clientReset(StdppClient* c, bool all) {
  if (!c) return kFailed;
  c->outOffset = 0;
  if (!open(c)) return kFailed;
  LmStatus s = c->table->Stop ? c->table->Stop(c->instance, all ? 1 : 0) : LM_PP_E_FAILED;
  // A plain reset succeeds whatever Stop returned. A full one takes its result from ResetParams,
  // or from Stop if the table has no ResetParams.
  if (!all) return kOk;
  if (c->table->ResetParams) return lm_Failed(c->table->ResetParams(c->instance)) ? kFailed : kOk;
  return lm_Failed(s) ? kFailed : kOk;
}

int clientSetReadMode(StdppClient* c, int32_t mode) {
  if (!open(c)) return kFailed;
  if (!c->table->SetParam) return kUnsupported;
  // Indexed by the mode, giving the value the normaliser expects: mode 0 is sent as 2, mode 2 as
  // 1.
  static constexpr uint16_t kOuter[4] = {2, 3, 1, 4};
  if (mode < 0 || mode > 3) return kUnsupported;
  LmParam p{};
  p.id = 135;
  p.value = kOuter[mode];
  return lm_Failed(c->table->SetParam(c->instance, &p)) ? kFailed : kOk;
}

LmStatus clientReadInput(void* user, uint32_t* length, char* buffer, LmMarkerNode** chain) {
  auto* c = static_cast<StdppClient*>(user);
  if (chain) *chain = nullptr;
  if (!length) return LM_PP_E_FAILED;
  if (!c || c->openState < 1 || !c->feed) {
    *length = 0;
    return LM_PP_E_FAILED;
  }
  Feed* f = c->feed;
  if (f->atEnd() || f->failed()) {
    *length = 0;
    return LM_INPUT_END;
  }
  MarkerList got;
  got.copySettings(f->markers());
  uint32_t room = *length;
  f->read(reinterpret_cast<uint8_t*>(buffer), &room, &got);
  if (chain) {
    *chain = got.release();
  } else if (!got.empty()) {
    // A caller that cannot take markers gets none rather than losing them silently.
    got.releaseAll();
    *length = 0;
    return LM_PP_E_FAILED;
  }
  if (f->noData()) {
    *length = 0;
    return LM_PP_E_FAILED;
  }
  *length = f->lastCount();
  // Bytes that were read count first, so the end of the text is reported by the next call, which
  // finds nothing. A feed with a continuation is not at its end and gives LM_INPUT_NONE_NOW
  // instead.
  if (*length) return 0;
  return f->atEnd() ? LM_INPUT_END : LM_INPUT_NONE_NOW;
}

// Only giving back nothing succeeds; no bytes are returned to the feed.
LmStatus clientGiveBack(void*, uint32_t length, const char*) {
  return length == 0 ? 0 : LM_PP_E_FAILED;
}

LmStatus clientThird(void* user, uintptr_t w1, uintptr_t w2, uintptr_t w3) {
  auto* c = static_cast<StdppClient*>(user);
  if (!c || c->openState < 1 || !c->host.third) return LM_PP_E_FAILED;
  return c->host.third(c->hostUser, w1, w2, w3);
}

int clientCollect(StdppClient* c, CollectRequest* r) {
  r->length = 0;
  if (!open(c)) return kFailed;
  // If either buffer is missing, both are replaced by the client's own. These are made once and
  // reused, so the next such call overwrites their contents.
  if (!r->text || !r->annot) {
    if (!c->textOut) c->textOut = static_cast<uint8_t*>(heap_Realloc(c->heap, nullptr, kClientBufferSize));
    if (!c->annotOut) c->annotOut = static_cast<uint8_t*>(heap_Realloc(c->heap, nullptr, kClientBufferSize));
    if (!c->textOut || !c->annotOut) return kNoMemory;
    r->text = c->textOut;
    r->annot = c->annotOut;
    r->capacity = kClientBufferSize;
  }
  LdrRecord* rec = nullptr;
  if (ldr_Create(0, c->heap, &rec) != 0) return kFailed;
  LmStatus s = c->table->GetMessage ? c->table->GetMessage(c->instance, rec) : LM_PP_E_FAILED;
  if (s != 0) {
    ldr_Free(rec);
    // "No more chunks" follows the normaliser's markers-only last chunk: the text has ended.
    if (s == LM_INPUT_END || s == LM_PP_E_NO_MORE_CHUNKS) {
      c->outOffset = 0;
      return kTextEnd;
    }
    return s == LM_INPUT_NONE_NOW ? -2 : kFailed;
  }
  auto channel = [&](int32_t id) -> LdrChannel* {
    LdrChannel* ch = nullptr;
    uint16_t cap = 0;
    return ldr_GetChannel(rec, id, &ch, &cap) == 0 ? ch : nullptr;
  };
  int result = kOk;
  if (LdrChannel* t = channel(LDR_CH_TEXT)) {
    LdrChannel* a = channel(LDR_CH_ANNOTATION);
    // Every copy is checked against the buffer it goes into.
    if (!a || t->used > r->capacity || a->used < t->used) {
      ldr_Free(rec);
      return kFailed;
    }
    if (t->used) {
      std::memcpy(r->text, t->data, t->used);
      std::memcpy(r->annot, a->data, t->used);
    }
    r->length = t->used;
  }
  uint32_t base = 0;
  if (r->markers) {
    LdrChannel* m = channel(LDR_CH_MARKER);
    if (!m) {
      ldr_Free(rec);
      return kFailed;
    }
    LdrChannel* strings = channel(LDR_CH_MARKER_STRING);
    const auto* recs = static_cast<const LdrMarker*>(m->data);
    for (uint16_t i = 0; i < m->used && result == kOk; ++i) {
      LdrMarker mk;
      std::memcpy(&mk, recs + i, sizeof mk);
      Node* n = heapNode(c->heap);
      if (!n) {
        result = kNoMemory;
        break;
      }
      n->type = mk.type;
      n->srcPos = mk.srcPos;
      n->srcLen = mk.srcLen;
      n->outPos = mk.outPos;
      n->outLen = mk.outLen;
      n->value = mk.value;
      if (ldr_MarkerHasString(mk.type)) {
        if (!strings) {
          heap_Free(c->heap, n);
          break;
        }
        const char* base39 = static_cast<const char*>(strings->data);
        // For a string marker, value is an offset into the string channel, and the terminator must
        // lie within its used bytes. With 10 used and an offset of 6, bytes 6 to 9 are searched; a
        // zero at 8 gives a length of 2 and a copy of 3 bytes.
        const void* nul = mk.value < strings->used
                              ? std::memchr(base39 + mk.value, 0, strings->used - mk.value)
                              : nullptr;
        if (!nul) {
          heap_Free(c->heap, n);
          result = kFailed;
          break;
        }
        size_t len = static_cast<const char*>(nul) - (base39 + mk.value);
        // The string is copied because the record that holds it is freed before this function
        // returns.
        char* copy = static_cast<char*>(r->markers->allocator().allocate(len + 1));
        if (!copy) {
          heap_Free(c->heap, n);
          result = kNoMemory;
          break;
        }
        std::memcpy(copy, base39 + mk.value, len + 1);
        n->str = copy;
      }
      r->markers->appendNode(n);
    }
    if (result != kOk) {
      r->markers->releaseAll();
    } else if (Node* first = r->markers->head()) {
      base = first->outPos;
      // The loop keeps positions inside the chunk and in rising order. With base 100 and 5 bytes
      // of text, last is 104, and the positions 100, 98, 107 become 100, 100, 104. Without text,
      // all of them become base.
      uint32_t last = r->length ? base + r->length - 1 : base;
      uint32_t prev = base;
      for (Node* n = first; n; n = n->next) {
        if (n->outPos < prev) n->outPos = prev;
        if (n->outPos > last) n->outPos = last;
        prev = n->outPos;
      }
    }
  }
  ldr_Free(rec);
  if (result != kOk) return result;
  if (r->markers) {
    // The first marker is taken as the start of the chunk and moved to outOffset: with base 100
    // and offset 2000, position 104 becomes 2004. The shift is signed because base may be the
    // larger one. It covers the whole list, so the caller should pass an empty one.
    r->markers->shiftFrom(0, int64_t(c->outOffset) - int64_t(base));
    // When markers are asked for, a chunk without one counts as a failure, but its text still
    // moves outOffset on.
    if (r->markers->empty()) {
      c->outOffset += r->length;
      return kFailed;
    }
  }
  c->outOffset += r->length;
  return kOk;
}

}  // namespace em
