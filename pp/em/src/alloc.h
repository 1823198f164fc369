// Memory of the e-mail preprocessor: every block comes through an Allocator made from the host
// services, and objects that free themselves carry their free function in a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace em {

// flag: 0 an ordinary block, 1 a block handed over to the caller of the pipeline, 3 a result
// buffer of GetParam; the host services ignore it.
typedef void* (*AllocFn)(void* user, size_t size, int flag);
typedef void (*FreeFn)(void* user, void* block);
typedef void* (*ReallocFn)(void* user, void* block, size_t size);

struct Allocator {
  AllocFn alloc = nullptr;
  void* allocUser = nullptr;
  FreeFn free = nullptr;
  void* freeUser = nullptr;
  ReallocFn realloc = nullptr;
  void* reallocUser = nullptr;

  bool complete() const { return alloc && free && realloc; }
  void* allocate(size_t size) const { return alloc ? alloc(allocUser, size, 0) : nullptr; }
  void* allocateForCaller(size_t size) const { return alloc ? alloc(allocUser, size, 1) : nullptr; }
  void release(void* block) const {
    if (free && block) free(freeUser, block);
  }
  void* resize(void* block, size_t size) const {
    return realloc ? realloc(reallocUser, block, size) : nullptr;
  }
};

// Header in front of an owned block: the block frees itself through it.
struct OwnedHeader {
  FreeFn free;
  void* user;
};
static_assert(sizeof(OwnedHeader) % alignof(std::max_align_t) == 0 ||
              sizeof(OwnedHeader) == 16);

void* ownedAlloc(const Allocator& a, size_t size);
void ownedFree(void* block);

// Constructs T in an owned block; null without memory.
template <class T, class... Args>
T* newOwned(const Allocator& a, Args&&... args) {
  void* p = ownedAlloc(a, sizeof(T));
  return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}
template <class T>
void deleteOwned(T* object) {
  if (!object) return;
  object->~T();
  ownedFree(object);
}

}  // namespace em
