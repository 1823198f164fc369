// Stage C: reads raw text from the host text source into pool buffers.
#pragma once

#include "stage.h"

namespace em {

inline constexpr uint16_t kInputChunkSize = 16384;

class InputStage : public PlainMaskStage {
 public:
  InputStage() : PlainMaskStage(1) {}
  int Open(const void* const* table, void* const* users, uint32_t count) override;
  int Process(void* user, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
              MarkerList* markers, uint32_t offset) override;
  // Clears the flag and does not touch the source.
  int Abort() override {
    atEnd_ = false;
    return kOk;
  }
  int ResetAll() override { return Abort(); }
  int AtEnd() override;
  // Takes effect at the next Process, which reads at most the smaller of this and its own maximum.
  int SetChunkSize(uint16_t size) override {
    chunk_ = size;
    return kOk;
  }
  int ResetChunkSize() override {
    chunk_ = kInputChunkSize;
    return kOk;
  }
  int GetChunkSize(uint16_t* size) override {
    *size = chunk_;
    return kOk;
  }

 private:
  // The cast is unchecked, so source_ must hold a TextSource; Process and AtEnd test it for null
  // themselves.
  TextSource* src() const { return static_cast<TextSource*>(source_); }
  bool atEnd_ = true;
  uint16_t chunk_ = kInputChunkSize;
};

}  // namespace em
