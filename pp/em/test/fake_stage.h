// A stage that delivers fixed pieces of text (and markers at given positions), then ends.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "stage.h"

class FakeStage : public em::PlainMaskStage {
 public:
  FakeStage() : PlainMaskStage(0) {}
  std::vector<std::string> pieces;
  std::vector<std::pair<uint32_t, int>> markers;   // output position, result id (value 0)
  size_t next = 0;
  int failWith = 0;
  uint32_t lastMaximum = 0;
  uint32_t delivered = 0;

  int Process(void*, em::PoolBuffer** slots, uint32_t* count, uint32_t maximum,
              em::MarkerList* list, uint32_t offset) override {
    lastMaximum = maximum;
    if (failWith) return failWith;
    if (next >= pieces.size()) return em::kStageEnd;
    const std::string& p = pieces[next++];
    em::PoolBuffer* b = slots[0];
    size_t n = std::min<size_t>(p.size(), maximum);
    std::memcpy(b->data() + offset, p.data(), n);
    b->length = uint16_t(n);
    *count = 1;
    for (auto [pos, id] : markers)
      if (list && pos >= delivered && pos < delivered + n) list->addById(id, false, pos, 0, uintptr_t(0));
    delivered += uint32_t(n);
    return 0;
  }
  int Abort() override { return 0; }
  int ResetAll() override { return 0; }
  int AtEnd() override { return next >= pieces.size(); }
  int SetChunkSize(uint16_t) override { return 0; }
  int ResetChunkSize() override { return 0; }
  int GetChunkSize(uint16_t* s) override {
    *s = 1024;
    return 0;
  }
};
