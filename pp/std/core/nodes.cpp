/*
 * Builds, links and frees the chains of MkNode used for markers on the way in (mk_) and on the way
 * out (om_). Both kinds are made by newNode, and the type decides whether a node holds a number or
 * its own copy of a string. The mk_ calls are given the heap each time, while an OmList keeps its
 * heap together with a type mask and a count. A chain has to be freed with the heap it was made on
 * and by the family it belongs to, since each has its own test for string ownership.
 */
#include <cstring>

#include "stdpp/nodes.h"

namespace {

char* copyString(void* heap, const char* s) {
  // Null is stored as an empty string, so a null result can only mean that the allocation failed.
  if (!s) s = "";
  size_t n = std::strlen(s) + 1;
  char* p = static_cast<char*>(heap_Alloc(heap, n));
  if (p) std::memcpy(p, s, n);
  return p;
}

MkNode* newNode(void* heap, uint32_t type, uint32_t srcPos, uint32_t srcLen, uintptr_t value,
                bool ownsString) {
  auto* n = static_cast<MkNode*>(heap_Alloc(heap, sizeof(MkNode)));
  if (!n) return nullptr;
  std::memset(n, 0, sizeof *n);
  n->type = type;
  n->srcPos = srcPos;
  n->srcLen = srcLen;
  // value is read as a string pointer or kept as a number, depending on ownsString. If the copy
  // fails the node is released too, so the caller gets a whole node or null.
  if (ownsString) {
    n->str = copyString(heap, reinterpret_cast<const char*>(value));
    if (!n->str) {
      heap_Free(heap, n);
      return nullptr;
    }
  } else {
    n->value = value;
  }
  return n;
}

void linkTail(MkNode** head, MkNode** tail, MkNode* n) {
  // Cuts the node off from whatever followed it, so a caller moving nodes out of another chain
  // must save next beforehand.
  n->next = nullptr;
  if (*tail) (*tail)->next = n;
  else *head = n;
  *tail = n;
}

}  // namespace

MkNode* mk_NewNode(void* heap, uint32_t type, uint32_t srcPos, uint32_t srcLen, uint32_t outPos,
                   uint32_t outLen, uintptr_t value) {
  MkNode* n = newNode(heap, type, srcPos, srcLen, value, mk_OwnsString(type));
  if (n) {
    n->outPos = outPos;
    n->outLen = outLen;
  }
  return n;
}

int mk_Append(MkList* list, void* heap, uint32_t type, uint32_t srcPos, uint32_t srcLen,
              uint32_t outPos, uint32_t outLen, uintptr_t value) {
  if (!list) return -1;
  MkNode* n = mk_NewNode(heap, type, srcPos, srcLen, outPos, outLen, value);
  if (!n) return -1;
  linkTail(&list->head, &list->tail, n);
  return 0;
}

int mk_InsertAfter(MkNode* node, void* heap, uint32_t type, uint32_t srcPos, uint32_t srcLen,
                   uint32_t outPos, uint32_t outLen, uintptr_t value) {
  // No list is passed, so no tail is moved. If more is to be appended to the list later, node must
  // not be its last one.
  if (!node) return -1;
  MkNode* n = mk_NewNode(heap, type, srcPos, srcLen, outPos, outLen, value);
  if (!n) return -1;
  n->next = node->next;
  node->next = n;
  return 0;
}

void mk_InitList(MkList* list) { list->head = list->tail = nullptr; }

void mk_FreeNode(MkNode* n, void* heap) {
  if (!n) return;
  // A host node holds a chain of output-type nodes, which must be freed by the om_ rule for
  // strings.
  if (n->type == MK_HOST) om_FreeChain(static_cast<MkNode*>(n->ptr), heap);
  else if (mk_OwnsString(n->type)) heap_Free(heap, n->str);
  heap_Free(heap, n);
}

void mk_FreeChain(MkNode* first, void* heap) {
  while (first) {
    MkNode* next = first->next;
    mk_FreeNode(first, heap);
    first = next;
  }
}

void mk_FreeList(MkList* list, void* heap) {
  if (!list) return;
  mk_FreeChain(list->head, heap);
  list->head = list->tail = nullptr;
}

void mk_Link(MkList* list, MkNode* node) { linkTail(&list->head, &list->tail, node); }

// The heap is still null after this; om_SetHeap has to come before the first append.
void om_InitList(OmList* list) {
  list->head = list->tail = nullptr;
  list->count = 0;
  list->mask = STDPP_MASK_DEFAULT;
  list->heap = nullptr;
}

void om_SetHeap(OmList* list, void* heap) { list->heap = heap; }
void om_SetMask(OmList* list, uint32_t mask) { list->mask = mask; }

namespace {
int appendOutput(OmList* list, uint32_t type, uint32_t srcPos, uint32_t srcLen, uintptr_t value,
                 bool owns) {
  MkNode* n = newNode(list->heap, type, srcPos, srcLen, value, owns);
  if (!n) return -1;
  linkTail(&list->head, &list->tail, n);
  ++list->count;
  return 0;
}
}  // namespace

int om_Append(OmList* list, uint32_t type, uint32_t srcPos, uint32_t srcLen, uintptr_t value) {
  // -2 means the mask leaves this type out, which callers can tell from -1 for a failed
  // allocation.
  if ((type & list->mask) == 0) return -2;
  bool owns = om_OwnsString(type);
  // Numbers are cut to 16 bits, so 0x12345 becomes 0x2345; marks and pauses keep 32 bits. A string
  // pointer must pass whole.
  if (!owns && type != OM_MARK && type != OM_PAUSE) value &= 0xFFFFu;
  else if (!owns) value &= 0xFFFFFFFFu;
  return appendOutput(list, type, srcPos, srcLen, value, owns);
}

// Obeys the mask like om_Append but passes the value on without the cut to 16 bits.
int om_AppendAttribute(OmList* list, uint32_t srcPos, uint32_t srcLen, uint32_t value) {
  if ((list->mask & OM_ATTRIBUTE) == 0) return -2;
  return appendOutput(list, OM_ATTRIBUTE, srcPos, srcLen, value, false);
}

// Goes to the head and ignores the mask, so stdpp_GetMessage can find the anchor as the first
// node. On an empty list it becomes the tail too, or the next append would lose it.
int om_PushAnchor(OmList* list, uint32_t srcPos, uint32_t srcLen, uint32_t value) {
  MkNode* n = newNode(list->heap, OM_ANCHOR, srcPos, srcLen, value, false);
  if (!n) return -1;
  n->next = list->head;
  list->head = n;
  if (!list->tail) list->tail = n;
  ++list->count;
  return 0;
}

void om_FreeChain(MkNode* first, void* heap) {
  while (first) {
    MkNode* next = first->next;
    if (om_OwnsString(first->type)) heap_Free(heap, first->str);
    heap_Free(heap, first);
    first = next;
  }
}

// Heap and mask stay set, so the list can be filled again.
void om_FreeList(OmList* list) {
  om_FreeChain(list->head, list->heap);
  list->head = list->tail = nullptr;
  list->count = 0;
}
