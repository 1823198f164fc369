// Reader context, word segmenter, the user dictionary "WORD_DCTEG" and the build's lexicons.
#include <cstring>

#include "prefilter.h"
#include "lm/lex.h"
#include "read.h"
#include "read_lexicons.h"
#include "stdpp/seams.h"

namespace {

const char kDictName[] = "WORD_DCTEG";

// Gets the user dictionary's lookup slot; false when there is no registry or no object.
bool getDict(LmResource* rsrc, DictLookupFn* fn) {
  *fn = nullptr;
  if (!rsrc->objects) return false;
  LmNamedObject* obj = nullptr;
  if (objc_GetObject(rsrc->objects, kDictName, &obj) != 0 || !obj) return false;
  const auto* iface = static_cast<const LmUserDictInterface*>(obj->iface);
  *fn = iface ? iface->Lookup : nullptr;
  return true;
}

// Only a successful get is released: a release without one would drop a reference that
// belongs to another holder of the object.
void releaseDict(LmResource* rsrc, bool got) {
  if (got && rsrc->objects) objc_ReleaseObject(rsrc->objects, kDictName);
}

}  // namespace

uint8_t rd_WordLex(const uint8_t* key, uint8_t* out, uint16_t* len) {
  return lex_LookupInto(kReadWordLex, key, out, len);
}
const LexPrefilter* rd_WordPrefilter() {
  static const LexPrefilter filter(kReadWordLex);
  return &filter;
}
uint8_t rd_CharLex(const uint8_t* key, uint8_t* out, uint16_t* len) {
  return lex_LookupInto(kReadCharLex, key, out, len);
}
uint8_t rd_ZhuyinLex(const uint8_t* key, uint8_t* out, uint16_t* len) {
  return lex_LookupInto(kReadZhuyinLex, key, out, len);
}
uint8_t rd_SpellLex(const uint8_t* key, uint8_t* out, uint16_t* len) {
  return lex_LookupInto(kReadSpellLex, key, out, len);
}

WordSegmenter* seg_Create(LmResource* rsrc) {
  auto* seg = static_cast<WordSegmenter*>(heap_Alloc(rsrc->heap, sizeof(WordSegmenter)));
  if (!seg) return nullptr;
  seg->rsrc = rsrc;
  seg->gotDict = getDict(rsrc, &seg->dict);
  seg->charLex = rd_CharLex;
  seg->wordLex = rd_WordLex;
  seg->wordFilter = rd_WordPrefilter();
  return seg;
}

void seg_Free(WordSegmenter** seg) {
  if (!seg || !*seg) return;
  releaseDict((*seg)->rsrc, (*seg)->gotDict);
  heap_Free((*seg)->rsrc->heap, *seg);
  *seg = nullptr;
}

bool seg_DictLookup(WordSegmenter* seg, const char* bytes, uint32_t length, char* buf,
                    uint32_t size, uint8_t* flag, uint32_t* payloadLen) {
  if (!seg || !seg->dict) return false;
  char word[256];
  if (length >= sizeof word) return false;
  std::memcpy(word, bytes, length);
  word[length] = 0;
  char answer[SEG_DICT_ROOM + 1];
  uint32_t n = SEG_DICT_ROOM;
  if (seg->dict(seg->rsrc, word, &n, answer) != 0) return false;
  // An answer is 0x11 "/" ">" or "+", the payload and three closing bytes: anything shorter
  // than that frame, or longer than the room given, is refused.
  if (n > SEG_DICT_ROOM || n >= size || n < 6) return false;
  if (answer[0] != 0x11 || answer[1] != '/' || (answer[2] != '>' && answer[2] != '+')) return false;
  const uint32_t payload = n - 6;
  std::memcpy(buf, answer + 3, payload);
  buf[payload] = 0;
  *flag = answer[2] == '>' ? WD_LEXICON : WD_PLUS;
  if (payloadLen) *payloadLen = payload;
  return true;
}

bool seg_IsDictWord(WordSegmenter* seg, const char* bytes, uint32_t length) {
  char buf[SEG_DICT_ROOM];
  uint8_t flag = 0;
  return seg_DictLookup(seg, bytes, length, buf, sizeof buf, &flag, nullptr);
}

void seg_OfferWord(WordSegmenter* seg, const char* word) {
  if (!seg || !seg->dict || !word) return;
  char answer[SEG_DICT_ROOM + 1];
  uint32_t n = SEG_DICT_ROOM;
  seg->dict(seg->rsrc, word, &n, answer);
}

ReaderContext* rd_CreateContext(LmResource* rsrc) {
  if (!rsrc) return nullptr;
  auto* ctx = static_cast<ReaderContext*>(heap_Alloc(rsrc->heap, sizeof(ReaderContext)));
  if (!ctx) return nullptr;
  std::memset(ctx, 0, sizeof *ctx);
  ctx->rsrc = rsrc;
  ctx->gotDict = getDict(rsrc, &ctx->dict);
  ctx->seg = seg_Create(rsrc);
  if (!ctx->seg) {
    // Without its segmenter the context cannot read: the instance is refused.
    releaseDict(rsrc, ctx->gotDict);
    heap_Free(rsrc->heap, ctx);
    return nullptr;
  }
  ctx->charLex = rd_CharLex;
  ctx->zhuyinLex = rd_ZhuyinLex;
  ctx->spellLex = rd_SpellLex;
  return ctx;
}

void rd_FreeContext(ReaderContext** ctx) {
  if (!ctx || !*ctx) return;
  LmResource* rsrc = (*ctx)->rsrc;
  seg_Free(&(*ctx)->seg);
  releaseDict(rsrc, (*ctx)->gotDict);
  heap_Free(rsrc->heap, *ctx);
  *ctx = nullptr;
}
