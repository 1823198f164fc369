// Chunk production: scan and normalise when nothing is pending, cut the next chunk, write it into
// the record with its in-band sequences and output markers.
#include <cstring>

#include "stdpp/chunk.h"
#include "stdpp/output.h"
#include "stdpp/seams.h"

namespace {

// Each chk_Produce call yields at most one chunk: text, annotation and per-position marker counts
// in the record's channels, and output markers in the list. What carries over between calls lives
// in the instance: the pending text and annotation with their shared read position, and the
// pending marker list. New input is scanned only once both text and markers are used up; until
// then calls keep cutting from what is pending. The cut chain then goes through finish, which
// converts and frees it, so nothing may use the chain afterwards.
struct Channels {
  LdrChannel* text;
  LdrChannel* annotation;
  LdrChannel* counts;
};

bool getChannels(LdrRecord* rec, Channels* c) {
  uint16_t cap = 0;
  return ldr_GetChannel(rec, LDR_CH_TEXT, &c->text, &cap) == 0 &&
         ldr_GetChannel(rec, LDR_CH_ANNOTATION, &c->annotation, &cap) == 0 &&
         ldr_GetChannel(rec, LDR_CH_MARKER_COUNT, &c->counts, &cap) == 0 &&
         c->text->capacity >= STDPP_CHANNEL_BYTES &&
         c->annotation->capacity >= STDPP_CHANNEL_BYTES &&
         c->counts->capacity >= STDPP_CHANNEL_BYTES;
}

// Counts of the chain's markers per offset from base; false when one position would pass 255.
bool countMarkers(const MkNode* chain, uint32_t base, uint32_t length, uint8_t* counts) {
  std::memset(counts, 0, STDPP_CHANNEL_BYTES);
  for (const MkNode* n = chain; n; n = n->next) {
    uint32_t off = n->outPos - base;
    if (n->outPos < base || off >= length || off >= STDPP_CHANNEL_BYTES) continue;
    // A 256th marker on one position fails the chunk, since the byte count would wrap to 0.
    if (counts[off] == 0xFF) return false;
    ++counts[off];
  }
  return true;
}

uint32_t textLength(const StdppInstance* inst) {
  return inst->pendingText ? uint32_t(std::strlen(inst->pendingText)) : 0;
}

bool fullyRead(const StdppInstance* inst) {
  return !inst->pendingText || inst->readPos >= textLength(inst);
}

// In-band step and conversion of a chunk's chain; the chain is freed.
int finish(StdppInstance* inst, LdrRecord* rec, const Channels& c, MkNode* chain, OmList* out) {
  void* heap = inst->rsrc->heap;
  auto* counts = static_cast<uint8_t*>(c.counts->data);
  int r = 0;
  // This pass only checks the internal chain against the byte limit; its counts are overwritten
  // below by those of the output markers.
  if (chain && !countMarkers(chain, chain->outPos, c.text->used, counts)) r = -1;
  if (r == 0 && om_InsertSequences(chain, rec, &inst->inserted) != 0) r = -1;
  om_SetMask(out, inst->params->mask);
  if (r == 0 && om_Convert(chain, out) != 0) r = -1;
  mk_FreeChain(chain, heap);
  if (r != 0) return -1;
  // om_Convert puts the anchor at the head, so positions count from the chunk's anchor.
  uint32_t base = out->head ? out->head->outPos : 0;
  if (!countMarkers(out->head, base, STDPP_CHANNEL_BYTES, counts)) return -1;
  c.counts->used = c.text->used;
  return 0;
}

// Scans the next piece of input into the pending tiers. 1 text is pending, 0 nothing was scanned,
// 2 no input now, -1 failure.
int scanNext(StdppInstance* inst, TextBuffer* buffer) {
  void* heap = inst->rsrc->heap;
  // Only pendingText is freed; pendingAnnotation is merely cleared with it and so must not own a
  // block of its own.
  heap_Free(heap, inst->pendingText);
  inst->pendingText = inst->pendingAnnotation = nullptr;
  inst->readPos = 0;
  mk_FreeList(&inst->pending, heap);
  int scanned = scn_Scan(inst->scanner, {buffer, &inst->pending});
  if (scanned == -1) return 2;
  if (scanned < -1) return -1;   // the scanner ran out of memory and was reset
  if (tb_IsEmpty(buffer)) return 0;
  MkNode* cursor = inst->pending.head;
  if (!cursor) return -1;
  uint32_t last = 0;
  for (MkNode* n = cursor; n; n = n->next) {
    n->outPos += uint32_t(inst->inputOffset);
    last = n->outPos;
  }
  // The last marker must have a byte under it: with the cursor at 10 and the last marker at 14,
  // need is 5, and 3 bytes of text get 2 blanks.
  uint32_t need = last - cursor->outPos + 1;
  uint32_t have = tb_Remaining(buffer);
  if (have < need) {
    // Markers past the text get blanks to stand on.
    uint32_t add = need - have;
    char blanks[256];
    std::memset(blanks, ' ', sizeof blanks);
    for (uint32_t left = add; left > 0;) {
      uint32_t k = left < sizeof blanks ? left : uint32_t(sizeof blanks);
      if (!tb_AppendBytes(buffer, blanks, k)) return -1;
      left -= k;
    }
    // The added blanks shift all text scanned later, so inputOffset takes them in and the next
    // piece's markers still line up.
    inst->inputOffset += int32_t(add);
    cursor->outLen += add;
  }
  return tn_Normalise(inst, buffer) == 0 ? 1 : -1;
}

// Markers left after the text of the input: the last chunk. It always gets a chunk start so that
// it carries an anchor.
int lastChunk(StdppInstance* inst, LdrRecord* rec, const Channels& c, OmList* out) {
  void* heap = inst->rsrc->heap;
  MkNode* cursor = inst->pending.head;
  if (!cursor || !cursor->next) return CHK_END;
  // The new start takes the cursor's place in the chain, while the cursor stays behind as the one
  // pending node.
  MkNode* start = mk_NewNode(heap, MK_CHUNK, cursor->srcPos, 0, cursor->outPos, 0, cursor->value);
  if (!start) return CHK_FAILED;
  start->next = cursor->next;
  cursor->next = nullptr;
  inst->pending.tail = cursor;
  c.text->used = c.annotation->used = 0;
  static_cast<char*>(c.text->data)[0] = 0;
  static_cast<char*>(c.annotation->data)[0] = 0;
  if (finish(inst, rec, c, start, out) != 0) return CHK_FAILED;
  return out->head ? CHK_LAST : CHK_END;
}

}  // namespace

int chk_Produce(StdppInstance* inst, LdrRecord* rec, OmList* out) {
  Channels c{};
  if (!getChannels(rec, &c)) return CHK_NO_CHANNEL;
  TextBuffer* buffer = tb_Create(inst->rsrc->heap);
  if (!buffer) return CHK_FAILED;
  if (fullyRead(inst) && !inst->pending.head) {
    int r = scanNext(inst, buffer);
    if (r != 1) {
      tb_Free(&buffer);
      if (r == 2) return CHK_NO_INPUT;
      if (r == 0) return lastChunk(inst, rec, c, out);
      return CHK_FAILED;
    }
  }
  tb_Free(&buffer);

  char* text = inst->pendingText ? inst->pendingText + inst->readPos : nullptr;
  char* annotation = inst->pendingAnnotation ? inst->pendingAnnotation + inst->readPos : nullptr;
  char empty[2] = {0, 0};
  // chk_Cut measures the text with strlen and may write to it, so it gets a writable empty string
  // rather than null.
  if (!text) text = annotation = empty;
  uint16_t length = 0;
  MkNode* chain = nullptr;
  if (chk_Cut(inst->params, &length, &chain, text, &inst->pending) != 0) return CHK_FAILED;
  if (length > STDPP_MAX_TEXT) {
    mk_FreeChain(chain, inst->rsrc->heap);
    return CHK_FAILED;
  }
  auto* t6 = static_cast<char*>(c.text->data);
  auto* t10 = static_cast<char*>(c.annotation->data);
  std::memcpy(t6, text, length);
  std::memcpy(t10, annotation, length);
  t6[length] = t10[length] = 0;
  c.text->used = c.annotation->used = length;
  // readPos moves by the full cut, before a blank chunk is shortened below, so that the dropped
  // spaces are not read again.
  inst->readPos = uint16_t(inst->readPos + length);

  // A chunk of nothing but spaces shrinks to one space; starting from length > 0 keeps a
  // markers-only chunk at zero bytes.
  bool spaces = length > 0;
  for (uint16_t i = 0; i < length && spaces; ++i) spaces = t6[i] == ' ';
  if (spaces && chain) {
    t6[0] = t10[0] = ' ';
    t6[1] = t10[1] = 0;
    c.text->used = c.annotation->used = 1;
    chain->outLen = 1;
    // Later markers are pulled back to the chunk's start, as their old positions could lie past
    // the single byte left.
    for (MkNode* n = chain->next; n; n = n->next) {
      n->outPos = chain->outPos;
      if (n->outLen) n->outLen = 1;
    }
  }
  if (chain && chain->type == MK_CHUNK && chain->value == 3 && fullyRead(inst)) {
    MkNode* at = chain;
    for (MkNode* n = chain->next; n && n->outPos == chain->outPos; n = n->next) at = n;
    if (mk_InsertAfter(at, inst->rsrc->heap, MK_WAIT, at->srcPos, 0, chain->outPos, 0, 0) != 0) {
      mk_FreeChain(chain, inst->rsrc->heap);
      return CHK_FAILED;
    }
  }
  return finish(inst, rec, c, chain, out) == 0 ? CHK_CHUNK : CHK_FAILED;
}
