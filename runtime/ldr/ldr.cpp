// Channel accessors. Every failure leaves the record as it was; all memory comes from the heap
// stored in the record.
#include <bit>
#include <cstring>

#include "lm/ldr.h"
#include "lm/services.h"

namespace {

LdrChannel* channelAt(const LdrRecord* rec, int32_t id, uint8_t* index) {
  uint8_t i = 0;
  if (!ldr_FindChannel(rec, id, &i)) return nullptr;
  if (index) *index = i;
  return rec->channels[i];
}

// 16-bit capacity times 16-bit element size, widened so the product cannot wrap.
size_t byteSize(uint16_t capacity, uint16_t elementSize) {
  return static_cast<size_t>(capacity) * static_cast<size_t>(elementSize);
}

}  // namespace

extern "C" {

int ldr_FindChannel(const LdrRecord* rec, int32_t id, uint8_t* outIndex) {
  if (!rec || !outIndex || rec->count == 0 || !rec->channels) return 0;
  for (unsigned i = 0; i < rec->count; ++i) {
    const LdrChannel* ch = rec->channels[i];
    if (ch && ch->id == id) {
      *outIndex = static_cast<uint8_t>(i);
      return 1;
    }
  }
  return 0;
}

LmStatus ldr_GetChannelCapacity(const LdrRecord* rec, int32_t id, uint16_t* outCapacity) {
  if (!rec || !outCapacity) return LM_LDR_E_INVALID_ARG;
  const LdrChannel* ch = channelAt(rec, id, nullptr);
  if (!ch) return LM_LDR_E_ABSENT;
  *outCapacity = ch->capacity;
  return 0;
}

LmStatus ldr_GetChannel(const LdrRecord* rec, int32_t id, LdrChannel** outChannel,
                        uint16_t* outCapacity) {
  if (!rec || !outChannel || !outCapacity) return LM_LDR_E_INVALID_ARG;
  LdrChannel* ch = channelAt(rec, id, nullptr);
  if (!ch) return LM_LDR_E_ABSENT;
  *outChannel = ch;
  *outCapacity = ch->capacity;
  return 0;
}

LmStatus ldr_RenameChannel(LdrRecord* rec, int32_t id, int32_t newId) {
  if (!rec) return LM_LDR_E_INVALID_ARG;
  LdrChannel* ch = channelAt(rec, id, nullptr);
  if (!ch) return LM_LDR_E_ABSENT;
  if (channelAt(rec, newId, nullptr)) return LM_LDR_E_PRESENT;
  if (ldr_ChannelElementSize(id) != 1 || ldr_ChannelElementSize(newId) != 1)
    return LM_LDR_E_SIZE_MISMATCH;
  ch->id = newId;
  return 0;
}

LmStatus ldr_AddChannel(LdrRecord* rec, int32_t id, uint16_t capacity) {
  if (!rec) return LM_LDR_E_INVALID_ARG;
  if (channelAt(rec, id, nullptr)) return LM_LDR_E_PRESENT;
  uint16_t size = ldr_ChannelElementSize(id);
  // Ids without a fixed element size are made only with an explicit size.
  if (size == LDR_NO_ELEMENT_SIZE) return LM_LDR_E_INVALID_ARG;
  return ldr_CreateChannel(rec, id, capacity, size);
}

LmStatus ldr_AddChannelSized(LdrRecord* rec, int32_t id, uint16_t capacity,
                             uint16_t elementSize) {
  if (!rec) return LM_LDR_E_INVALID_ARG;
  if (channelAt(rec, id, nullptr)) return LM_LDR_E_PRESENT;
  return ldr_CreateChannel(rec, id, capacity, elementSize);
}

LmStatus ldr_ResizeChannel(LdrRecord* rec, int32_t id, uint16_t capacity) {
  if (!rec) return LM_LDR_E_INVALID_ARG;
  uint16_t size = ldr_ChannelElementSize(id);
  if (size == LDR_NO_ELEMENT_SIZE) return LM_LDR_E_INVALID_ARG;
  return ldr_ResizeChannelSized(rec, id, capacity, size);
}

LmStatus ldr_ResizeChannelSized(LdrRecord* rec, int32_t id, uint16_t capacity,
                                uint16_t elementSize) {
  if (!rec) return LM_LDR_E_INVALID_ARG;
  LdrChannel* ch = channelAt(rec, id, nullptr);
  if (!ch) return ldr_CreateChannel(rec, id, capacity, elementSize);
  size_t bytes = byteSize(capacity, elementSize);
  if (bytes == 0) {
    heap_Free(rec->heap, ch->data);
    ch->data = nullptr;
  } else {
    void* data = heap_Realloc(rec->heap, ch->data, bytes);
    if (!data) return LM_LDR_E_NO_MEMORY;
    ch->data = data;
  }
  ch->capacity = capacity;
  // A shrunken channel must not claim more valid elements than it holds.
  if (ch->used > capacity) ch->used = capacity;
  return 0;
}

LmStatus ldr_DeleteChannel(LdrRecord* rec, int32_t id) {
  if (!rec) return LM_LDR_E_INVALID_ARG;
  uint8_t index = 0;
  LdrChannel* ch = channelAt(rec, id, &index);
  if (!ch) return LM_LDR_E_ABSENT;
  heap_Free(rec->heap, ch->data);
  heap_Free(rec->heap, ch);
  uint8_t last = static_cast<uint8_t>(rec->count - 1);
  rec->channels[index] = rec->channels[last];
  rec->channels[last] = nullptr;
  rec->count = last;
  if (rec->count == 0) {
    heap_Free(rec->heap, rec->channels);
    rec->channels = nullptr;
  }
  return 0;
}

LmStatus ldr_CreateChannel(LdrRecord* rec, int32_t id, uint16_t capacity, uint16_t elementSize) {
  if (!rec) return LM_LDR_E_INVALID_ARG;
  // The count is 8-bit: there is no room for a 256th channel.
  if (rec->count >= LDR_MAX_CHANNELS) return LM_LDR_E_NO_MEMORY;
  size_t bytes = byteSize(capacity, elementSize);
  void* data = nullptr;
  if (bytes != 0) {
    data = heap_Alloc(rec->heap, bytes);
    if (!data) return LM_LDR_E_NO_MEMORY;
  }
  auto* ch = static_cast<LdrChannel*>(heap_Alloc(rec->heap, sizeof(LdrChannel)));
  if (!ch) {
    heap_Free(rec->heap, data);
    return LM_LDR_E_NO_MEMORY;
  }
  // The table of channels grows to the next power of two whenever its count reaches one, so
  // that a record made channel by channel (every chunk, in every module) is reallocated only a
  // few times. Deleting lowers the count only: the table keeps at least bit_ceil(count) places.
  LdrChannel** array = rec->channels;
  if (std::has_single_bit(unsigned(rec->count)) || rec->count == 0) {
    array = static_cast<LdrChannel**>(heap_Realloc(
        rec->heap, rec->channels, std::bit_ceil(rec->count + 1u) * sizeof(LdrChannel*)));
    if (!array) {
      heap_Free(rec->heap, ch);
      heap_Free(rec->heap, data);
      return LM_LDR_E_NO_MEMORY;
    }
  }
  std::memset(ch, 0, sizeof *ch);
  ch->data = data;
  ch->id = id;
  ch->capacity = capacity;
  if (elementSize == 1 && data) std::memset(data, id == LDR_CH_MARKER_COUNT ? 0 : 0x20, bytes);
  array[rec->count] = ch;
  rec->channels = array;
  rec->count = static_cast<uint8_t>(rec->count + 1);
  return 0;
}

uint16_t ldr_ChannelElementSize(int32_t id) {
  switch (id) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
    case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16:
    case 20: case 21: case 22: case 25: case 29: case 31:
    case 33: case 34: case 35: case 36: case 39: case 42:
      return 1;
    case 18:
      return sizeof(LdrMarker);
    case 17: case 23: case 26: case 27: case 30: case 37: case 38: case 40:
      return 2;
    case 28: case 32:
      return 4;
    default:
      return LDR_NO_ELEMENT_SIZE;
  }
}

LmStatus ldr_UpdateChannel(LdrRecord* rec, int32_t id) {
  if (!rec) return LM_LDR_E_INVALID_ARG;
  uint8_t counts = 0, markers = 0;
  if (!channelAt(rec, LDR_CH_MARKER_COUNT, &counts) || !channelAt(rec, LDR_CH_MARKER, &markers))
    return LM_LDR_E_ABSENT;
  if (id == LDR_CH_MARKER_COUNT) return ldr_CountMarkers(rec, markers, counts);
  if (id == LDR_CH_MARKER) return 0;
  return LM_LDR_E_INVALID_ARG;
}

LmStatus ldr_CountMarkers(LdrRecord* rec, uint8_t markerIndex, uint8_t countIndex) {
  if (!rec || !rec->channels || markerIndex >= rec->count || countIndex >= rec->count)
    return LM_LDR_E_INVALID_ARG;
  const LdrChannel* mk = rec->channels[markerIndex];
  LdrChannel* cnt = rec->channels[countIndex];
  unsigned n = mk->used < mk->capacity ? mk->used : mk->capacity;
  // An empty marker channel has no anchor to read.
  if (n == 0 || !mk->data) return LM_LDR_E_FAILED;
  const auto* m = static_cast<const LdrMarker*>(mk->data);
  if (m[0].type != LDR_MK_ANCHOR) return LM_LDR_E_FAILED;
  uint32_t base = m[0].outPos;
  uint16_t textLength = static_cast<uint16_t>(m[0].outLen);
  if (cnt->capacity < textLength) return LM_LDR_E_FAILED;
  cnt->used = textLength;
  auto* bytes = static_cast<uint8_t*>(cnt->data);
  if (!bytes) return 0;
  std::memset(bytes, 0, cnt->capacity);
  for (unsigned i = 0; i < n; ++i) {
    uint32_t at = m[i].outPos - base;   // positions before the base wrap and fall outside
    if (at >= cnt->capacity) continue;
    // An 8-bit count cannot hold more markers at one place: refuse rather than wrap.
    if (bytes[at] == 255) return LM_LDR_E_FAILED;
    ++bytes[at];
  }
  return 0;
}

}  // extern "C"
