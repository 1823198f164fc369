// The host services the stages reach the host through, the buffer pool text moves in between
// stages, and the two text sources (host input, an in-memory buffer).
#pragma once

#include <cstdint>

#include "alloc.h"
#include "lm/module.h"
#include "markers.h"
#include "results.h"

namespace em {

// Host services table: 16 entries (functions as untyped words) and 16 user words.
inline constexpr uint32_t kServiceCount = 16;
enum Service : uint32_t {
  kSvcRead = 0,
  kSvcAlloc = 1,
  kSvcRealloc = 2,
  kSvcFree = 3,
  kSvcNodeAlloc = 4,
  kSvcChainRelease = 5,
  kSvcUserDict = 6,
  kSvcHost7 = 7,
  kSvcGiveBack = 13,
  kSvcClient = 14,
};

typedef int (*ReadTextFn)(void* user, char* buffer, uint32_t* length);
typedef int (*UserDictFn)(void* user, const char* word, char* buffer, uint32_t* length);
typedef LmStatus (*GiveBackFn)(void* user, uint32_t length, const char* text);

// One per instance: what every host service needs.
struct ServiceUser {
  PpSpecificResource* spec;
  void* hostUser;
  LmResource* rsrc;
};

extern void* const kHostServices[kServiceCount];

// Builds the user-word table (and its user record) for one instance. 0, LM_PP_E_INVALID_ARG for
// a resource other than kind 0 with both functions, LM_PP_E_NO_MEMORY.
LmStatus buildServices(PpSpecificResource* spec, void* hostUser, LmResource* rsrc, void* client,
                       void*** users, uint32_t* count);
void freeServices(LmResource* rsrc, void** users, uint32_t count);

// Service entries as functions.
template <class Fn>
Fn serviceFn(const void* const* table, uint32_t i) {
  return reinterpret_cast<Fn>(const_cast<void*>(table[i]));
}
template <class Fn>
void* serviceWord(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// Allocator from services 1 (alloc), 3 (free) and 2 (realloc).
Allocator allocatorFrom(const void* const* services, void* const* users);

// Pool buffer: 8-byte header, then capacity data bytes.
struct PoolBuffer {
  uint16_t capacity;
  uint16_t length;
  uint32_t reserved;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(sizeof(PoolBuffer) == 8);
inline constexpr uint32_t kPoolMaxSize = 65527;

class BufferPool {
 public:
  void init(const Allocator& a);
  // n slots get buffers of size bytes; 0 or -9 (nothing kept from this call).
  int get(PoolBuffer** slots, uint32_t size, uint32_t n);
  int put(PoolBuffer** slots, uint32_t n);
  int releaseOne(PoolBuffer* buffer);
  void releaseAll();
  uint32_t outstanding() const;

 private:
  struct Entry {
    PoolBuffer* buffer;
    Entry* next;
  };
  Allocator alloc_;
  Entry* list_ = nullptr;
};

// Text sources, read by stage C (host) and by the text normaliser's feed (buffer).
class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual bool atEnd() const = 0;
  virtual bool failed() const = 0;
  virtual bool noData() const = 0;
  virtual uint32_t position() const = 0;
  virtual int read(uint8_t* buffer, uint32_t* room, MarkerList* markers) = 0;
  virtual uint32_t lastCount() const = 0;
};

class HostTextSource : public TextSource {
 public:
  int bind(void* user, ReadTextFn read);
  bool atEnd() const override { return atEnd_; }
  bool failed() const override { return !read_ || failure_ < 0; }
  bool noData() const override { return !read_; }
  uint32_t position() const override { return 0; }
  // room in: the buffer's room; the bytes read are in lastCount().
  int read(uint8_t* buffer, uint32_t* room, MarkerList* markers) override;
  uint32_t lastCount() const override { return last_; }

 private:
  ReadTextFn read_ = nullptr;
  void* user_ = nullptr;
  uint32_t last_ = 0;
  bool atEnd_ = false;
  int32_t failure_ = 0;
};

class BufferTextSource : public TextSource {
 public:
  BufferTextSource() = default;
  void configure(const MarkerList& settings) { markers_.copySettings(settings); }
  ~BufferTextSource() override { markers_.releaseAll(); }
  // Takes over the markers of the given list (left empty).
  void set(uint32_t length, const uint8_t* data, uintptr_t second, MarkerList* markers,
           uint32_t base);
  bool atEnd() const override { return second_ ? false : atEnd_; }
  bool failed() const override { return !data_; }
  bool noData() const override { return !data_; }
  uint32_t position() const override { return base_ + consumed_; }
  int read(uint8_t* buffer, uint32_t* room, MarkerList* markers) override;
  uint32_t lastCount() const override { return last_; }
  MarkerList& markers() { return markers_; }

 protected:
  void setLast(uint32_t n) { last_ = n; }

 private:
  const uint8_t* data_ = nullptr;
  uintptr_t second_ = 0;
  uint32_t remaining_ = 0;
  uint32_t consumed_ = 0;
  uint32_t last_ = 0;
  bool atEnd_ = false;
  MarkerList markers_;
  uint32_t base_ = 0;
};

}  // namespace em
