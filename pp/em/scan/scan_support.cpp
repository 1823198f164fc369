#include <cstdlib>
#include <cstring>

#include "scanner_core.h"

namespace em::scan {
namespace {

thread_local const Allocator* tCurrent = nullptr;

// In front of every flex block: who frees it.
struct FlexBlockHeader {
  FreeFn free;
  void* user;
};
constexpr size_t kHeader = 16;
static_assert(sizeof(FlexBlockHeader) <= kHeader);

}  // namespace

int& flexKeep() {
  thread_local int keep = 0;
  return keep;
}

FlexAllocScope::FlexAllocScope(const Allocator* a) : saved_(tCurrent) { tCurrent = a; }
FlexAllocScope::~FlexAllocScope() { tCurrent = saved_; }

void* flexAlloc(size_t size) {
  const Allocator* a = tCurrent;
  if (!a || !a->alloc || !a->free) return nullptr;
  auto* p = static_cast<unsigned char*>(a->allocate(size + kHeader));
  if (!p) return nullptr;
  auto* h = reinterpret_cast<FlexBlockHeader*>(p);
  h->free = a->free;
  h->user = a->freeUser;
  return p + kHeader;
}

// flex drops its pointer when a resize fails, and every buffer of ours has a fixed size: the
// block is freed and the resize refused, so flex reports its error without leaking.
void* flexRealloc(void* block, size_t) {
  flexFree(block);
  return nullptr;
}

void flexFree(void* block) {
  if (!block) return;
  auto* p = static_cast<unsigned char*>(block) - kHeader;
  auto* h = reinterpret_cast<FlexBlockHeader*>(p);
  h->free(h->user, p);
}

int addMarker(MarkerList* list, int id, uint32_t inPos, uint32_t inLen, uint32_t outPos,
              uint32_t outLen, uint32_t value, const char* string) {
  uint32_t type, sub;
  if (!markerTypeOf(id, &type, &sub)) return -4;
  if (type == 1 || type == 0x10) {
    uint32_t v = markerStoredValue(id, value);
    return type == 1 ? list->addAnchor(outPos, outLen, v, inPos, inLen)
                     : list->addAttribute(outPos, outLen, v, inPos, inLen);
  }
  if (markerIdIsString(id)) {
    const Allocator& a = list->allocator();
    if (!a.alloc) return -1;
    size_t len = string ? std::strlen(string) : 0;
    char* copy = static_cast<char*>(a.allocate(len + 1));
    if (!copy) return -2;
    if (len) std::memcpy(copy, string, len);
    copy[len] = 0;
    int r = list->add(type, inPos, inLen, outPos, outLen, 0, copy);
    if (r != 0) a.release(copy);
    return r;
  }
  return list->add(type, inPos, inLen, outPos, outLen, markerStoredValue(id, value));
}

}  // namespace em::scan
