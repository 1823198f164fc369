/*
 * Feeds the pipeline with raw text: Process takes a buffer, from the pool if the slot is empty,
 * lets the host source write behind the given offset and reports what arrived. Open succeeds when
 * a source, an upstream and a pool are present.
 */
#include "input_stage.h"

namespace em {

int InputStage::Open(const void* const* table, void* const* users, uint32_t count) {
  if (!sourceFlag_) return kFailed;
  int r = Stage::Open(table, users, count);
  if (r != 0) return r;
  if (count >= 18 && table[kStUpstream] && table[kStPool]) {
    atEnd_ = false;
    return kOk;
  }
  atEnd_ = true;
  return kNotOpened;
}

int InputStage::Process(void*, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
                        MarkerList* markers, uint32_t offset) {
  if (!slotCount || *slotCount < 1 || !src()) return kFailed;
  if (src()->atEnd() || src()->failed()) return kStageEnd;
  uint32_t n = maximum < chunk_ ? maximum : chunk_;
  if (!slots[0]) {
    if (!pool_ || offset + n > kPoolMaxSize || pool_->get(slots, offset + n, 1) != 0)
      return kFailed;
  }
  PoolBuffer* b = slots[0];
  b->length = 0;
  // The room left behind the offset; a buffer smaller than the offset has none.
  uint32_t room = b->capacity > offset ? b->capacity - offset : 0;
  if (room > n) room = n;
  if (room == 0) return kFailed;
  src()->read(b->data() + offset, &room, markers);
  uint32_t got = src()->lastCount();
  *slotCount = 1;
  if (got) {
    // The length counts the bytes just read, without the offset in front of them.
    b->length = uint16_t(got);
    return kOk;
  }
  // Reading nothing is the end of text if the source says so, otherwise a failure.
  return src()->atEnd() ? kStageEnd : kFailed;
}

int InputStage::AtEnd() {
  if (!src()) return 1;
  if (src()->atEnd() || src()->failed()) {
    atEnd_ = true;
    return 1;
  }
  return 0;
}

}  // namespace em
