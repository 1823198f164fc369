// Test preprocessor: each GetMessage pulls up to 16 bytes through the read-input function and
// delivers them as one chunk (text, anchor marker, marker counts).
#include <cstring>

#include "lm/module.h"

namespace {

constexpr uint32_t kPiece = 16;

struct EchoPp {
  void* heap;
  // Held by value, so genuine reads later do not depend on the caller's structure staying around;
  // user goes back to readInput unchanged.
  PpSpecificResource spec;
  void* user;
  uint32_t delivered;   // output position of the next chunk
};

LmStatus objOpen(void* rsrc1, void* rsrc2, PpSpecificResource* spec, void* user, void** out) {
  if (!out) return LM_PP_E_INVALID_ARG;
  *out = nullptr;
  LmResource* rsrc = nullptr;
  LmStatus s = InitRsrcFunction(rsrc1, rsrc2, &rsrc);
  if (lm_Failed(s)) return s;
  // Only kind 0 is accepted, because getMessage calls readInput, which has no argument for a
  // marker chain.
  if (!spec || spec->kind != 0 || !spec->readInput) return LM_PP_E_INVALID_ARG;
  auto* pp = static_cast<EchoPp*>(heap_Alloc(rsrc->heap, sizeof(EchoPp)));
  if (!pp) return LM_PP_E_INTERNAL;
  *pp = EchoPp{rsrc->heap, *spec, user, 0};
  *out = pp;
  return 0;
}

LmStatus objClose(void* inst) {
  auto* pp = static_cast<EchoPp*>(inst);
  if (!pp) return LM_PP_E_MISSING_OBJECT;
  heap_Free(pp->heap, pp);
  return 0;
}

// Sizes channel id to count elements and copies count times the element size in bytes. With null
// bytes only the size and the used count are set.
LmStatus put(LdrRecord* rec, int32_t id, const void* bytes, uint16_t count) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  if (lm_Failed(ldr_ResizeChannel(rec, id, count))) return LM_PP_E_INTERNAL;
  ldr_GetChannel(rec, id, &ch, &cap);
  if (bytes && count) std::memcpy(ch->data, bytes, size_t(count) * ldr_ChannelElementSize(id));
  ch->used = count;
  return 0;
}

LmStatus getMessage(void* inst, LdrRecord* rec) {
  auto* pp = static_cast<EchoPp*>(inst);
  if (!pp || !rec) return LM_PP_E_INVALID_ARG;
  char buf[kPiece];
  uint32_t n = kPiece;
  LmStatus s = pp->spec.readInput(pp->user, &n, buf);
  if (s == LM_INPUT_NONE_NOW) return s;
  // A failing read also ends the input here. The position returns to 0, so the next input starts
  // counting afresh.
  if (s != 0 || n == 0) {
    pp->delivered = 0;
    return LM_INPUT_END;
  }
  // The anchor spans the whole chunk. After a first chunk of 16 bytes, a second of 5 gets position
  // 16 and length 5.
  LdrMarker anchor{LDR_MK_ANCHOR, pp->delivered, n, pp->delivered, n, 0};
  // The count channel gets one entry per text byte but no values; ldr_UpdateChannel runs last,
  // once text and marker are in place.
  if (put(rec, LDR_CH_TEXT, buf, uint16_t(n)) || put(rec, LDR_CH_MARKER, &anchor, 1) ||
      put(rec, LDR_CH_MARKER_COUNT, nullptr, uint16_t(n)) ||
      ldr_UpdateChannel(rec, LDR_CH_MARKER_COUNT) != 0)
    return LM_PP_E_INTERNAL;
  pp->delivered += n;
  return 0;
}

LmStatus stop(void* inst, uint32_t) {
  if (!inst) return LM_PP_E_MISSING_OBJECT;
  static_cast<EchoPp*>(inst)->delivered = 0;
  return 0;
}

const LmPpInterface kTable = {
    {}, objOpen, objClose, nullptr, {}, nullptr, nullptr, nullptr, getMessage, stop,
};

}  // namespace

LM_EXPORT LmStatus echopp_GetInterface(uint32_t version, const void** table) {
  if ((version & 0xFF) > 1) return LM_PP_E_VERSION;
  *table = &kTable;
  return 0;
}
