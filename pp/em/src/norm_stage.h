// Stage D: pulls the tagged text of stage A through its reader, lets the block scanner cut it
// into pieces, prepares each piece and feeds it to the embedded text normaliser, collects the
// normalised chunks, post-processes them and hands them to stage E.
#pragma once

#include "client.h"
#include "prepare.h"
#include "stage.h"

namespace em {

// What stage D needs of its block scanner.
class PieceScanner {
 public:
  virtual ~PieceScanner() = default;
  virtual int bindInput(UpstreamReader* reader, const Allocator& a) = 0;
  virtual int reset() = 0;
  virtual int resetAll() = 0;
  // One step into the window: a block type (> 0), -11 at the end of the text, -2 when input
  // is pending, any other negative a failure.
  virtual int step(uint8_t* window, uint32_t capacity, uint32_t* produced, MarkerList* markers) = 0;
  virtual int setReadMode(int32_t mode) = 0;
  virtual void toggleMarkOnly() {}
  virtual void toggleSmileyDel() {}
};

// Until the block scanner is built in: every read of the upstream is one ordinary piece.
class PlainPieceScanner : public PieceScanner {
 public:
  ~PlainPieceScanner() override;
  int bindInput(UpstreamReader* reader, const Allocator& a) override;
  int reset() override { return kOk; }
  int resetAll() override { return kOk; }
  int step(uint8_t* window, uint32_t capacity, uint32_t* produced, MarkerList* markers) override;
  int setReadMode(int32_t) override { return kOk; }

 private:
  UpstreamReader* in_ = nullptr;
  Allocator alloc_;
  PoolBuffer* buffer_ = nullptr;
};

inline constexpr uint32_t kScanBufferSize = 2048;
inline constexpr uint32_t kScanWindow = 928;
inline constexpr int kCodeMarkersOnly = 10;

class NormalisationStage : public PlainMaskStage {
 public:
  // The scanner is owned (made with newOwned through a).
  NormalisationStage(PieceScanner* scanner, const Allocator& a);
  ~NormalisationStage() override;

  int Open(const void* const* table, void* const* users, uint32_t count) override;
  int Process(void* user, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
              MarkerList* markers, uint32_t offset) override;
  int Abort() override;
  int ResetAll() override;
  int AtEnd() override { return state_ == kStateEnding ? 1 : 0; }
  int GetParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
               void* allocUser) override;
  int SetParam(uint32_t id, const void* value, uint32_t size) override;
  int SetChunkSize(uint16_t size) override;
  int ResetChunkSize() override {
    chunk_ = 1024;
    return kOk;
  }
  int GetChunkSize(uint16_t* size) override {
    *size = chunk_;
    return kOk;
  }
  int Command(uint32_t count, const char* const* words, uint32_t capacity, char* result) override;

 private:
  int startText();
  void endText();
  int restart();
  int reset();
  int resetAllDriver();
  int produce(CollectRequest* r, int* code);
  void handOver(bool last, int type, uint32_t start, uint32_t length);

  const void* table_[kStageTableSize] = {};
  void* users_[kStageTableSize] = {};
  uint32_t kept_ = 0;
  int32_t lastResult_ = 0;
  ControlMappingReader reader_;
  MarkerList own_;
  int32_t header_ = 1;
  uint32_t deliveredPos_ = 0;
  uint32_t passedPos_ = 0;
  uint16_t chunk_ = 1024;
  // A chunk too long for the caller waits here for the next pull.
  uint8_t carryText_[kClientBufferSize];
  uint8_t carryAnnot_[kClientBufferSize];
  uint32_t carryLength_ = 0;
  MarkerList carryMarks_;

  // The driver.
  uint8_t cache_ = 0;
  uint8_t markOnly_ = 0;
  Allocator driverAlloc_;
  int32_t dstate_ = 0;
  PieceScanner* scanner_;
  StdppClient* client_ = nullptr;
  MarkerList pending_;
  uint8_t scan_[kScanBufferSize];
  int32_t readMode_ = kReadSentence;
  MarkerList scanList_;
  uint32_t scanPos_ = 0, feedPos_ = 0, deliveredTotal_ = 0;
  int32_t postOffset_ = 0;
  int32_t endFlag_ = 0;
  int32_t lastType_ = -11;
  SenderState sender_;
};

}  // namespace em

namespace em {
// Stage D over the plain piece scanner.
Stage* newPlainNormalisationStage(const Allocator& a);
// Stage D over the block scanner where the module has it (EMPP_HAVE_BLOCK_SCANNER), else over the
// plain one.
Stage* newBlockNormalisationStage(const Allocator& a);
// The block scanner, from its own folder; made with newOwned through a, null without memory.
PieceScanner* newBlockScanner(const Allocator& a);
}  // namespace em
