// Marker node lists (internal and output) and the growable text buffer of the text normaliser.
// All memory comes from the host heap given in the call or stored in the list or buffer.
#pragma once

#include <cstdint>

#include "lm/module.h"
#include "stdpp/markers.h"

// A marker node is the shared LmMarkerNode: internal types own the strings of mk_OwnsString
// and type 1 owns the host node it wraps; output and host types own those of om_OwnsString.
typedef LmMarkerNode MkNode;

// Internal marker list: no count, no heap; every operation takes the heap.
struct MkList {
  MkNode* head;
  MkNode* tail;
};

// Output marker list: appends are filtered by the mask.
struct OmList {
  MkNode* head;
  MkNode* tail;
  uint32_t count;
  uint32_t mask;
  void* heap;
};

// Text buffer: data is a NUL-terminated heap string or null; capacity is a multiple of 256
// or 0xFFFF. length is the string's length, kept so that appends need not measure it (a scan
// appends word by word); code that writes data other than through tb_* keeps it too.
struct TextBuffer {
  char* data;
  uint16_t capacity;
  uint16_t readPos;
  void* heap;
  uint16_t length;
};

// Longest text a buffer holds (its NUL takes the last byte of the largest capacity).
inline constexpr uint32_t TB_MAX_TEXT = 65534;

// Internal marker nodes. For string-owning internal types value is a const char* that is
// copied; otherwise it is kept as it is.
MkNode* mk_NewNode(void* heap, uint32_t type, uint32_t srcPos, uint32_t srcLen, uint32_t outPos,
                   uint32_t outLen, uintptr_t value);
int mk_Append(MkList* list, void* heap, uint32_t type, uint32_t srcPos, uint32_t srcLen,
              uint32_t outPos, uint32_t outLen, uintptr_t value);
int mk_InsertAfter(MkNode* node, void* heap, uint32_t type, uint32_t srcPos, uint32_t srcLen,
                   uint32_t outPos, uint32_t outLen, uintptr_t value);
void mk_InitList(MkList* list);
void mk_FreeNode(MkNode* node, void* heap);   // one node and what it owns; next is not followed
void mk_FreeChain(MkNode* first, void* heap);
void mk_FreeList(MkList* list, void* heap);
// Appends an existing node (its next is cleared) at the tail.
void mk_Link(MkList* list, MkNode* node);

// Output marker list.
void om_InitList(OmList* list);
void om_SetHeap(OmList* list, void* heap);
void om_SetMask(OmList* list, uint32_t mask);
// 0 appended, -2 filtered by the mask, -1 memory short.
int om_Append(OmList* list, uint32_t type, uint32_t srcPos, uint32_t srcLen, uintptr_t value);
int om_AppendAttribute(OmList* list, uint32_t srcPos, uint32_t srcLen, uint32_t value);
int om_PushAnchor(OmList* list, uint32_t srcPos, uint32_t srcLen, uint32_t value);
void om_FreeChain(MkNode* first, void* heap);
void om_FreeList(OmList* list);

// Text buffer.
TextBuffer* tb_Create(void* heap);
void tb_Free(TextBuffer** buffer);
bool tb_IsEmpty(const TextBuffer* buffer);
uint16_t tb_Remaining(const TextBuffer* buffer);
void tb_Compact(TextBuffer* buffer);
// 1, or 0 when the total would pass TB_MAX_TEXT or memory is short (the unread text stays).
int tb_Append(TextBuffer* buffer, const char* text);
// The same for n bytes that need not be NUL-terminated (and hold no NUL).
int tb_AppendBytes(TextBuffer* buffer, const char* bytes, uint32_t n);
uint16_t tb_Read(TextBuffer* buffer, char* destination, uint16_t maximum);
int tb_AppendBuffer(TextBuffer* destination, TextBuffer* source);
