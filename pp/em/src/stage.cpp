/*
 * Implements what the pipeline stages share: opening against the service tables, answering or
 * passing on parameters, and pulling text from the stage before. Open stores the pool and
 * allocator first, then binds either a text source or an upstream stage. A parameter that a stage
 * does not handle itself travels up the chain until a stage answers it or one with sourceFlag_
 * refuses. UpstreamReader lets the upstream write into the caller's buffer and then edits the
 * bytes in place, moving markers along with every line feed it inserts. It needs bind before read,
 * and its counters run on from read to read until reset.
 */
#include "stage.h"

#include <cstring>

namespace em {

int putParamResult(const void* value, uint32_t size, void** result, uint32_t* resultSize,
                   AllocFn alloc, void* allocUser) {
  if (!result || !resultSize) return kFailed;
  if (!*result) {
    if (!alloc) return kNotOpened;
    *result = alloc(allocUser, size, 3);
    if (!*result) return kNoMemory;
  } else if (*resultSize < size) {
    // *resultSize stays as the caller set it, so the error does not tell how much room was needed.
    return kNoMemory;
  }
  *resultSize = size;
  std::memcpy(*result, value, size);
  return kOk;
}

int Stage::Open(const void* const* table, void* const* users, uint32_t count) {
  if (state_ == kStateFailed) return kFailed;
  if (state_ != kStateCreated && state_ != kStateReady) return kNotAllowed;
  pool_ = nullptr;
  poolUser_ = nullptr;
  alloc_ = Allocator{};
  // 18 is kStPool + 1, as entry 17 is the highest one read here.
  if (count < 18 || !table || !users) {
    BindUpstream(nullptr, nullptr);
    state_ = kStateCreated;
    return kNotOpened;
  }
  pool_ = static_cast<BufferPool*>(const_cast<void*>(table[kStPool]));
  poolUser_ = users[kStPool];
  if (!pool_) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  alloc_.alloc = serviceFn<AllocFn>(table, kStAlloc);
  alloc_.allocUser = users[kStAlloc];
  alloc_.free = serviceFn<FreeFn>(table, kStFree);
  alloc_.freeUser = users[kStFree];
  alloc_.realloc = serviceFn<ReallocFn>(table, kStRealloc);
  alloc_.reallocUser = users[kStRealloc];
  void* up = const_cast<void*>(table[kStUpstream]);
  // The binding runs while the state is still created or ready, because BindSource refuses in
  // other states.
  int r = sourceFlag_ ? BindSource(up) : BindUpstream(static_cast<Stage*>(up), users[kStUpstream]);
  if (r != 0) {
    state_ = kStateCreated;
    return kNotOpened;
  }
  state_ = kStateReady;
  return kOk;
}

int Stage::BindUpstream(Stage* stage, void* user) {
  source_ = nullptr;
  upstream_ = stage;
  upstreamUser_ = user;
  if (!stage) {
    SetState(kStateCreated);
    upstreamUser_ = nullptr;
    upstreamChunk_ = 0;
    upstreamP250_ = 0;
    return kNotOpened;
  }
  // These are copies taken at binding; a later change in the upstream shows here only after
  // binding again.
  stage->GetChunkSize(&upstreamChunk_);
  stage->GetParam250(&upstreamP250_);
  return kOk;
}

int Stage::BindSource(void* source) {
  if (state_ == kStateFailed) return kFailed;
  if (state_ != kStateCreated && state_ != kStateReady) return kNotAllowed;
  upstream_ = nullptr;
  upstreamUser_ = nullptr;
  source_ = source;
  return kOk;
}

int Stage::GetParam(uint32_t id, void** result, uint32_t* resultSize, AllocFn alloc,
                    void* allocUser) {
  if (state_ == kStateFailed) return kFailed;
  if (id == kParamMarkerMask) {
    uint32_t m = 0;
    int r = GetMarkerMask(&m);
    if (r != 0) return r;
    return putParamResult(&m, 4, result, resultSize, alloc, allocUser);
  }
  if (id == kParamChunkSize || id == kParam250) {
    uint16_t v = 0;
    int r = id == kParamChunkSize ? GetChunkSize(&v) : GetParam250(&v);
    if (r != 0) return r;
    return putParamResult(&v, 2, result, resultSize, alloc, allocUser);
  }
  // A stage with sourceFlag_ is the end of the chain, so an unknown id stops here.
  if (sourceFlag_) return kUnsupported;
  if (!upstream_) return kFailed;
  return upstream_->GetParam(id, result, resultSize, alloc, allocUser);
}

int Stage::SetParam(uint32_t id, const void* value, uint32_t size) {
  if (state_ == kStateFailed) return kFailed;
  if (state_ == kStateProcessing || state_ == kStateEnding) return kNotAllowed;
  if (!value) return kFailed;
  if (id == kParamMarkerMask) {
    uint32_t m = 0;
    // Copying at most 4 bytes into a zeroed word avoids reading past a short value; on a
    // little-endian machine the single byte 5 gives 5.
    std::memcpy(&m, value, size < 4 ? size : 4);
    return SetMarkerMask(m);
  }
  if (id == kParamChunkSize) {
    uint16_t v = 0;
    std::memcpy(&v, value, size < 2 ? size : 2);
    return SetChunkSize(v);
  }
  if (id == kParam250 || sourceFlag_) return kUnsupported;
  if (!upstream_) return kFailed;
  return upstream_->SetParam(id, value, size);
}

int Stage::ResetParam(uint32_t id) {
  if (state_ == kStateFailed) return kFailed;
  if (state_ == kStateProcessing || state_ == kStateEnding) return kNotAllowed;
  if (id == kParamMarkerMask) return ResetMarkerMask();
  if (id == kParamChunkSize) return ResetChunkSize();
  if (id == kParam250 || sourceFlag_) return kUnsupported;
  if (!upstream_) return kFailed;
  return upstream_->ResetParam(id);
}

int Stage::Command(uint32_t, const char* const*, uint32_t, char*) { return kFailed; }

int UpstreamReader::bind(void* user, Stage* upstream, int owns, int appendLineFeed,
                         uint16_t lineWidth) {
  // Runs before upstream_ is overwritten, otherwise an owned stage could no longer be deleted.
  destroy();
  upstream_ = upstream;
  user_ = user;
  appendLineFeed_ = appendLineFeed != 0;
  width_ = lineWidth;
  owns_ = owns == 1 && upstream;
  reset();
  return upstream ? kOk : kFailed;
}

void UpstreamReader::destroy() {
  if (owns_ && upstream_) deleteOwned(upstream_);
  if (owns_) upstream_ = nullptr;
  owns_ = false;
}

// Keeps the binding, width and line feed option. Marker positions are compared with upstreamPos_,
// so the upstream has to start counting from 0 again as well.
void UpstreamReader::reset() {
  last_ = 0;
  atEnd_ = false;
  failed_ = false;
  column_ = 0;
  trailPending_ = false;
  upstreamPos_ = 0;
  inserted_ = 0;
}

namespace {
// Lead bytes of the double-byte characters of both code pages.
bool isLead(uint8_t c) { return c >= 0x81 && c <= 0xFE; }
}  // namespace

void UpstreamReader::read(PoolBuffer** cursor, uint32_t room, uint32_t offset,
                          MarkerList* markers) {
  last_ = 0;
  if (atEnd_) return;
  PoolBuffer* b = cursor ? *cursor : nullptr;
  if (!upstream_ || !b || b->capacity == 0 || offset >= b->capacity) {
    failed_ = true;
    return;
  }
  failed_ = false;
  const bool wrap = width_ != 0xFFFF;
  uint32_t space = b->capacity - offset;
  if (room > space) room = space;
  // With wrapping, keep room for the line feeds put in front of the bytes at the wrap column.
  uint32_t ask = room;
  // For room 100 and width 40 the reserve is 1 + 2 = 3 and the upstream is asked for 97. When the
  // reserve would use up the whole room, the full room is asked for and the insertion below stops
  // at room.
  uint32_t reserve = wrap ? 1 + room / (width_ ? width_ : 1) : 0;
  if (ask > reserve) ask -= reserve;
  PoolBuffer* one[1] = {b};
  uint32_t slots = 1;
  // A separate list lets the shifts below move this read's markers without touching those the
  // caller already holds.
  MarkerList fresh;
  if (markers) fresh.copySettings(*markers);
  int r = upstream_->Process(user_, one, &slots, ask, markers ? &fresh : nullptr, offset);
  if (one[0]) {
    *cursor = one[0];
    b = one[0];
  }
  if (r == kStageEnd) {
    column_ = 0;
    // With no room the line feed is dropped, but the end is still recorded.
    if (appendLineFeed_ && room != 0) {
      b->data()[offset] = '\n';
      last_ = 1;
    }
    atEnd_ = true;
    if (markers) markers->appendList(&fresh);
    return;
  }
  if (r != 0) {
    failed_ = true;
    if (markers) markers->appendList(&fresh);
    return;
  }
  uint8_t* d = b->data() + offset;
  uint32_t got = b->length;
  if (got > b->capacity - offset) got = b->capacity - offset;
  // Trailing 0x1A bytes are cut from n while got still counts them, which keeps upstreamPos_ in
  // step with the upstream.
  uint32_t n = got;
  while (n > 0 && d[n - 1] == 0x1A) --n;
  uint32_t added = 0;
  if (wrap) {
    // Width 100 gives 12, so from column 12 on the next blank becomes the line break. Up to width
    // 88 the result is 0 and a blank at any column breaks the line.
    uint32_t soft = width_ > 88 ? width_ - 88u : 0u;
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t c = d[i];
      ++column_;
      // The flag and the column outlive the call, so a pair or line split between two reads is
      // still followed.
      if (trailPending_) {
        // The second byte of a pair never starts a line.
        trailPending_ = false;
        continue;
      }
      if (c == '\n') {
        column_ = 0;
      } else if (column_ >= soft && (c == ' ' || c == '\t')) {
        d[i] = '\n';
        column_ = 0;
      } else if (column_ >= width_ && n < room) {
        // The line feed goes in front of the byte, which keeps its pair whole.
        std::memmove(d + i + 1, d + i, n - i);
        d[i] = '\n';
        // Markers of the upstream's bytes from here on follow them.
        fresh.shiftFrom(upstreamPos_ + i, 1);
        ++added;
        ++n;
        column_ = 0;
        // The pushed byte is now at i + 1 and is examined there as column 1, lead byte test
        // included. With width 5, "abcdefg" becomes "abcd", a line feed and "efg".
        continue;
      } else if (isLead(c)) {
        trailPending_ = true;
      }
    }
  }
  // The upstream counts its own bytes; the inserted line feeds shift everything after them.
  if (inserted_) fresh.shiftFrom(0, inserted_);
  upstreamPos_ += got;
  // Added after the shift above, since this read's own line feeds have already moved the markers
  // one at a time.
  inserted_ += added;
  if (markers) markers->appendList(&fresh);
  // n fits 16 bits: it starts within the buffer's capacity and insertion stops at room.
  b->length = uint16_t(n);
  last_ = n;
}

// Replaces byte for byte, so the length and marker positions stay valid.
void mapControlBytes(uint8_t* bytes, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (c >= 0x0F && c <= 0x1F && c != 0x12 && c != 0x13 && c != 0x1B) bytes[i] = 0x1C;
  }
}

void ControlMappingReader::read(PoolBuffer** cursor, uint32_t room, uint32_t offset,
                                MarkerList* markers) {
  UpstreamReader::read(cursor, room, offset, markers);
  // Mapping comes after the base read, which must still see 0x1A to cut it from the end. *cursor
  // is read again because the upstream may have exchanged the buffer.
  if (last_ && cursor && *cursor) mapControlBytes((*cursor)->data() + offset, last_);
}

}  // namespace em
