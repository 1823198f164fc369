/*
 * Keeps a growable run of bytes that is appended at the end and read from the front. Reading moves
 * readPos, and the next append shifts the unread rest back to the start before it looks for room.
 * Lengths are 16-bit, and a zero is kept behind the text once data exists.
 */
#include <cstring>

#include "stdpp/nodes.h"

TextBuffer* tb_Create(void* heap) {
  if (!heap) return nullptr;
  auto* b = static_cast<TextBuffer*>(heap_Alloc(heap, sizeof(TextBuffer)));
  if (!b) return nullptr;
  b->data = nullptr;
  b->capacity = 0;
  b->readPos = 0;
  b->heap = heap;
  b->length = 0;
  return b;
}

void tb_Free(TextBuffer** buffer) {
  if (!buffer || !*buffer) return;
  void* heap = (*buffer)->heap;
  heap_Free(heap, (*buffer)->data);
  heap_Free(heap, *buffer);
  *buffer = nullptr;
}

// Looks at the byte itself, relying on the closing zero, so a zero byte within the text also
// counts as the end.
bool tb_IsEmpty(const TextBuffer* b) { return !b->data || b->data[b->readPos] == 0; }

uint16_t tb_Remaining(const TextBuffer* b) {
  if (!b->data || b->readPos >= b->length) return 0;
  return uint16_t(b->length - b->readPos);
}

void tb_Compact(TextBuffer* b) {
  if (!b->data || b->readPos == 0) return;
  const uint16_t n = tb_Remaining(b);
  std::memmove(b->data, b->data + b->readPos, n);
  b->data[n] = 0;
  b->length = n;
  b->readPos = 0;
}

// Returns 1, or 0 when the text would grow too long or memory runs out; the unread text survives
// either way. bytes must not point into this buffer, since compacting or growing can move it.
int tb_AppendBytes(TextBuffer* b, const char* bytes, uint32_t add) {
  tb_Compact(b);
  uint32_t have = b->data ? b->length : 0;
  uint32_t n = have + add;
  if (n > TB_MAX_TEXT) return 0;
  if (b->capacity < n + 1) {
    // Rounds up to a multiple of 256 with room for the closing zero: 255 bytes need 256, 256 bytes
    // need 512. From 65280 on the next step would not fit in 16 bits, so 0xFFFF is used.
    uint32_t cap = n < 65280 ? (n / 256 + 1) * 256 : 0xFFFF;
    char* p = static_cast<char*>(heap_Realloc(b->heap, b->data, cap));
    if (!p) return 0;
    if (!b->data) p[0] = 0;
    b->data = p;
    b->capacity = uint16_t(cap);
  }
  std::memcpy(b->data + have, bytes, add);
  b->data[n] = 0;
  b->length = uint16_t(n);
  return 1;
}

int tb_Append(TextBuffer* b, const char* text) {
  return tb_AppendBytes(b, text, uint32_t(std::strlen(text)));
}

// Copies without a closing zero; the caller goes by the count returned.
uint16_t tb_Read(TextBuffer* b, char* destination, uint16_t maximum) {
  uint16_t n = tb_Remaining(b);
  if (n > maximum) n = maximum;
  if (n) std::memcpy(destination, b->data + b->readPos, n);
  b->readPos = uint16_t(b->readPos + n);
  return n;
}

int tb_AppendBuffer(TextBuffer* destination, TextBuffer* source) {
  uint16_t n = tb_Remaining(source);
  if (n == 0) return 1;
  // The source's text is read in place: it cannot move while it is copied.
  const char* from = source->data + source->readPos;
  if (destination == source) return 0;
  if (!tb_AppendBytes(destination, from, n)) return 0;
  // The source is used up once the copy has succeeded; after a failure its text can still be read.
  source->readPos = uint16_t(source->readPos + n);
  return 1;
}
