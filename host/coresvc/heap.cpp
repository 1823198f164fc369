// Counting heaps with fault injection. Handles are checked against the set of live heaps, and
// blocks against their heap, so a bad handle or a foreign block fails cleanly.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "coresvc/host.h"
#include "coresvc/handles.h"

namespace {

struct Heap {
  std::unordered_map<void*, size_t> blocks;
  size_t bytes = 0;
  size_t attempts = 0;
  size_t failAt = 0;   // attempt number (1-based, absolute) that fails; 0 none
  size_t badFrees = 0;
};

std::mutex& lock() { return handleSet<Heap>().mutex; }
Heap* find(void* handle) { return handleSet<Heap>().find(handle); }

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
  h->blocks.emplace(p, size);
  h->bytes += size;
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
  auto it = h->blocks.find(block);
  if (it == h->blocks.end()) {
    ++h->badFrees;
    return nullptr;
  }
  if (!attempt(h)) return nullptr;
  void* p = std::realloc(block, size ? size : 1);
  if (!p) return nullptr;
  h->bytes = h->bytes - it->second + size;
  h->blocks.erase(it);
  h->blocks.emplace(p, size);
  return p;
}

LM_SERVICE_API void heap_Free(void* heap, void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> g(lock());
  Heap* h = find(heap);
  if (!h) return;
  auto it = h->blocks.find(block);
  if (it == h->blocks.end()) {
    ++h->badFrees;
    return;
  }
  h->bytes -= it->second;
  h->blocks.erase(it);
  std::free(block);
}

}  // extern "C"

void* coresvc_HeapCreate(void) { return handleSet<Heap>().create(); }

void coresvc_HeapDestroy(void* heap) {
  std::lock_guard<std::mutex> g(lock());
  Heap* h = handleSet<Heap>().take(heap);
  if (!h) return;
  for (auto& [p, size] : h->blocks) std::free(p);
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
HEAP_QUERY(coresvc_HeapBadFrees, h->badFrees)
HEAP_QUERY(coresvc_HeapAttempts, h->attempts)
#undef HEAP_QUERY

void coresvc_HeapFailAt(void* heap, size_t n) {
  std::lock_guard<std::mutex> g(lock());
  Heap* h = find(heap);
  if (h) h->failAt = n ? h->attempts + n : 0;
}
