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
  // Like the input stage at the head of a pipeline, it takes no parameters.
  int SetParam(uint32_t, const void*, uint32_t) override { return em::kUnsupported; }
  int SetChunkSize(uint16_t) override { return 0; }
  int ResetChunkSize() override { return 0; }
  int GetChunkSize(uint16_t* s) override {
    *s = 1024;
    return 0;
  }
};

// Stage D as stage E sees it: each pull one piece of text with its annotation tier and markers
// (position within the piece, marker id, value or string).
class FakeNormaliser : public em::PlainMaskStage {
 public:
  struct Mark {
    uint32_t pos;
    int id;
    uintptr_t value;
    const char* string = nullptr;
  };
  struct Piece {
    std::string text;
    std::vector<Mark> marks;
  };
  FakeNormaliser() : PlainMaskStage(0) {}
  std::vector<Piece> pieces;
  size_t next = 0;
  uint32_t delivered = 0;
  uint16_t chunk = 1024;
  uint32_t lastMaximum = 0;

  int Process(void*, em::PoolBuffer** slots, uint32_t* count, uint32_t maximum,
              em::MarkerList* list, uint32_t offset) override {
    lastMaximum = maximum;
    if (next >= pieces.size()) return em::kStageEnd;
    const Piece& p = pieces[next++];
    std::memcpy(slots[0]->data() + offset, p.text.data(), p.text.size());
    std::memset(slots[1]->data() + offset, 'a', p.text.size());
    slots[0]->length = slots[1]->length = uint16_t(p.text.size());
    *count = 2;
    for (const Mark& m : p.marks) {
      if (m.string) list->addById(m.id, true, delivered + m.pos, 0, m.string);
      else list->addById(m.id, true, delivered + m.pos, 0, m.value);
    }
    delivered += uint32_t(p.text.size());
    return 0;
  }
  int Abort() override { return 0; }
  int ResetAll() override { return 0; }
  int AtEnd() override { return next >= pieces.size(); }
  int SetChunkSize(uint16_t s) override {
    if (s > 1024) return em::kFailed;
    chunk = s;
    return 0;
  }
  int ResetChunkSize() override { return 0; }
  int GetChunkSize(uint16_t* s) override {
    *s = chunk;
    return 0;
  }
  int SetParam(uint32_t, const void*, uint32_t) override { return 0; }
};
