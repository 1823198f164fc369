// Stages A and B: a stage that runs a generated scanner over the text of the stage before it.
#pragma once

#include "scanner_core.h"
#include "stage.h"

namespace em::scan {

// How many times Process steps a scanner that found nothing yet before it gives up.
inline constexpr int kPendingSteps = 8;

class ScannerStage : public PlainMaskStage {
 public:
  // scanner: made through the allocator (null: the stage fails); lineWidth: the reader's wrap.
  ScannerStage(Scanner* scanner, uint16_t lineWidth, bool keepsReadMode);
  ~ScannerStage() override;

  int Process(void* user, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
              MarkerList* markers, uint32_t offset) override;
  int Abort() override;
  int ResetAll() override;
  int Open(const void* const* table, void* const* users, uint32_t count) override;
  int AtEnd() override;
  int GetParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
               void* allocUser) override;
  int SetParam(uint32_t id, const void* value, uint32_t size) override;
  int ResetParam(uint32_t id) override;
  int SetChunkSize(uint16_t size) override;
  int ResetChunkSize() override;
  int GetChunkSize(uint16_t* size) override;

  int lastResult() const { return last_; }
  Scanner* scanner() const { return scanner_; }

 private:
  int Start();
  int End();

  uint16_t chunk_ = 1024;
  UpstreamReader reader_;
  Scanner* scanner_;
  uint16_t lineWidth_;
  bool keepsReadMode_;
  int last_ = 0;
  bool ended_ = false;
  bool atEnd_ = true;
  uint32_t total_ = 0;
};

Scanner* newDemuxEscScanner(const Allocator& a);
Scanner* newEmTagCtxScanner(const Allocator& a);
void deleteScanner(Scanner* s);

}  // namespace em::scan
