// Counting heaps with fault injection. Handles are checked against the set of live heaps, and
// blocks against their heap, so a bad handle or a foreign block fails cleanly.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "coresvc/host.h"
#include "coresvc/handles.h"

namespace {

// The live blocks of one heap by address: open addressing with linear probing, so that an
// allocation costs no second allocation for its bookkeeping (every module allocates per chunk).
class BlockTable {
 public:
  struct Slot {
    void* block = nullptr;   // null: empty
    size_t size = 0;
  };

  size_t size() const { return count_; }

  Slot* find(void* block) {
    if (count_ == 0) return nullptr;
    for (size_t i = home(block);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.block == block) return &s;
      if (!s.block) return nullptr;
    }
  }

  void insert(void* block, size_t size) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t i = home(block);
    while (slots_[i].block) i = (i + 1) & mask_;
    slots_[i] = {block, size};
    ++count_;
  }

  // Moves later members of the probe run back into the hole, so that no tombstones build up.
  void erase(Slot* s) {
    size_t hole = static_cast<size_t>(s - slots_.data());
    for (size_t i = (hole + 1) & mask_; slots_[i].block; i = (i + 1) & mask_) {
      const size_t h = home(slots_[i].block);
      // The member may fill the hole only if its home is not after the hole on its run.
      if (((i - h) & mask_) >= ((i - hole) & mask_)) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = Slot{};
    --count_;
  }

  template <class F>
  void forEach(F f) const {
    for (const Slot& s : slots_)
      if (s.block) f(s.block);
  }

 private:
  size_t home(void* block) const {
    const uint64_t v = (reinterpret_cast<uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(v >> 32) & mask_;
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    count_ = 0;
    for (const Slot& s : old)
      if (s.block) insert(s.block, s.size);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

struct Heap {
  BlockTable blocks;
  size_t bytes = 0;
  size_t peak = 0;
  size_t attempts = 0;
  size_t failAt = 0;   // attempt number (1-based, absolute) that fails; 0 none
  size_t badFrees = 0;
};

std::mutex& lock() { return handleSet<Heap>().mutex; }

// The heap found last, under the lock: nearly every call names the same heap as the one before.
Heap* lastFound = nullptr;

Heap* find(void* handle) {
  if (handle && handle == lastFound) return lastFound;
  Heap* h = handleSet<Heap>().find(handle);
  if (h) lastFound = h;
  return h;
}

void addBytes(Heap* h, size_t size) {
  h->bytes += size;
  if (h->bytes > h->peak) h->peak = h->bytes;
}

// Counts one attempt; false when it is the one to fail.
bool attempt(Heap* h) {
  ++h->attempts;
  if (h->failAt != 0 && h->attempts == h->failAt) {
    h->failAt = 0;
    return false;
  }
  return true;
}

void* allocate(Heap* h, size_t size, bool zero) {
  if (!attempt(h)) return nullptr;
  // A zero-byte request still gets a distinct block.
  void* p = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
  if (!p) return nullptr;
  h->blocks.insert(p, size);
  addBytes(h, size);
  return p;
}

}  // namespace

extern "C" {

LM_SERVICE_API void* heap_Alloc(void* heap, size_t size) {
  std::lock_guard<std::mutex> g(lock());
  Heap* h = find(heap);
  return h ? allocate(h, size, false) : nullptr;
}

LM_SERVICE_API void* heap_Calloc(void* heap, size_t count, size_t size) {
  std::lock_guard<std::mutex> g(lock());
  Heap* h = find(heap);
  if (!h) return nullptr;
  if (size != 0 && count > SIZE_MAX / size) {
    attempt(h);
    return nullptr;
  }
  return allocate(h, count * size, true);
}

LM_SERVICE_API void* heap_Realloc(void* heap, void* block, size_t size) {
  std::lock_guard<std::mutex> g(lock());
  Heap* h = find(heap);
  if (!h) return nullptr;
  if (!block) return allocate(h, size, false);
  BlockTable::Slot* slot = h->blocks.find(block);
  if (!slot) {
    ++h->badFrees;
    return nullptr;
  }
  if (!attempt(h)) return nullptr;
  void* p = std::realloc(block, size ? size : 1);
  if (!p) return nullptr;
  h->bytes -= slot->size;
  addBytes(h, size);
  if (p == block) {
    slot->size = size;
  } else {
    h->blocks.erase(slot);
    h->blocks.insert(p, size);
  }
  return p;
}

LM_SERVICE_API void heap_Free(void* heap, void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> g(lock());
  Heap* h = find(heap);
  if (!h) return;
  BlockTable::Slot* slot = h->blocks.find(block);
  if (!slot) {
    ++h->badFrees;
    return;
  }
  h->bytes -= slot->size;
  h->blocks.erase(slot);
  std::free(block);
}

}  // extern "C"

void* coresvc_HeapCreate(void) { return handleSet<Heap>().create(); }

void coresvc_HeapDestroy(void* heap) {
  std::lock_guard<std::mutex> g(lock());
  Heap* h = handleSet<Heap>().take(heap);
  if (!h) return;
  if (h == lastFound) lastFound = nullptr;
  h->blocks.forEach([](void* p) { std::free(p); });
  delete h;
}

#define HEAP_QUERY(name, expr)                      \
  size_t name(void* heap) {                         \
    std::lock_guard<std::mutex> g(lock());          \
    Heap* h = find(heap);                           \
    return h ? (expr) : 0;                          \
  }
HEAP_QUERY(coresvc_HeapLiveBlocks, h->blocks.size())
HEAP_QUERY(coresvc_HeapLiveBytes, h->bytes)
HEAP_QUERY(coresvc_HeapPeakBytes, h->peak)
HEAP_QUERY(coresvc_HeapBadFrees, h->badFrees)
HEAP_QUERY(coresvc_HeapAttempts, h->attempts)
#undef HEAP_QUERY

void coresvc_HeapFailAt(void* heap, size_t n) {
  std::lock_guard<std::mutex> g(lock());
  Heap* h = find(heap);
  if (h) h->failAt = n ? h->attempts + n : 0;
}
