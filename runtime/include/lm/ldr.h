// Linguistic data record: the channels the host passes through every language module, the
// marker record of channel 18 and the channel accessors (ldr_). Handle words are pointer-sized;
// every other field keeps its width and order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lm/status.h"

// One channel: used length and capacity count elements, never bytes.
struct LdrChannel {
  void* data;          // heap block of capacity elements
  uint16_t used;       // number of valid elements
  uint16_t pad0;
  int32_t id;          // channel id
  uint16_t capacity;   // allocated number of elements
  uint16_t pad1;
};
static_assert(offsetof(LdrChannel, used) == sizeof(void*));
static_assert(offsetof(LdrChannel, id) == sizeof(void*) + 4);
static_assert(offsetof(LdrChannel, capacity) == sizeof(void*) + 8);

struct LdrRecord {
  void* heap;              // host heap all channel memory comes from
  uintptr_t owner;         // set by the creator, never read by the accessors
  uint8_t count;           // number of channels, at most 255
  uint8_t pad[3];
  LdrChannel** channels;   // count pointers in order of creation; null without channels
};
static_assert(offsetof(LdrRecord, count) == 2 * sizeof(void*));

// Element of channel 18.
struct LdrMarker {
  uint32_t type;        // 1 anchor; 0x8001-0x8003 carry a string in channel 39
  uint32_t srcPos;
  uint32_t srcLen;
  uint32_t outPos;      // same axis as the anchor's output position
  uint32_t outLen;
  uint32_t value;       // string types: byte offset of the NUL-terminated string in channel 39
};
static_assert(sizeof(LdrMarker) == 24);
static_assert(offsetof(LdrMarker, value) == 20);

// Named channels.
inline constexpr int32_t LDR_CH_TEXT = 6;
inline constexpr int32_t LDR_CH_PHONE = 8;
inline constexpr int32_t LDR_CH_ANNOTATION = 10;
inline constexpr int32_t LDR_CH_MARKER_COUNT = 12;
inline constexpr int32_t LDR_CH_MARKER = 18;
inline constexpr int32_t LDR_CH_WIDE_TEXT = 23;
inline constexpr int32_t LDR_CH_UNIT = 28;
inline constexpr int32_t LDR_CH_CONTINUITY = 31;
inline constexpr int32_t LDR_CH_MARKER_STRING = 39;
inline constexpr int32_t LDR_CH_SEGMENT = 43;

// Cross-module marker types.
inline constexpr uint32_t LDR_MK_ANCHOR = 1;
inline constexpr uint32_t LDR_MK_TN_NAME = 0x8001;     // normalisation name
inline constexpr uint32_t LDR_MK_VOICE = 0x8002;       // voice name
inline constexpr uint32_t LDR_MK_DOMAIN = 0x8003;      // domain name
inline constexpr uint32_t LDR_MK_DOMAIN_END = 0x8004;
constexpr bool ldr_MarkerHasString(uint32_t type) { return type >= 0x8001 && type <= 0x8003; }

// Answer of ldr_ChannelElementSize for ids without a fixed element size.
inline constexpr uint16_t LDR_NO_ELEMENT_SIZE = 0xFFFF;
inline constexpr unsigned LDR_MAX_CHANNELS = 255;

extern "C" {
// 1 and the index of the first channel with the id; 0 for a null record or out argument,
// a record without channels or an absent id.
int ldr_FindChannel(const LdrRecord* rec, int32_t id, uint8_t* outIndex);
LmStatus ldr_GetChannelCapacity(const LdrRecord* rec, int32_t id, uint16_t* outCapacity);
LmStatus ldr_GetChannel(const LdrRecord* rec, int32_t id, LdrChannel** outChannel,
                        uint16_t* outCapacity);
LmStatus ldr_RenameChannel(LdrRecord* rec, int32_t id, int32_t newId);
LmStatus ldr_AddChannel(LdrRecord* rec, int32_t id, uint16_t capacity);
LmStatus ldr_AddChannelSized(LdrRecord* rec, int32_t id, uint16_t capacity, uint16_t elementSize);
LmStatus ldr_ResizeChannel(LdrRecord* rec, int32_t id, uint16_t capacity);
LmStatus ldr_ResizeChannelSized(LdrRecord* rec, int32_t id, uint16_t capacity,
                                uint16_t elementSize);
LmStatus ldr_DeleteChannel(LdrRecord* rec, int32_t id);
// Appends without testing whether the id exists.
LmStatus ldr_CreateChannel(LdrRecord* rec, int32_t id, uint16_t capacity, uint16_t elementSize);
uint16_t ldr_ChannelElementSize(int32_t id);
LmStatus ldr_UpdateChannel(LdrRecord* rec, int32_t id);
LmStatus ldr_CountMarkers(LdrRecord* rec, uint8_t markerIndex, uint8_t countIndex);
// A whole record of the caller's own, freed with ldr_Free through its heap.
LmStatus ldr_Create(uintptr_t owner, void* heap, LdrRecord** outRecord);
LmStatus ldr_Free(LdrRecord* rec);
}
