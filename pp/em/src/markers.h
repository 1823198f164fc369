// The marker list: marker nodes kept sorted by output position, with a search cursor, a type
// mask, the node services of the host and an allocator for the strings some markers own; the
// position map that corrects positions after a replacement; marker ids 1 to 36 and the marker
// types they stand for.
#pragma once

#include <cstdint>

#include "alloc.h"
#include "lm/module.h"

namespace em {

using Node = LmMarkerNode;
typedef Node* (*NodeAllocFn)(void* user);
typedef void (*ChainReleaseFn)(void* user, Node* first);

inline constexpr uint32_t kMaskAll = 0xFFFFFFFFu;
inline constexpr uint32_t kMaskDefault = 0xFFF9;
inline constexpr uint32_t kMaskController = 0xF3C7;
inline constexpr uint32_t kNoInput = 0xFFFFFFFFu;   // "input position -1"

// Marker types owning a string inside the lists.
constexpr bool markerOwnsString(uint32_t type) {
  return type == 0x1C00 || type == 0x1E00 || type == 0x8002 || type == 0x8003;
}

// Marker id of a node (0 when the type or sub-code is not in the table).
int markerId(const Node* node);
// Marker type of an id and, for the types 1 and 0x10, its sub-code; false for id 30 and ids
// outside 1..36.
bool markerTypeOf(int id, uint32_t* type, uint32_t* sub);
// The node value that adding a marker by id stores (not for string ids).
uint32_t markerStoredValue(int id, uint32_t value);
// The value that reading a node by its id gives (string ids: 0).
uint32_t markerReadValue(const Node* node);
constexpr bool markerIdIsString(int id) { return id == 8 || id == 21 || id == 29 || id == 36; }

class MarkerList {
 public:
  MarkerList() { init(); }
  MarkerList(const MarkerList&) = delete;
  MarkerList& operator=(const MarkerList&) = delete;

  void init();
  void configure(NodeAllocFn nodeAlloc, void* nodeUser, ChainReleaseFn release, void* releaseUser,
                 const Allocator& strings);
  // Services, allocator and type mask of another list.
  void copySettings(const MarkerList& other);
  void detach();
  void releaseAll();

  // Adding: 0, -1 no allocation function (or no allocator for a string), -2 no memory,
  // -3 refused by the mask, -4 an id outside the table.
  int add(uint32_t type, uint32_t inPos, uint32_t inLen, uint32_t outPos, uint32_t outLen,
          uint32_t value, const char* string = nullptr);
  int addAnchor(uint32_t outPos, uint32_t outLen, uint32_t value, uint32_t inPos = 0,
                uint32_t inLen = 0);
  int addAttribute(uint32_t outPos, uint32_t outLen, uint32_t value, uint32_t inPos = 0,
                   uint32_t inLen = 0);
  int addSmallId(int id, uint32_t inPos, uint32_t inLen, uint32_t outPos, uint32_t outLen,
                 uint16_t value);
  // value is a string for ids 8, 21, 29 and 36.
  int addById(int id, bool withInput, uint32_t outPos, uint32_t outLen, uintptr_t value);
  int addById(int id, bool withInput, uint32_t outPos, uint32_t outLen, const char* string) {
    return addById(id, withInput, outPos, outLen, reinterpret_cast<uintptr_t>(string));
  }
  int prependAnchor(uint32_t inPos, uint32_t inLen, uint32_t outPos, uint32_t outLen,
                    uint32_t value);

  // Searching. find answers the node's output position or -1; with id 0 it reports the id of the
  // node it stopped at. Mode 1 starts at the cursor when p is -1 and moves the cursor past the
  // node found.
  struct Found {
    uint32_t outLen = 0, inPos = 0, inLen = 0;
    uint32_t value = 0;
    const char* string = nullptr;
    Node* node = nullptr;
  };
  int64_t find(int64_t p, int* id, int mode, Found* out = nullptr);
  void rewind() { cursor_ = head_; }
  bool empty() const { return head_ == nullptr; }
  uint32_t endSignal() const;

  // Moving nodes (nothing freed).
  void splitFront(uint32_t n, MarkerList* to);
  void splitBelow(uint32_t limit, MarkerList* to);
  void prependList(MarkerList* other);
  void appendList(MarkerList* other);
  void takeOver(MarkerList* other);
  bool takeFirstOfId(int id, MarkerList* to);
  uint32_t takeUpToId(int id, MarkerList* to);
  uint32_t removeId(int id);
  // Unlinks one node of this list and frees it (string first).
  void removeNode(Node* node);
  // Unlinks one node without freeing it.
  void unlink(Node* node);
  // Appends an unlinked node at the tail, unsorted.
  void appendNode(Node* node);

  // Positions.
  uint32_t shiftFrom(uint32_t p, int64_t d);
  uint32_t mapUpdate(uint32_t p, uint32_t n, uint32_t m);
  static void setAll(Node* chain, uint32_t outPos, uint32_t outLen);
  uint32_t countPerPosition(uint8_t* counters, uint32_t base, uint32_t first, uint32_t last);
  static int writeValue(Node* node, int id, uint32_t value);

  Node* head() const { return head_; }
  Node* tail() const { return tail_; }
  uint32_t count() const { return count_; }
  uint32_t typeMask() const { return mask_; }
  void setTypeMask(uint32_t m) { mask_ = m; }
  const Allocator& allocator() const { return strings_; }
  // Hands the chain out; the list forgets it.
  Node* release() {
    Node* h = head_;
    detach();
    return h;
  }
  // Frees one node and what it owns through this list's services.
  void freeNode(Node* node) const;

 private:
  Node* newNode(uint32_t type, uint32_t inPos, uint32_t inLen, uint32_t outPos, uint32_t outLen,
                uintptr_t value, int* result);
  void insertSorted(Node* node, uint32_t inKey);
  void insertAfterEqual(Node* node);
  Node* searchStart(uint32_t p);
  void recount();

  Node* head_;
  Node* tail_;
  Node* cursor_;
  uint32_t count_;
  uint32_t mask_;
  uintptr_t reserved_[7];
  NodeAllocFn nodeAlloc_;
  void* nodeUser_;
  ChainReleaseFn chainRelease_;
  void* releaseUser_;
  Allocator strings_;
};

}  // namespace em
