// A stage that hands on the text of the stage before it unchanged: what stages B, A and D are
// until their scanners are built in. The stage D form maps control bytes, ends the text with a
// line feed and fills the annotation tier.
#pragma once

#include "stage.h"

namespace em {

class PassThroughStage : public PlainMaskStage {
 public:
  enum class Role { B, A, D };
  explicit PassThroughStage(Role role);
  ~PassThroughStage() override;

  int Open(const void* const* table, void* const* users, uint32_t count) override;
  int Process(void* user, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
              MarkerList* markers, uint32_t offset) override;
  int Abort() override;
  int ResetAll() override;
  int AtEnd() override;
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
  Role role_;
  UpstreamReader* reader_;
  UpstreamReader plain_;
  ControlMappingReader mapping_;
  uint16_t chunk_ = 1024;
  bool ended_ = false;
  bool atEndFlag_ = true;
  int32_t readMode_ = kReadSentence;
  bool header_ = true;
  bool hasCarry_ = false;
  uint8_t carry_ = 0;
};

}  // namespace em
