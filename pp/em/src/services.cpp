/*
 * Connects the pipeline to its host and to the resource's heap. The service functions take a
 * ServiceUser as their user word and reach the host's functions or the heap through it;
 * buildServices makes the table of those words and freeServices takes it apart. On top of the
 * allocator lie owned blocks, which remember how to free themselves, and a pool that lists the
 * buffers it has given out. Both text sources report a read alike: the byte count in last_ and the
 * end of the text in atEnd_, with kOk for either.
 */
#include "services.h"

#include <cstring>

namespace em {

namespace {

ServiceUser* su(void* user) { return static_cast<ServiceUser*>(user); }
void* heapOf(void* user) { return su(user) && su(user)->rsrc ? su(user)->rsrc->heap : nullptr; }

int svcRead(void* user, char* buffer, uint32_t* length) {
  ServiceUser* u = su(user);
  if (!u || !u->spec || !u->spec->readInput) return -3;
  uint32_t n = *length;
  LmStatus s = u->spec->readInput(u->hostUser, &n, buffer);
  *length = n;
  if (s == 0) return 0;
  // Component and code must both match, and HostTextSource::read depends on -5 to tell the end of
  // the text from a failure.
  if (lm_Component(s) == LM_COMP_INPUT && lm_Code(s) == LM_CODE_END_OF_INPUT) return -5;
  return -3;
}

void* svcAlloc(void* user, size_t size, int) { return heap_Alloc(heapOf(user), size); }
void* svcRealloc(void* user, void* block, size_t size) {
  return heap_Realloc(heapOf(user), block, size);
}
void svcFree(void* user, void* block) {
  if (block) heap_Free(heapOf(user), block);
}

Node* svcNodeAlloc(void* user) {
  auto* n = static_cast<Node*>(heap_Alloc(heapOf(user), sizeof(Node)));
  if (n) std::memset(n, 0, sizeof *n);
  return n;
}

void svcChainRelease(void* user, Node* first) {
  void* heap = heapOf(user);
  while (first) {
    // The link is read before its node is freed. A string is freed only for marker types that
    // carry one.
    Node* next = first->next;
    if (ldr_MarkerHasString(first->type) && first->str) heap_Free(heap, first->str);
    heap_Free(heap, first);
    first = next;
  }
}

int svcUserDict(void* user, const char* word, char* buffer, uint32_t* length) {
  ServiceUser* u = su(user);
  LmResource* r = u ? u->rsrc : nullptr;
  LmNamedObject* object = nullptr;
  if (!r || !r->objects || objc_GetObject(r->objects, "WORD_DCTEG", &object) != 0 || !object)
    return -1;
  auto* iface = static_cast<const LmUserDictInterface*>(object->iface);
  uint32_t n = *length & 0xFFFF;
  LmStatus s = iface && iface->Lookup ? iface->Lookup(r, word, &n, buffer) : LM_PP_E_FAILED;
  // The object is given back before the status is judged, so that success and failure both release
  // it.
  objc_ReleaseObject(r->objects, "WORD_DCTEG");
  if (s == 0) {
    *length = n & 0xFFFF;
    return 1;
  }
  *length = 0;
  return (lm_Code(s) == 0 || lm_Code(s) == 8) ? -1 : -2;
}

LmStatus svcGiveBack(void* user, uint32_t length, const char* text) {
  ServiceUser* u = su(user);
  if (!u || !u->spec || !u->spec->giveBack) return LM_PP_E_FAILED;
  return u->spec->giveBack(u->hostUser, length, text);
}

}  // namespace

// The position is the service index, so the nulls must stay: they keep give-back at 13, where the
// pipeline looks for it.
void* const kHostServices[kServiceCount] = {
    serviceWord(&svcRead),     serviceWord(&svcAlloc),        serviceWord(&svcRealloc),
    serviceWord(&svcFree),     serviceWord(&svcNodeAlloc),    serviceWord(&svcChainRelease),
    serviceWord(&svcUserDict), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    serviceWord(&svcGiveBack), nullptr, nullptr,
};

LmStatus buildServices(PpSpecificResource* spec, void* hostUser, LmResource* rsrc, void* client,
                       void*** users, uint32_t* count) {
  *users = nullptr;
  *count = 0;
  if (!spec || spec->kind != 0 || !spec->readInput || !spec->giveBack) return LM_PP_E_INVALID_ARG;
  auto** table = static_cast<void**>(heap_Alloc(rsrc->heap, kServiceCount * sizeof(void*)));
  if (!table) return LM_PP_E_NO_MEMORY;
  auto* user = static_cast<ServiceUser*>(heap_Alloc(rsrc->heap, sizeof(ServiceUser)));
  if (!user) {
    heap_Free(rsrc->heap, table);
    return LM_PP_E_NO_MEMORY;
  }
  *user = ServiceUser{spec, hostUser, rsrc};
  for (uint32_t i = 0; i < kServiceCount; ++i) table[i] = nullptr;
  // One ServiceUser is shared by all words up to give-back; the client word holds the caller's own
  // pointer.
  for (uint32_t i = 0; i <= kSvcGiveBack; ++i) table[i] = user;
  table[kSvcClient] = client;
  *users = table;
  *count = kServiceCount;
  return 0;
}

void freeServices(LmResource* rsrc, void** users, uint32_t count) {
  if (!users || !rsrc) return;
  // The shared ServiceUser is freed once, through word 0, and before the table that holds its
  // address. The client word is not freed.
  if (count > 0 && users[0]) heap_Free(rsrc->heap, users[0]);
  heap_Free(rsrc->heap, users);
}

Allocator allocatorFrom(const void* const* s, void* const* u) {
  Allocator a;
  a.alloc = serviceFn<AllocFn>(s, kSvcAlloc);
  a.allocUser = u[kSvcAlloc];
  a.free = serviceFn<FreeFn>(s, kSvcFree);
  a.freeUser = u[kSvcFree];
  a.realloc = serviceFn<ReallocFn>(s, kSvcRealloc);
  a.reallocUser = u[kSvcRealloc];
  return a;
}

void* ownedAlloc(const Allocator& a, size_t size) {
  // A block that could not be freed later is not made. The header in front of it keeps the free
  // function and its user, so ownedFree needs nothing but the block.
  if (!a.free) return nullptr;
  auto* h = static_cast<OwnedHeader*>(a.allocate(sizeof(OwnedHeader) + size));
  if (!h) return nullptr;
  h->free = a.free;
  h->user = a.freeUser;
  return h + 1;
}

void ownedFree(void* block) {
  if (!block) return;
  OwnedHeader* h = static_cast<OwnedHeader*>(block) - 1;
  h->free(h->user, h);
}

void BufferPool::init(const Allocator& a) {
  alloc_ = a;
  // The list is dropped without freeing anything, so init belongs before the first get.
  list_ = nullptr;
}

int BufferPool::get(PoolBuffer** slots, uint32_t size, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) slots[i] = nullptr;
  if (size > kPoolMaxSize) return kNoMemory;
  for (uint32_t i = 0; i < n; ++i) {
    auto* b = static_cast<PoolBuffer*>(alloc_.allocate(sizeof(PoolBuffer) + size));
    auto* e = b ? static_cast<Entry*>(alloc_.allocate(sizeof(Entry))) : nullptr;
    if (!e) {
      alloc_.release(b);
      // The request is met in full or not at all: if the second of two buffers fails, the first
      // goes back and both slots are null.
      put(slots, i);
      return kNoMemory;
    }
    b->capacity = uint16_t(size);
    b->length = 0;
    b->reserved = 0;
    *e = Entry{b, list_};
    list_ = e;
    slots[i] = b;
  }
  return kOk;
}

int BufferPool::put(PoolBuffer** slots, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    // Null slots are skipped and used ones set to null, so putting the same slots twice does no
    // harm.
    if (slots[i]) releaseOne(slots[i]);
    slots[i] = nullptr;
  }
  return kOk;
}

int BufferPool::releaseOne(PoolBuffer* b) {
  // at points to the link that leads to an entry, so the head needs no special case. A buffer that
  // is not listed is left alone and gives kFailed.
  for (Entry** at = &list_; *at; at = &(*at)->next) {
    if ((*at)->buffer != b) continue;
    Entry* e = *at;
    *at = e->next;
    alloc_.release(e->buffer);
    alloc_.release(e);
    return kOk;
  }
  return kFailed;
}

void BufferPool::releaseAll() {
  while (list_) releaseOne(list_->buffer);
}

uint32_t BufferPool::outstanding() const {
  uint32_t n = 0;
  for (Entry* e = list_; e; e = e->next) ++n;
  return n;
}

int HostTextSource::bind(void* user, ReadTextFn read) {
  user_ = user;
  last_ = 0;
  atEnd_ = false;
  failure_ = 0;
  // A null read keeps the earlier function, which lets process restart the source for each text.
  if (read) read_ = read;
  return read_ ? kOk : kFailed;
}

int HostTextSource::read(uint8_t* buffer, uint32_t* room, MarkerList*) {
  last_ = 0;
  atEnd_ = false;
  failure_ = 0;
  if (!read_) return kOk;
  uint32_t n = *room;
  int r = read_(user_, reinterpret_cast<char*>(buffer), &n);
  // The end is no error here: last_ stays 0, atEnd_ is set and *room is not changed.
  if (r == kTextEnd) {
    atEnd_ = true;
    return kOk;
  }
  if (r != 0) {
    failure_ = r;
    return r;
  }
  // A host count above the room is cut, which keeps the loop below inside the buffer.
  if (n > *room) n = *room;
  if (n == 0) {
    atEnd_ = true;
    return kOk;
  }
  // The end-of-file bytes of old text files become line feeds.
  for (uint32_t i = n; i > 0 && buffer[i - 1] == 0x1A; --i) buffer[i - 1] = '\n';
  last_ = n;
  *room = n;
  return kOk;
}

void BufferTextSource::set(uint32_t length, const uint8_t* data, uintptr_t second,
                           MarkerList* markers, uint32_t base) {
  // Without data the earlier pointer is kept and read from its start again with the new length.
  // The bytes are not copied, so they must outlive the reads.
  if (data) {
    data_ = data;
    second_ = second;
  }
  remaining_ = length;
  consumed_ = 0;
  last_ = 0;
  atEnd_ = false;
  markers_.releaseAll();
  if (markers) markers_.takeOver(markers);
  base_ = base;
}

int BufferTextSource::read(uint8_t* buffer, uint32_t* room, MarkerList* markers) {
  if (markers) markers->releaseAll();
  last_ = 0;
  if (!data_) return kOk;
  // The end is reported by the read after the last byte, not by the one that delivers it.
  if (remaining_ == 0) {
    atEnd_ = true;
    return kOk;
  }
  uint32_t n = remaining_ < *room ? remaining_ : *room;
  std::memcpy(buffer, data_ + consumed_, n);
  last_ = n;
  MarkerList part;
  // The limit is the marker position just behind the copied bytes: base 200, 50 consumed and 30
  // read give 280. It must be worked out before consumed_ moves on. If the caller wants no
  // markers, the split-off part goes back to the front.
  markers_.splitBelow(base_ + consumed_ + n, &part);
  if (markers) markers->takeOver(&part);
  else markers_.prependList(&part);
  consumed_ += n;
  remaining_ -= n;
  *room = n;
  return kOk;
}

}  // namespace em
