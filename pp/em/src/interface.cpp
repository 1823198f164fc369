/*
 * Exposes the preprocessor as a table of functions over an instance that owns a client, services
 * and a pipeline. ObjOpen builds those in that order, since each is handed to the next, and
 * freeParts takes them down in reverse. The parameter calls and Stop turn outer ids and values
 * into pipeline parameters or word commands and map the result codes to LM statuses. GetMessage
 * sizes the record's channels, lets the pipeline fill them, and has writeMarkers copy the marker
 * chain before the chain is released.
 */
#include "interface.h"

#include <cstdio>
#include <cstring>

#include "build.h"
#include "stage_factory.h"

namespace em {

namespace {

LmStatus mapSet(int r) {
  if (r == 0) return 0;
  if (r == kUnsupported) return LM_PP_E_INVALID_ARG;
  if (r == kNotAllowed) return LM_PP_E_NOT_ALLOWED;
  return LM_PP_E_FAILED;
}

void trace(const LmResource* r, uint32_t level, const char* text) {
  // The text goes in as an argument, so a percent sign in it is not read as a format.
  trace_Printf(r ? r->logger : nullptr, kModuleName, level, 0, "%s", text);
}

int inner(EmppInstance* in, uint32_t id, void* value, uint32_t size) {
  void* out = value;
  uint32_t got = size;
  if (!in->pipeline) return kNullController;
  return in->pipeline->getParam(id, &out, &got, nullptr, nullptr);
}

int setInner(EmppInstance* in, uint32_t id, const void* value, uint32_t size) {
  return in->pipeline ? in->pipeline->setParam(id, value, size) : kNullController;
}

int sendCommand(EmppInstance* in, uint32_t count, const char* const* words) {
  if (!in->pipeline) return kNullController;
  // The reply text is dropped; callers see the return code alone.
  char result[64];
  return in->pipeline->command(count, words, sizeof result, result);
}

// Inner read modes of the outer values 1 to 4.
constexpr int32_t kInnerMode[5] = {-1, kReadSentence, kReadSpell, kReadWord, kReadTerminator};
// The way back, indexed by the inner mode: inner 2 reads as outer 1. Both tables must change
// together, or a mode reads back as another.
constexpr uint16_t kOuterMode[4] = {2, 3, 1, 4};

// Runs on half-built instances too, because ObjOpen starts from zeroed fields. The pipeline goes
// first since it was created over the service users, and the services go before the client they
// were built with. The heap comes from rsrc, so rsrc must outlive this call.
void freeParts(EmppInstance* in) {
  if (in->pipeline) Pipeline::destroy(in->pipeline);
  in->pipeline = nullptr;
  freeServices(in->rsrc, in->serviceUsers, in->serviceCount);
  in->serviceUsers = nullptr;
  in->serviceCount = 0;
  clientDestroy(in->client);
  in->client = nullptr;
  if (in->kept) heap_Free(in->rsrc->heap, in->kept);
  in->kept = nullptr;
}

const LmPpInterface kTable = [] {
  LmPpInterface t{};
  t.ObjOpen = &ObjOpen;
  t.ObjClose = &ObjClose;
  t.GetParam = &GetParam;
  t.SetParam = &SetParam;
  t.ResetParam = &ResetParam;
  t.ResetParams = &ResetParams;
  t.GetMessage = &GetMessage;
  t.Stop = &Stop;
  return t;
}();

}  // namespace

LmStatus getInterface(uint32_t version, const void** outTable) {
  // The low byte alone is compared: 0x0200 passes, 0x0102 does not.
  if ((version & 0xFF) > 1) return LM_PP_E_VERSION;
  if (!outTable) return LM_PP_E_MISSING_ARG;
  *outTable = &kTable;
  return 0;
}

LmStatus ObjOpen(void* rsrc1, void* rsrc2, PpSpecificResource* spec, void* user, void** out) {
  // Cleared first, so a failed open leaves a null handle.
  if (out) *out = nullptr;
  LmResource* r = nullptr;
  LmStatus s = InitRsrcFunction(rsrc1, rsrc2, &r);
  if (lm_Failed(s)) return s;
  if (!r) return LM_PP_E_FAILED;
  trace(r, LM_LOG_TRACE, "Entering empp_ObjOpen");
  EmppInstance* in = nullptr;
  if (!out) {
    s = LM_PP_E_MISSING_ARG;
  } else if (!spec) {
    trace(r, LM_LOG_ERROR, "Pointer to PP specific resource structure is NULL");
    s = LM_PP_E_INVALID_ARG;
  } else if (!(in = static_cast<EmppInstance*>(heap_Alloc(r->heap, sizeof(EmppInstance))))) {
    s = LM_PP_E_NO_MEMORY;
  } else {
    *in = EmppInstance{};
    // freeParts takes its heap from rsrc, so this is set before the first step that can fail.
    in->rsrc = r;
    in->services = kHostServices;
    s = 0;
    in->client = clientCreate(rsrc1, rsrc2, spec, user, kStageDNormalises);
    if (!in->client) {
      s = LM_PP_E_NO_MEMORY;
    } else if (in->client->openState < 1) {
      trace(r, LM_LOG_ERROR, "Failed to create STDPP");
      s = LM_PP_E_FAILED;
    }
    if (s == 0) {
      s = buildServices(spec, user, r, in->client, &in->serviceUsers, &in->serviceCount);
      if (s != 0) trace(r, LM_LOG_ERROR, "Invalid PP specific resource structure");
    }
    if (s == 0) {
      in->pipeline = Pipeline::create(rsrc1, rsrc2, in->services, in->serviceUsers,
                                      in->serviceCount);
      if (!in->pipeline) {
        trace(r, LM_LOG_ERROR, "Failed to set EMPP's resources");
        s = LM_PP_E_FAILED;
      }
    }
    if (s == 0) s = paramc_ParamSet(r->paramStore, "typeofchar", kCodePage, sizeof kCodePage);
    if (lm_Failed(s)) {
      freeParts(in);
      heap_Free(r->heap, in);
      in = nullptr;
    } else {
      *out = in;
    }
  }
  trace(r, LM_LOG_TRACE, "Exiting empp_ObjOpen");
  return s;
}

LmStatus ObjClose(void* instance) {
  auto* in = static_cast<EmppInstance*>(instance);
  if (!in) return LM_PP_E_MISSING_ARG;
  // The last trace needs the logger after the instance is gone, so the resource is kept in a
  // local.
  LmResource* r = in->rsrc;
  trace(r, LM_LOG_TRACE, "Entering empp_ObjClose");
  freeParts(in);
  heap_Free(r->heap, in);
  trace(r, LM_LOG_TRACE, "Exiting empp_ObjClose");
  return 0;
}

LmStatus GetParam(void* instance, LmParam* p) {
  auto* in = static_cast<EmppInstance*>(instance);
  if (!in || !p) return LM_PP_E_MISSING_ARG;
  int r;
  switch (p->id) {
    case 129: {
      uint32_t mask = 0;
      r = inner(in, kParamMarkerMask, &mask, 4);
      if (r == 0) p->value = uint16_t(mask);
      break;
    }
    case 132:
      p->text = kCodePage;
      p->value = sizeof kCodePage;
      return 0;
    case 135: {
      int32_t mode = -1;
      r = inner(in, kParamReadMode, &mode, 4);
      if (r == 0) {
        // mode indexes a table of four; the preset -1 is refused here if the getter wrote nothing.
        if (mode < 0 || mode > 3) return LM_PP_E_INVALID_ARG;
        p->value = kOuterMode[mode];
      }
      break;
    }
    default: return LM_PP_E_INVALID_ARG;
  }
  if (r == 0) return 0;
  return r == kUnsupported ? LM_PP_E_INVALID_ARG : LM_PP_E_FAILED;
}

LmStatus SetParam(void* instance, LmParam* p) {
  auto* in = static_cast<EmppInstance*>(instance);
  if (!in || !p) return LM_PP_E_MISSING_ARG;
  switch (p->id) {
    case 2: {
      // The text of kind 2 serves as the third word of the next "lon".
      const char* text = p->text ? p->text : "";
      size_t len = std::strlen(text);
      char* copy = static_cast<char*>(heap_Realloc(in->rsrc->heap, in->kept, len + 1));
      // Without memory the old text is dropped as well and the call still returns 0; the next
      // "lon" then has two words.
      if (!copy) {
        heap_Free(in->rsrc->heap, in->kept);
        in->kept = nullptr;
        return 0;
      }
      std::memcpy(copy, text, len + 1);
      in->kept = copy;
      return 0;
    }
    case 3:
    case 4: {
      char number[8];
      // 0xFFFF is sent as "*"; other values go out in decimal, at most five digits, which fit with
      // the terminator.
      if (p->value == 0xFFFF) std::snprintf(number, sizeof number, "*");
      else std::snprintf(number, sizeof number, "%hu", p->value);
      const char* words[3] = {p->id == 3 ? "lon" : "loff", number, in->kept};
      // The third word goes with "lon" alone, and only while a text is kept, even an empty one.
      // The text stays for later calls, and the command's result is not passed on.
      sendCommand(in, p->id == 3 && in->kept ? 3 : 2, words);
      return 0;
    }
    case 129: {
      uint32_t mask = p->value;
      return mapSet(setInner(in, kParamMarkerMask, &mask, 4));
    }
    case 135: {
      // The cast makes values from 0x8000 up negative, so the range test refuses them before v
      // indexes kInnerMode.
      int16_t v = int16_t(p->value);
      if (v < 1 || v > 4) return LM_PP_E_INVALID_ARG;
      int32_t mode = kInnerMode[v];
      return mapSet(setInner(in, kParamReadMode, &mode, 4));
    }
    default: return LM_PP_E_INVALID_ARG;
  }
}

LmStatus ResetParam(void* instance, uint32_t id) {
  auto* in = static_cast<EmppInstance*>(instance);
  if (!in) return LM_PP_E_MISSING_ARG;
  if (id == 129) {
    uint32_t mask = 0xFFFD;
    return mapSet(setInner(in, kParamMarkerMask, &mask, 4));
  }
  if (id == 135) {
    int32_t mode = kReadSentence;
    return mapSet(setInner(in, kParamReadMode, &mode, 4));
  }
  return LM_PP_E_INVALID_ARG;
}

LmStatus ResetParams(void* instance) {
  auto* in = static_cast<EmppInstance*>(instance);
  if (!in) return LM_PP_E_MISSING_ARG;
  const char* words[1] = {"resetrc"};
  int r = sendCommand(in, 1, words);
  if (r == 0) return 0;
  if (r == kNotAllowed) return LM_PP_E_NOT_ALLOWED;
  // An unsupported command is a warning here, not an invalid argument as in mapSet.
  if (r == kUnsupported) return LM_PP_W_VERSION;
  return LM_PP_E_FAILED;
}

LmStatus Stop(void* instance, uint32_t all) {
  auto* in = static_cast<EmppInstance*>(instance);
  if (!in) return LM_PP_E_MISSING_ARG;
  const char* words[1] = {all ? "resetall" : "reset"};
  int r = sendCommand(in, 1, words);
  if (r == 0) return 0;
  if (r == 2) return LM_PP_E_NOT_ALLOWED;
  return LM_PP_E_FAILED;
}

LmStatus writeMarkers(LdrRecord* rec, const Node* chain) {
  // A first pass measures, because the channels are sized before anything is written. Strings "ab"
  // and null take 3 + 1 bytes, so their markers later get offsets 0 and 3.
  uint32_t count = 0, strings = 0;
  for (const Node* n = chain; n; n = n->next) {
    ++count;
    if (ldr_MarkerHasString(n->type)) strings += uint32_t(n->str ? std::strlen(n->str) : 0) + 1;
  }
  // Channel sizes are passed in 16 bits; a larger chain is refused before the casts can cut the
  // numbers.
  if (count > 0xFFFF || strings > 0xFFFF) return LM_PP_E_FAILED;
  LmStatus s = ldr_ResizeChannel(rec, LDR_CH_MARKER, uint16_t(count));
  LdrChannel* marks = nullptr;
  LdrChannel* texts = nullptr;
  uint16_t cap = 0;
  if (s == 0) s = ldr_GetChannel(rec, LDR_CH_MARKER, &marks, &cap);
  if (s != 0) return s;
  if (strings) {
    s = ldr_ResizeChannel(rec, LDR_CH_MARKER_STRING, uint16_t(strings));
    if (s == 0) s = ldr_GetChannel(rec, LDR_CH_MARKER_STRING, &texts, &cap);
    if (s != 0) return s;
  }
  auto* out = static_cast<LdrMarker*>(marks->data);
  uint32_t offset = 0, i = 0;
  for (const Node* n = chain; n; n = n->next, ++i) {
    LdrMarker m{n->type, n->srcPos, n->srcLen, n->outPos, n->outLen, uint32_t(n->value)};
    if (ldr_MarkerHasString(n->type)) {
      const char* str = n->str ? n->str : "";
      size_t len = std::strlen(str) + 1;
      std::memcpy(static_cast<char*>(texts->data) + offset, str, len);
      // A record cannot carry the pointer, so the marker gets the string's byte offset in the
      // string channel.
      m.value = offset;
      offset += uint32_t(len);
    }
    std::memcpy(out + i, &m, sizeof m);
  }
  marks->used = uint16_t(count);
  // Only a channel that is there gets a length.
  LdrChannel* existing = texts;
  // Without strings offset is 0, which empties a string channel left from an earlier message.
  if (!existing) ldr_GetChannel(rec, LDR_CH_MARKER_STRING, &existing, &cap);
  if (existing) existing->used = uint16_t(offset);
  return 0;
}

LmStatus GetMessage(void* instance, LdrRecord* rec) {
  auto* in = static_cast<EmppInstance*>(instance);
  if (!in) return LM_PP_E_MISSING_ARG;
  trace(in->rsrc, LM_LOG_TRACE, "Entering empp_GetMessage");
  LmStatus s = 0;
  uint16_t chunk = 1024;
  if (inner(in, kParamChunkSize, &chunk, 2) != 0) chunk = 1024;
  ChunkEntry entries[3] = {};
  const int32_t ids[3] = {LDR_CH_TEXT, LDR_CH_ANNOTATION, LDR_CH_MARKER_COUNT};
  LdrChannel* ch[3] = {};
  for (int i = 0; i < 3 && s == 0; ++i) {
    uint16_t cap = 0;
    // A null record fails on the first turn, so the code after the loop can rely on rec.
    s = rec ? ldr_ResizeChannel(rec, ids[i], chunk) : LM_PP_E_MISSING_ARG;
    if (s == 0) s = ldr_GetChannel(rec, ids[i], &ch[i], &cap);
    if (s == 0) {
      ch[i]->used = 0;
      entries[i] = ChunkEntry{cap, static_cast<uint8_t*>(ch[i]->data)};
    }
  }
  if (s == 0) {
    LdrChannel* m = nullptr;
    uint16_t cap = 0;
    // Markers of an earlier message must not show when this call ends without new ones.
    if (ldr_GetChannel(rec, LDR_CH_MARKER, &m, &cap) == 0 && m) m->used = 0;
    ChunkRequest request{3, 3, entries};
    Node* chain = nullptr;
    int r = in->pipeline ? in->pipeline->process(&request, &chain) : kNullController;
    if (r == kNoMemory) s = LM_PP_E_NO_MEMORY;
    else if (r == kTextEnd) s = LM_INPUT_END;
    else if (r != 0) s = LM_PP_E_FAILED;
    // At the end of text and on errors the three channels keep the length 0 set above.
    if (r == 0) {
      for (int i = 0; i < 3; ++i) ch[i]->used = uint16_t(entries[i].length);
      // Cuts the counts to the text length: 12 counts for a text of 10 become 10.
      if (ch[2]->used > ch[0]->used) ch[2]->used = ch[0]->used;
      s = writeMarkers(rec, chain);
    }
    // The chain is released on failures too, and after writeMarkers, which still reads its nodes
    // and strings.
    if (chain) serviceFn<ChainReleaseFn>(in->services, kSvcChainRelease)(in->serviceUsers[kSvcChainRelease], chain);
  }
  trace(in->rsrc, LM_LOG_TRACE, "Exiting empp_GetMessage");
  return s;
}

}  // namespace em
