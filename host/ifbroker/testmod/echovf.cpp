// Test back end: GenPcm (slot 12) hands every byte of the phone channel to the host's output
// callback, one call per byte.
#include "lm/module.h"

namespace {

struct EchoVf {
  void* heap;
  // A copy of the caller's structure; objOpen has checked that its output function is set, so
  // genPcm calls it without a test.
  LmVfCallback callback;
  void* user;
};

LmStatus objOpen(void*, void*, void* rsrc1, void* rsrc2, LmVfCallback* cb, void* user, void** out) {
  if (!out) return LM_VF_E_MISSING_OBJECT;
  *out = nullptr;
  LmResource* rsrc = nullptr;
  if (lm_Failed(InitRsrcFunction(rsrc1, rsrc2, &rsrc)) || !rsrc) return LM_VF_E_MISSING_OBJECT;
  if (!cb || !cb->output) return LM_VF_E_MISSING_ARG;
  auto* vf = static_cast<EchoVf*>(heap_Alloc(rsrc->heap, sizeof(EchoVf)));
  if (!vf) return LM_VF_E_MISSING_OBJECT;
  *vf = EchoVf{rsrc->heap, *cb, user};
  *out = vf;
  return 0;
}

LmStatus objClose(void* obj) {
  auto* vf = static_cast<EchoVf*>(obj);
  if (!vf) return LM_VF_E_MISSING_OBJECT;
  heap_Free(vf->heap, vf);
  return 0;
}

// Reads the phone channel in place and changes nothing in the record.
LmStatus genPcm(void* obj, LdrRecord* rec) {
  auto* vf = static_cast<EchoVf*>(obj);
  if (!vf) return LM_VF_E_MISSING_OBJECT;
  LdrChannel* phone = nullptr;
  uint16_t cap = 0;
  if (ldr_GetChannel(rec, LDR_CH_PHONE, &phone, &cap) != 0) return LM_VF_E_FAILED;
  // An empty channel gives a warning status and no callback at all, so the host can tell it from a
  // delivered message.
  if (phone->used == 0) return LM_VF_W_EMPTY_MSG;
  // Unsigned, so a byte such as 0xB0 reaches the callback as 176 and not as a negative number.
  const auto* bytes = static_cast<const unsigned char*>(phone->data);
  for (unsigned i = 0; i < phone->used; ++i) {
    LmStatus s = vf->callback.output(vf->user, bytes[i], i, 0, 0, 0);
    // A failing callback stops the loop and its status goes to the caller. Other non-zero statuses
    // are passed over, and the final result is 0.
    if (lm_Failed(s)) return s;
  }
  return 0;
}

const LmVfInterface kTable = {
    {}, nullptr, nullptr, objOpen, objClose, {}, nullptr, {}, nullptr, nullptr, nullptr, genPcm,
    nullptr, nullptr, nullptr,
};

}  // namespace

LM_EXPORT LmStatus echovf_GetInterface(uint32_t version, const void** table) {
  if ((version & 0xFF) > 1) return LM_VF_E_VERSION;
  *table = &kTable;
  return 0;
}
