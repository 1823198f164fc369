// The pipeline controller: owns stages C, B, A, D and E, the buffer pool and the host text
// source, answers parameters and commands, and turns one pull of stage E into one chunk.
#pragma once

#include "input_stage.h"
#include "stage.h"

namespace em {

class Pipeline {
 public:
  // Null when the allocator cannot be had or a stage could not be built. makeD replaces the
  // build's stage D (for tests of other stage D forms).
  using StageDMaker = Stage* (*)(void* rsrc1, void* rsrc2, const Allocator& a);
  static Pipeline* create(void* rsrc1, void* rsrc2, const void* const* services,
                          void* const* users, uint32_t count, StageDMaker makeD = nullptr);
  static void destroy(Pipeline* p);

  int process(ChunkRequest* request, Node** chain);
  int getParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc, void* allocUser);
  int setParam(uint32_t id, const void* value, uint32_t size);
  int resetParam(uint32_t id);
  int command(uint32_t count, const char* const* words, uint32_t capacity, char* result);

  int32_t state() const { return state_; }
  Stage* stage(int i) const { return stages_[i]; }
  const Allocator& allocator() const { return alloc_; }
  BufferPool& pool() { return pool_; }

  Pipeline(void* rsrc1, void* rsrc2, const Allocator& a, StageDMaker makeD);
  ~Pipeline();

 private:
  int open(const void* const* services, void* const* users, uint32_t count);
  int abort();
  int reset();
  int deliver(ChunkRequest* r, PoolBuffer** slots, uint32_t slotCount, MarkerList* list);

  int32_t state_ = kStateCreated;
  uint16_t chunk_ = 1024;
  uint16_t mask_ = 0;
  BufferPool pool_;
  Allocator alloc_;
  void* client_ = nullptr;
  ReadTextFn read_ = nullptr;
  void* readUser_ = nullptr;
  NodeAllocFn nodeAlloc_ = nullptr;
  void* nodeUser_ = nullptr;
  ChainReleaseFn chainRelease_ = nullptr;
  void* releaseUser_ = nullptr;
  UserDictFn dict_ = nullptr;
  void* dictUser_ = nullptr;
  HostTextSource source_;
  Stage* stages_[5] = {};   // C, B, A, D, E
  Stage* last_ = nullptr;
  uint32_t outPos_ = 0;
};

enum : int { kStageC = 0, kStageB = 1, kStageA = 2, kStageD = 3, kStageE = 4 };

}  // namespace em
