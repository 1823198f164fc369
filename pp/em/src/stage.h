// The stage base every stage of the pipeline derives from, the chunk request of GetMessage, the
// stage service tables and the upstream reader through which a stage pulls the one before it.
#pragma once

#include <cstdint>

#include "alloc.h"
#include "markers.h"
#include "results.h"
#include "services.h"

namespace em {

// Stage service tables: 20 words of functions or objects, 20 user words.
inline constexpr uint32_t kStageTableSize = 20;
enum StageEntry : uint32_t {
  kStAlloc = 1,
  kStRealloc = 2,
  kStFree = 3,
  kStNodeAlloc = 4,
  kStChainRelease = 5,
  kStUserDict = 6,
  kStHost7 = 7,
  kStGiveBack = 13,
  kStUpstream = 16,   // the host text source for stage C, else the stage before
  kStPool = 17,
  kStClient = 19,     // the text normaliser client, stage D only
};

// States of the controller and of every stage.
inline constexpr int32_t kStateCreated = 0;
inline constexpr int32_t kStateReady = 2;
inline constexpr int32_t kStateProcessing = 4;
inline constexpr int32_t kStateEnding = 6;
inline constexpr int32_t kStateFailed = 10;

// Parameters inside the pipeline.
inline constexpr uint32_t kParamMarkerMask = 128;
inline constexpr uint32_t kParamChunkSize = 129;
inline constexpr uint32_t kParamCodePage = 131;
inline constexpr uint32_t kParamReadMode = 134;
inline constexpr uint32_t kParam250 = 250;
inline constexpr uint32_t kParam251 = 251;

struct ChunkEntry {
  uint32_t length;   // in: buffer capacity; out: bytes used
  uint8_t* data;
};
struct ChunkRequest {
  uint16_t count;      // in: entries with buffers; out: entries filled (3 text, 0 markers only)
  uint16_t capacity;   // entry slots, at least 3
  ChunkEntry* entries; // 0 text, 1 annotation, 2 marker counts
};

// Result protocol of every GetParam: *result null: allocated through alloc (user, size, 3);
// given but *size too small: -9. *size becomes the value's size.
int putParamResult(const void* value, uint32_t size, void** result, uint32_t* resultSize,
                   AllocFn alloc, void* allocUser);

class Stage {
 public:
  explicit Stage(int32_t sourceFlag) : sourceFlag_(sourceFlag) {}
  virtual ~Stage() = default;
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  virtual int Process(void* user, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
                      MarkerList* markers, uint32_t offset) = 0;
  virtual int Abort() = 0;
  virtual int ResetAll() = 0;
  virtual int Open(const void* const* table, void* const* users, uint32_t count);
  virtual int AtEnd() = 0;
  virtual int32_t GetState() { return state_; }
  virtual int GetParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
                       void* allocUser);
  virtual int SetParam(uint32_t id, const void* value, uint32_t size);
  virtual int ResetParam(uint32_t id);
  virtual int SetChunkSize(uint16_t size) = 0;
  virtual int ResetChunkSize() = 0;
  virtual int GetChunkSize(uint16_t* size) = 0;
  virtual int GetParam250(uint16_t* value) = 0;
  virtual int SetMarkerMask(uint32_t mask) = 0;
  virtual int ResetMarkerMask() = 0;
  virtual int GetMarkerMask(uint32_t* mask) = 0;
  virtual void SetState(int32_t state) { state_ = state; }
  virtual int BindUpstream(Stage* stage, void* user);
  virtual int BindSource(void* source);
  // The pipeline commands the controller passes on (stage D answers them).
  virtual int Command(uint32_t count, const char* const* words, uint32_t capacity, char* result);

  Stage* upstream() const { return upstream_; }
  void* upstreamUser() const { return upstreamUser_; }
  void* source() const { return source_; }
  BufferPool* pool() const { return pool_; }
  const Allocator& allocator() const { return alloc_; }
  uint16_t upstreamChunkSize() const { return upstreamChunk_; }

 protected:
  int32_t state_ = kStateCreated;
  Allocator alloc_{};
  BufferPool* pool_ = nullptr;
  void* poolUser_ = nullptr;
  int32_t sourceFlag_;
  Stage* upstream_ = nullptr;
  void* upstreamUser_ = nullptr;
  void* source_ = nullptr;
  uint16_t upstreamChunk_ = 0;
  uint16_t upstreamP250_ = 0;
};

// The answers that are the same in every stage but E.
class PlainMaskStage : public Stage {
 public:
  using Stage::Stage;
  int GetParam250(uint16_t* value) override {
    *value = 1;
    return kOk;
  }
  int SetMarkerMask(uint32_t) override { return kUnsupported; }
  int ResetMarkerMask() override { return kOk; }
  int GetMarkerMask(uint32_t* mask) override {
    *mask = 0xFFFFFFFFu;
    return kOk;
  }
};

// Pulls text from the stage before into the caller's pool buffer, with optional line wrapping.
class UpstreamReader {
 public:
  UpstreamReader() = default;
  virtual ~UpstreamReader() { destroy(); }
  UpstreamReader(const UpstreamReader&) = delete;
  UpstreamReader& operator=(const UpstreamReader&) = delete;

  virtual bool atEnd() const { return upstream_ ? atEnd_ : true; }
  virtual bool failed() const { return upstream_ ? failed_ : true; }
  // cursor: the address of the slot holding the pool buffer; the bytes land at data + offset.
  virtual void read(PoolBuffer** cursor, uint32_t room, uint32_t offset, MarkerList* markers);
  virtual uint32_t lastCount() const { return upstream_ ? last_ : 1; }
  virtual int bind(void* user, Stage* upstream, int owns, int appendLineFeed, uint16_t lineWidth);
  virtual void destroy();
  virtual void reset();

  Stage* upstream() const { return upstream_; }

 protected:
  Stage* upstream_ = nullptr;
  void* user_ = nullptr;
  uint32_t last_ = 0;
  bool atEnd_ = false;
  bool owns_ = false;
  bool appendLineFeed_ = false;
  uint16_t width_ = 0xFFFF;
  bool failed_ = false;
  uint32_t column_ = 0;
  bool trailPending_ = false;   // the last byte read was the lead byte of a pair
  uint32_t upstreamPos_ = 0;    // bytes the upstream delivered since the reset
  uint32_t inserted_ = 0;       // line feeds inserted since the reset
};

// Stage D's reader: control bytes that stage D itself writes never come from the input.
class ControlMappingReader : public UpstreamReader {
 public:
  void read(PoolBuffer** cursor, uint32_t room, uint32_t offset, MarkerList* markers) override;
};
// The mapping of ControlMappingReader over n bytes.
void mapControlBytes(uint8_t* bytes, uint32_t n);

}  // namespace em
