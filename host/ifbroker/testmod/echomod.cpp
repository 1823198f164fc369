// Test module: slot 13 writes the text channel upper-cased into the phone channel and rebuilds
// the marker counts; slot 14 appends the broker tag "SUFFIX" of section "echo/configure"; slot 15
// allocates a block it never frees, for the host's leak report.
#include <cstring>

#include "lm/module.h"

LM_DEFINE_VERSION_MARKER("echomod", "1.0");

namespace {

// One open object. It is allocated from the heap of the resource it was opened with and keeps that
// heap's pointer so that objClose can free it.
struct Echo {
  void* heap;
  void* broker;
  LmLogger* logger;
  uint32_t stop;
};

constexpr const char* kModule = "echo";

const char* errorText(LmStatus code) {
  return lm_Succeeded(code) ? "Success" : xq_ErrorGetString(code);
}
const char* submodule(LmStatus code) {
  return lm_Component(code) == LM_COMP_G2P ? "unknown submodule" : "Wrong module";
}
LmStatus noop() { return 0; }

LmStatus objOpen(void*, void*, void* rsrc1, void* rsrc2, void** out) {
  if (!out) return LM_G2P_E_INVALID_ARG;
  *out = nullptr;
  LmResource* rsrc = nullptr;
  LmStatus status = InitRsrcFunction(rsrc1, rsrc2, &rsrc);
  if (lm_Failed(status)) return status;
  trace_Printf(rsrc->logger, kModule, LM_LOG_TRACE, 0, "Entering echo_ObjOpen");
  auto* e = static_cast<Echo*>(heap_Alloc(rsrc->heap, sizeof(Echo)));
  if (!e) return LM_G2P_E_NO_MEMORY;
  *e = Echo{rsrc->heap, rsrc->broker, rsrc->logger, 0};
  const char* voice = nullptr;
  // The voice parameter is optional: a failed lookup is passed over and the object still opens. A
  // text that was obtained is released after use.
  if (lm_Succeeded(paramc_ParamGet(rsrc->paramStore, "voice", &voice, 0))) {
    trace_Printf(e->logger, kModule, LM_LOG_TRACE, 0, "voice %s", voice);
    paramc_ParamRelease(rsrc->paramStore, voice);
  }
  trace_Printf(e->logger, kModule, LM_LOG_TRACE, 0, "Leaving echo_ObjOpen");
  *out = e;
  return status;
}

LmStatus objClose(void* obj) {
  auto* e = static_cast<Echo*>(obj);
  if (!e) return LM_G2P_E_INVALID_ARG;
  // Read before the free, because the last trace line is written when e is gone.
  LmLogger* logger = e->logger;
  heap_Free(e->heap, e);
  trace_Printf(logger, kModule, LM_LOG_TRACE, 0, "Leaving echo_ObjClose");
  return 0;
}

LmStatus setParam(void* obj, LmParam* param) {
  if (!obj) return LM_G2P_E_INVALID_ARG;
  return param ? 0 : LM_G2P_E_MISSING_ARG;
}

LmStatus stopExec(void* obj) {
  if (!obj) return LM_G2P_E_INVALID_ARG;
  static_cast<Echo*>(obj)->stop = 1;
  return 0;
}

LmStatus transcribe(void* obj, LdrRecord* rec) {
  auto* e = static_cast<Echo*>(obj);
  if (!e || !rec) return LM_G2P_E_INVALID_ARG;
  LdrChannel* text = nullptr;
  uint16_t cap = 0;
  if (ldr_GetChannel(rec, LDR_CH_TEXT, &text, &cap) != 0 || text->used == 0)
    return LM_G2P_W_NO_TEXT;
  // Copied out, since the resize may move the channels and leave text dangling.
  uint16_t n = text->used;
  if (lm_Failed(ldr_ResizeChannel(rec, LDR_CH_PHONE, n))) return LM_G2P_E_NO_MEMORY;
  LdrChannel* phone = nullptr;
  ldr_GetChannel(rec, LDR_CH_TEXT, &text, &cap);   // pointers may have moved
  ldr_GetChannel(rec, LDR_CH_PHONE, &phone, &cap);
  auto* src = static_cast<const unsigned char*>(text->data);
  auto* dst = static_cast<unsigned char*>(phone->data);
  // Only ASCII a to z change, by 32: "ab1" becomes "AB1", and bytes above 127 pass through.
  for (uint16_t i = 0; i < n; ++i) dst[i] = (src[i] >= 'a' && src[i] <= 'z') ? src[i] - 32 : src[i];
  phone->used = n;
  LmStatus counted = ldr_UpdateChannel(rec, LDR_CH_MARKER_COUNT);
  // A record without a marker count channel is accepted; other failures of the update are not.
  if (counted != LM_LDR_E_ABSENT && lm_Failed(counted)) return LM_G2P_E_FAILED;
  trace_Printf(e->logger, kModule, LM_LOG_TRACE, 0, "echoed %u bytes", unsigned(n));
  return 0;
}

LmStatus appendSuffix(void* obj, LdrRecord* rec) {
  auto* e = static_cast<Echo*>(obj);
  if (!e || !rec) return LM_G2P_E_INVALID_ARG;
  const char* suffix = nullptr;
  LmStatus found = brk_TagQuery(e->broker, "echo/configure", "SUFFIX", &suffix);
  LmStatus status = 0;
  LdrChannel* phone = nullptr;
  uint16_t cap = 0;
  // Without the tag or the phone channel nothing is appended and the status stays 0.
  if (lm_Succeeded(found) && ldr_GetChannel(rec, LDR_CH_PHONE, &phone, &cap) == 0) {
    size_t add = std::strlen(suffix);
    size_t used = phone->used;
    // The channel length is 16 bits: 65530 used and 10 to add make 65540, which the cast would
    // turn into 4.
    if (used + add > 0xFFFF ||
        lm_Failed(ldr_ResizeChannel(rec, LDR_CH_PHONE, uint16_t(used + add)))) {
      status = LM_G2P_E_NO_MEMORY;
    } else {
      ldr_GetChannel(rec, LDR_CH_PHONE, &phone, &cap);
      // Written at the old length, without the closing zero byte of the suffix.
      std::memcpy(static_cast<char*>(phone->data) + used, suffix, add);
      phone->used = uint16_t(used + add);
    }
  }
  // Reached on every path after the query; after a miss suffix is null, which brk_TagRelease
  // accepts.
  brk_TagRelease(e->broker, suffix);
  return status;
}

LmStatus leak(void* obj, LdrRecord*) {
  auto* e = static_cast<Echo*>(obj);
  if (!e) return LM_G2P_E_INVALID_ARG;
  return heap_Alloc(e->heap, 32) ? 0 : LM_G2P_E_NO_MEMORY;
}

// The order is the interface: the host calls by position, with objOpen at slot 4, objClose at 5
// and setParam at 9. The {} members are zeroed, so the host's callSlot() reports those slots as
// empty.
const LmG2pInterface kTable = {
    errorText, submodule, noop, noop, objOpen, objClose, {}, setParam, {},
    stopExec,  transcribe, appendSuffix, leak,
};

}  // namespace

LM_EXPORT LmStatus echo_GetInterface(uint32_t version, const void** table) {
  // Only the low byte counts: 0x0102 is accepted and 3 is refused, leaving *table as it was.
  if ((version & 0xFF) > 2) return LM_G2P_E_VERSION;
  *table = &kTable;
  return 0;
}
