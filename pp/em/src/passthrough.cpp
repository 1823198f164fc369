/*
 * Passes text from the upstream stage on through a reader, with extra duties in role D. Open binds
 * the reader to upstream and must succeed before Process can read; the first Process call of a
 * text resets the reader, and later calls deliver one chunk each until the end. In role D the
 * mapping reader is used, double-byte characters are kept whole across chunks by way of carry_,
 * and a second slot is filled with blank annotation.
 */
#include "passthrough.h"

#include <cstring>

namespace em {

// reader_ points at a member of this same object, so nothing has to be freed.
PassThroughStage::PassThroughStage(Role role)
    : PlainMaskStage(0), role_(role), reader_(role == Role::D ? &mapping_ : &plain_) {}

PassThroughStage::~PassThroughStage() = default;

int PassThroughStage::Open(const void* const* table, void* const* users, uint32_t count) {
  // Role D needs the client entry, so a short table is refused before the base class sees it. A
  // count of 0 skips the test.
  if (role_ == Role::D && count != 0 && (count < kStageTableSize || !table[kStClient])) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  int r = Stage::Open(table, users, count);
  if (r != 0) return r;
  atEndFlag_ = true;
  if (!upstream_) return kFailed;
  upstream_->SetChunkSize(chunk_);
  const bool d = role_ == Role::D;
  if (reader_->bind(upstreamUser_, upstream_, 0, d ? 1 : 0, role_ == Role::A ? 2048 : 0xFFFF) != 0) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  return kOk;
}

int PassThroughStage::Process(void*, PoolBuffer** slots, uint32_t* slotCount, uint32_t maximum,
                              MarkerList* markers, uint32_t offset) {
  if (!slotCount || *slotCount == 0) return kFailed;
  if (state_ == kStateEnding) {
    state_ = kStateReady;
    return kStageEnd;
  }
  if (state_ == kStateReady) {
    ended_ = false;
    hasCarry_ = false;
    reader_->reset();
    state_ = kStateProcessing;
  } else if (state_ != kStateProcessing) {
    return kFailed;
  }
  if (ended_) {
    state_ = kStateReady;
    return kStageEnd;
  }
  const bool d = role_ == Role::D;
  uint32_t room = maximum < chunk_ ? maximum : chunk_;
  // A role D caller that offers only one slot gets the text without annotation.
  uint32_t wanted = d && *slotCount >= 2 ? 2 : 1;
  if (!slots[0] || (wanted == 2 && !slots[1])) {
    if (pool_) pool_->put(slots, *slotCount);
    uint64_t size = uint64_t(offset) + room + 1;
    if (!pool_ || size > kPoolMaxSize || pool_->get(slots, uint32_t(size), wanted) != 0)
      return kFailed;
  }
  slots[0]->length = 0;
  uint32_t n = 0;
  for (;;) {
    // A lead byte held back from the last read goes first.
    const uint32_t carried = hasCarry_ ? 1 : 0;
    if (carried) slots[0]->data()[offset] = carry_;
    // The held-back byte uses up one place, and at least one more is needed to read the byte that
    // completes it.
    if (room <= carried) return kFailed;
    reader_->read(&slots[0], room - carried, offset + carried, markers);
    if (reader_->failed()) return kFailed;
    const uint32_t got = reader_->lastCount();
    n = got + carried;
    hasCarry_ = false;
    if (n == 0) {
      if (!reader_->atEnd()) return kFailed;
      ended_ = true;
      state_ = kStateReady;
      return kStageEnd;
    }
    // At the end of the input a lone lead byte is delivered as it is, since no second byte can
    // follow.
    if (!d || reader_->atEnd()) break;
    // A chunk never ends inside a double-byte character.
    const uint8_t* t = slots[0]->data() + offset;
    // The scan must start from the carried state, because the same byte value can be a first or a
    // second half. For 41 B0 A1 C4 (hex), B0 and A1 form a pair and C4 is left open, so three
    // bytes go out and C4 is carried over.
    bool lead = carried != 0;
    for (uint32_t i = carried; i < n; ++i) lead = lead ? false : (t[i] >= 0x81 && t[i] <= 0xFE);
    if (!lead) break;
    carry_ = t[n - 1];
    hasCarry_ = true;
    if (n > 1) {
      --n;
      break;
    }
    // Reached when the open lead byte is all there is. Without new bytes the loop would repeat for
    // ever, so it gives up; otherwise it reads on to find the second half.
    if (got == 0) return kFailed;
  }
  slots[0]->length = uint16_t(n);
  *slotCount = 1;
  if (wanted == 2) {
    PoolBuffer* a = slots[1];
    // The slots may come from the caller, so the annotation buffer can be smaller than the text
    // buffer.
    if (a->capacity < offset || a->capacity - offset < n) return kFailed;
    std::memset(a->data() + offset, ' ', n);
    a->length = uint16_t(n);
    *slotCount = 2;
  }
  return kOk;
}

int PassThroughStage::Abort() {
  if (state_ == kStateProcessing) {
    ended_ = true;
    state_ = kStateEnding;
  }
  atEndFlag_ = true;
  // A stage that was never opened or has failed keeps that state, so Abort cannot make it usable.
  if (state_ != kStateCreated && state_ != kStateFailed) state_ = kStateReady;
  return kOk;
}

int PassThroughStage::ResetAll() {
  int r = Abort();
  readMode_ = kReadSentence;
  return r;
}

int PassThroughStage::AtEnd() {
  if (!atEndFlag_) return 0;
  if (state_ != kStateReady) return 1;
  // A 0 from upstream sticks until Abort or Open sets the flag again.
  atEndFlag_ = upstream_ ? upstream_->AtEnd() != 0 : true;
  return atEndFlag_ ? 1 : 0;
}

int PassThroughStage::GetParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
                               void* allocUser) {
  if (role_ == Role::D) {
    if (id == 130) return kUnsupported;
    if (id == kParamReadMode)
      return putParamResult(&readMode_, 4, result, resultSize, alloc, allocUser);
  }
  return Stage::GetParam(id, result, resultSize, alloc, allocUser);
}

int PassThroughStage::SetParam(uint32_t id, const void* value, uint32_t size) {
  if (role_ != Role::D || id == kParamMarkerMask || id == kParamChunkSize)
    return Stage::SetParam(id, value, size);
  if (state_ == kStateFailed) return kFailed;
  if (state_ == kStateProcessing || state_ == kStateEnding) return kNotAllowed;
  if (!value) return kFailed;
  if (id != kParamReadMode) return kUnsupported;
  int32_t mode = 0;
  std::memcpy(&mode, value, size < 4 ? size : 4);
  // Checked before upstream is asked, so an invalid mode changes neither stage.
  if (mode < 0 || mode > 3) return kUnsupported;
  if (upstream_) {
    int r = upstream_->SetParam(id, value, size);
    // An upstream stage that does not know the parameter is no obstacle, as the mode is also kept
    // here.
    if (r != 0 && r != kUnsupported) return r;
  }
  readMode_ = mode;
  return kOk;
}

int PassThroughStage::SetChunkSize(uint16_t size) {
  // Role D refuses sizes above 1024, while the other roles cut theirs down to the pool's limit.
  if (role_ == Role::D && size > 1024) return kFailed;
  chunk_ = size > kPoolMaxSize ? uint16_t(kPoolMaxSize) : size;
  return kOk;
}

int PassThroughStage::Command(uint32_t count, const char* const* words, uint32_t capacity,
                              char* result) {
  // Without a scanner only the header switch is known.
  if (role_ != Role::D || count != 1 || std::strcmp(words[0], "hdr") != 0) return kFailed;
  // The command is a toggle: sending it twice restores the earlier setting.
  header_ = !header_;
  if (capacity && result) result[0] = 0;
  return kOk;
}

}  // namespace em
