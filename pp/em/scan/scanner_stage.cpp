/*
 * Runs a scanner as a pipeline stage that turns the text of the stage before it into buffers and
 * markers. Open ties the reader to the upstream stage and gives the scanner its reader, pool and
 * chunk size; the first Process in the ready state goes through Start, which resets the scanner
 * and binds both again. Process then steps the scanner into one buffer per call until it reports
 * the end, which makes the stage ready for another text. The stage owns its scanner and deletes
 * it.
 */
#include "scanner_stage.h"

#include <cstring>

#include "stage_factory.h"

namespace em::scan {

// The scanner interface is a second base: the block starts at the complete object.
void deleteScanner(Scanner* s) {
  if (!s) return;
  // The cast needs a living object, so it comes before the destructor. ownedFree needs the address
  // of the complete object, because the header lies in front of that.
  void* whole = dynamic_cast<void*>(s);
  s->~Scanner();
  ownedFree(whole);
}

ScannerStage::ScannerStage(Scanner* scanner, uint16_t lineWidth, bool keepsReadMode)
    : PlainMaskStage(0), scanner_(scanner), lineWidth_(lineWidth),
      keepsReadMode_(keepsReadMode) {
  if (!scanner_) {
    last_ = kNoMemory;
    state_ = kStateFailed;
  } else if (scanner_->State() == kScanError || scanner_->State() == -2) {
    last_ = kFailed;
    state_ = kStateFailed;
  }
}

ScannerStage::~ScannerStage() {
  if (scanner_) {
    scanner_->DropStaging();
    deleteScanner(scanner_);
  }
}

int ScannerStage::Open(const void* const* table, void* const* users, uint32_t count) {
  int r = Stage::Open(table, users, count);
  atEnd_ = true;
  if (r != 0) return r;
  if (!upstream_) return kFailed;
  upstream_->SetChunkSize(chunk_);
  if (reader_.bind(upstreamUser_, upstream_, 0, 0, lineWidth_) != 0) return kNotOpened;
  if (!scanner_) return kFailed;
  if (scanner_->TakeServices(table, users, count) != 0) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  scanner_->BindInput(&reader_, pool_, chunk_);
  if (!alloc_.alloc || !alloc_.free) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  return kOk;
}

// Called by Process when a text begins. A failed Reset puts the stage in the failed state, while a
// failed bind leaves it ready, so the next Process tries again.
int ScannerStage::Start() {
  ended_ = false;
  total_ = 0;
  if (scanner_->Reset() < 0) {
    last_ = kFailed;
    state_ = kStateFailed;
    return last_;
  }
  last_ = kOk;
  if (reader_.bind(upstreamUser_, upstream_, 0, 0, lineWidth_) != 0) return kNotOpened;
  scanner_->BindInput(&reader_, pool_, chunk_);
  return last_;
}

int ScannerStage::End() {
  ended_ = true;
  if (scanner_) scanner_->ClearMarkers();
  return kOk;
}

int ScannerStage::Process(void*, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
                          MarkerList* markers, uint32_t offset) {
  if (!slotCount || *slotCount == 0 || !slots) return kFailed;
  if (state_ == kStateEnding) {
    state_ = kStateReady;
    return kStageEnd;
  }
  if (state_ != kStateReady && state_ != kStateProcessing) return kFailed;
  if (state_ == kStateReady) {
    if (Start() != 0) return kFailed;
    state_ = kStateProcessing;
  }
  if (ended_) {
    End();
    state_ = kStateReady;
    return kStageEnd;
  }
  uint32_t cap = chunk_ < maximum ? chunk_ : maximum;
  if (!slots[0]) {
    if (!pool_ || pool_->get(slots, cap + offset, 1) != 0) return kFailed;
  }
  PoolBuffer* b = slots[0];
  b->length = 0;
  // This check keeps the subtraction below from wrapping. With a capacity of 1024, an offset of
  // 100 and a wanted 1024 bytes, cap becomes 924.
  if (offset >= b->capacity) return kFailed;
  if (cap > uint32_t(b->capacity) - offset) cap = b->capacity - offset;
  ScanWindow w;
  // The cast loses nothing: cap is at most chunk_, which is 16 bits wide itself.
  w.capacity = uint16_t(cap);
  w.address = b->data() + offset;
  w.markers = markers;
  int r = kStepPending;
  // A step that found nothing yet is tried again: the stage before may have produced nothing
  // in one pull without having ended.
  for (int i = 0; i < kPendingSteps && r == kStepPending; ++i) r = scanner_->Step(&w);
  if (r == kStageEnd) {
    End();
    state_ = kStateReady;
    return kStageEnd;
  }
  // Any other result below 1 ends in kFailed with the state still at processing, so the next call
  // steps on without going through Start.
  if (r >= 1) {
    b->length = w.produced;
    total_ += w.produced;
    return kOk;
  }
  return kFailed;
}

int ScannerStage::Abort() {
  if (state_ == kStateProcessing) {
    End();
    state_ = kStateEnding;
  }
  if (state_ == kStateProcessing || state_ == kStateEnding) state_ = kStateReady;
  atEnd_ = true;
  return kOk;
}

int ScannerStage::ResetAll() {
  int r = Abort();
  if (!scanner_) return r == 0 ? kFailed : r;
  if (scanner_->ResetAll() < 0 && scanner_->State() != kScanNoInput) return kFailed;
  return r;
}

// Asks the upstream stage only when ready. Once that has answered 0, atEnd_ stays false and the
// answer stays 0 until Open or Abort sets it again.
int ScannerStage::AtEnd() {
  if (!atEnd_) return 0;
  if (state_ != kStateReady) return 1;
  int e = upstream_ ? upstream_->AtEnd() : 1;
  atEnd_ = e != 0;
  return e;
}

int ScannerStage::GetParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
                           void* allocUser) {
  if (!keepsReadMode_ || id != kParamReadMode)
    return Stage::GetParam(id, result, resultSize, alloc, allocUser);
  if (state_ == kStateFailed) return kFailed;
  int32_t mode = scanner_ ? scanner_->ReadMode() : kReadSentence;
  return putParamResult(&mode, 4, result, resultSize, alloc, allocUser);
}

int ScannerStage::SetParam(uint32_t id, const void* value, uint32_t size) {
  if (!keepsReadMode_ || id != kParamReadMode) return Stage::SetParam(id, value, size);
  if (state_ == kStateFailed) return kFailed;
  if (state_ == kStateProcessing || state_ == kStateEnding) return kNotAllowed;
  if (!value || size < 4) return kFailed;
  int32_t mode;
  std::memcpy(&mode, value, 4);
  // An unknown mode is not an error: it becomes kReadSentence and the call still succeeds.
  if (mode != kReadSpell && mode != kReadSentence) mode = kReadSentence;
  if (scanner_) scanner_->SetReadMode(mode);
  return kOk;
}

int ScannerStage::ResetParam(uint32_t id) {
  if (!keepsReadMode_ || id != kParamReadMode) return Stage::ResetParam(id);
  if (state_ == kStateFailed) return kFailed;
  if (state_ == kStateProcessing || state_ == kStateEnding) return kNotAllowed;
  if (scanner_) scanner_->SetReadMode(kReadSentence);
  return kOk;
}

// A size above the pool's maximum is cut without an error. The scanner gets the new size at the
// next Start or Open, the upstream stage only at Open.
int ScannerStage::SetChunkSize(uint16_t size) {
  chunk_ = size > kPoolMaxSize ? uint16_t(kPoolMaxSize) : size;
  return kOk;
}
int ScannerStage::ResetChunkSize() {
  chunk_ = 1024;
  return kOk;
}
int ScannerStage::GetChunkSize(uint16_t* size) {
  *size = chunk_;
  return kOk;
}

}  // namespace em::scan

namespace em {

namespace {
// The stage takes over the scanner, so it is deleted here only when no stage could be made. A null
// scanner still gives a stage, in the failed state.
Stage* newScannerStage(const Allocator& a, scan::Scanner* scanner, uint16_t width, bool readMode) {
  Stage* s = newOwned<scan::ScannerStage>(a, scanner, width, readMode);
  if (!s && scanner) scan::deleteScanner(scanner);
  return s;
}
}  // namespace

Stage* newScannerStageB(const Allocator& a) {
  return newScannerStage(a, scan::newDemuxEscScanner(a), 0xFFFF, true);
}

Stage* newScannerStageA(const Allocator& a) {
  return newScannerStage(a, scan::newEmTagCtxScanner(a), 2048, false);
}

}  // namespace em
