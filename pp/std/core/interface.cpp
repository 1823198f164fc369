// Entry function, interface table, instance life, parameters and the delivery of a chunk.
#include "stdpp/interface.h"

#include <cstring>
#include <initializer_list>

#include "stdpp/build.h"
#include "stdpp/chunk.h"
#include "stdpp/instance.h"
#include "stdpp/seams.h"

#if STDPP_GB
LM_DEFINE_VERSION_MARKER("textnorm_hans", "1.0");
#else
LM_DEFINE_VERSION_MARKER("textnorm_hant", "1.0");
#endif

namespace {

// The slots are filled by position, so the order has to follow LmPpInterface; entries that are not
// offered stay null.
const LmPpInterface kTable = {
    {nullptr, nullptr, nullptr, nullptr},
    stdpp_ObjOpen,
    stdpp_ObjClose,
    stdpp_GetParam,
    {nullptr, nullptr},
    stdpp_SetParam,
    stdpp_ResetParam,
    stdpp_ResetParams,
    stdpp_GetMessage,
    stdpp_Stop,
};

constexpr char kNormal[] = "normal";
// Channel 18's used length and capacity are 16-bit, channel 39's are 16-bit bytes.
constexpr uint32_t kMaxRecords = 0xFFFF;
constexpr uint32_t kMaxStringBytes = 0xFFFF;

// Sets everything but the heap member, which stdpp_ObjOpen fills in afterwards. sizeof kNormal
// includes the closing zero.
void defaultParams(StdppParams* p) {
  p->textType = TT_CHINESE;
  p->spell = 0;
  p->readMode = RM_SENTENCE;
  p->mask = STDPP_MASK_DEFAULT;
  std::memset(p->name, 0, sizeof p->name);
  std::memcpy(p->name, kNormal, sizeof kNormal);
}

// pendingAnnotation points into the block of pendingText, so one free releases both. The fields
// are cleared because closing an active instance comes through here twice.
void freePending(StdppInstance* inst) {
  void* heap = inst->rsrc->heap;
  heap_Free(heap, inst->pendingText);
  inst->pendingText = nullptr;
  inst->pendingAnnotation = nullptr;
  inst->readPos = 0;
  mk_FreeList(&inst->pending, heap);
}

void resetAndIdle(StdppInstance* inst) {
  stdpp_ResetInstance(inst);
  inst->state = STDPP_IDLE;
}

// Channels 6, 10 and 12 with room for 1280 bytes.
bool provideChannels(LdrRecord* rec) {
  // A channel that exists is enlarged if it is too small and otherwise left as it is; a missing
  // one is added.
  for (int32_t id : {LDR_CH_TEXT, LDR_CH_ANNOTATION, LDR_CH_MARKER_COUNT}) {
    LdrChannel* ch = nullptr;
    uint16_t cap = 0;
    if (ldr_GetChannel(rec, id, &ch, &cap) == 0) {
      if (cap < STDPP_CHANNEL_BYTES && ldr_ResizeChannel(rec, id, STDPP_CHANNEL_BYTES) != 0)
        return false;
    } else if (ldr_AddChannel(rec, id, STDPP_CHANNEL_BYTES) != 0) {
      return false;
    }
  }
  return true;
}

// Channel 18 (and 39 when strings travel) made afresh with exactly the room the list needs.
LmStatus deliverMarkers(LdrRecord* rec, const OmList* out) {
  // The first pass measures, the second fills. Each string counts with its closing zero and a null
  // string counts as an empty one: "ab" and null need 3 + 1 = 4 bytes. Testing the limits inside
  // the loop stops before the casts to 16 bits could cut a size.
  uint32_t records = 0, bytes = 0;
  for (const MkNode* n = out->head; n; n = n->next) {
    ++records;
    if (om_OwnsString(n->type)) bytes += uint32_t(std::strlen(n->str ? n->str : "")) + 1;
    if (records > kMaxRecords || bytes > kMaxStringBytes) return LM_PP_E_INTERNAL;
  }
  ldr_DeleteChannel(rec, LDR_CH_MARKER);
  if (ldr_AddChannel(rec, LDR_CH_MARKER, uint16_t(records)) != 0) return LM_PP_E_INTERNAL;
  LdrChannel* markers = nullptr;
  uint16_t cap = 0;
  if (ldr_GetChannel(rec, LDR_CH_MARKER, &markers, &cap) != 0) return LM_PP_E_INTERNAL;
  LdrChannel* strings = nullptr;
  // Any node that owns a string adds at least one byte, so when bytes is 0 the loop below never
  // touches out39.
  if (bytes) {
    ldr_DeleteChannel(rec, LDR_CH_MARKER_STRING);
    if (ldr_AddChannel(rec, LDR_CH_MARKER_STRING, uint16_t(bytes)) != 0 ||
        ldr_GetChannel(rec, LDR_CH_MARKER_STRING, &strings, &cap) != 0)
      return LM_PP_E_INTERNAL;
  }
  auto* out18 = static_cast<LdrMarker*>(markers->data);
  auto* out39 = strings ? static_cast<char*>(strings->data) : nullptr;
  uint32_t used = 0, k = 0;
  for (const MkNode* n = out->head; n; n = n->next, ++k) {
    LdrMarker& m = out18[k];
    m.type = n->type;
    m.srcPos = n->srcPos;
    m.srcLen = n->srcLen;
    m.outPos = n->outPos;
    m.outLen = n->outLen;
    m.value = uint32_t(n->value);
    if (om_OwnsString(n->type)) {
      const char* s = n->str ? n->str : "";
      size_t len = std::strlen(s) + 1;
      std::memcpy(out39 + used, s, len);
      // For a string the value is its offset in channel 39, replacing the number stored above:
      // "ab" and then "c" get 0 and 3.
      m.value = used;
      used += uint32_t(len);
    }
  }
  markers->used = uint16_t(records);
  if (strings) {
    strings->used = uint16_t(used);
  } else if (ldr_GetChannel(rec, LDR_CH_MARKER_STRING, &strings, &cap) == 0) {
    // A channel 39 left from an earlier chunk is emptied, so that its old strings don't pass for
    // this chunk's.
    strings->used = 0;
  }
  return 0;
}

}  // namespace

LmStatus stdpp_Interface(uint32_t version, const void** outTable) {
  // Just the low byte counts and it may be 0 or 1: 0x0201 is accepted, 0x0002 is refused.
  if ((version & 0xFFu) > 1) return LM_PP_E_VERSION;
  if (!outTable) return LM_PP_E_MISSING_ARG;
  *outTable = &kTable;
  return 0;
}

// Drops the pending text and markers and restarts the counts and the scanner. The state is left
// alone; callers set it themselves.
void stdpp_ResetInstance(StdppInstance* inst) {
  freePending(inst);
  inst->inputOffset = 0;
  inst->inserted = 0;
  if (inst->scanner) scn_ResetContext(inst->scanner, inst->params ? inst->params->readMode : 1);
}

// Builds the instance on the resource's heap. The out pointer is cleared first and set last, so a
// failed open leaves it null.
LmStatus stdpp_ObjOpen(void* rsrc1, void* rsrc2, PpSpecificResource* spec, void* user,
                       void** outInstance) {
  if (!outInstance) return LM_PP_E_MISSING_ARG;
  *outInstance = nullptr;
  LmResource* rsrc = nullptr;
  LmStatus s = InitRsrcFunction(rsrc1, rsrc2, &rsrc);
  if (lm_Failed(s)) return s;
  if (!rsrc) return LM_PP_E_MISSING_ARG;
  uint32_t nameLen = uint32_t(std::strlen(kStdppBuild.codePage) + 1);
  s = paramc_ParamSet(rsrc->paramStore, "typeofchar", kStdppBuild.codePage, nameLen);
  if (lm_Failed(s)) return s;
  if (!spec || spec->kind > 1 || !spec->readInput) return LM_PP_E_INVALID_ARG;

  auto* inst = static_cast<StdppInstance*>(heap_Alloc(rsrc->heap, sizeof(StdppInstance)));
  if (!inst) return LM_PP_E_INTERNAL;
  // Zeroing comes before anything is created, so that stdpp_ObjClose can tell which parts of a
  // half-built instance exist.
  std::memset(inst, 0, sizeof *inst);
  inst->state = STDPP_IDLE;
  mk_InitList(&inst->pending);
  inst->rsrc = rsrc;
  inst->spec = *spec;
  inst->user = user;
  inst->rsrc1 = rsrc1;
  inst->rsrc2 = rsrc2;

  // The scanner gets the address of the copy inside the instance, not the caller's spec, so that
  // pointer holds for as long as the instance does.
  inst->scanner = scn_CreateContext(rsrc1, rsrc2, &inst->spec, user);
  inst->params = static_cast<StdppParams*>(heap_Alloc(rsrc->heap, sizeof(StdppParams)));
  if (inst->params) {
    defaultParams(inst->params);
    inst->params->heap = rsrc->heap;
  }
  inst->reader = rd_CreateContext(rsrc);
  // All three parts are attempted before the test, so one branch cleans up after any failure. The
  // state is still idle, so closing skips the reset.
  if (!inst->scanner || !inst->params || !inst->reader) {
    stdpp_ObjClose(inst);
    return LM_PP_E_INTERNAL;
  }
  stdpp_ResetInstance(inst);
  *outInstance = inst;
  return 0;
}

LmStatus stdpp_ObjClose(void* instance) {
  auto* inst = static_cast<StdppInstance*>(instance);
  if (!inst) return LM_PP_E_MISSING_OBJECT;
  // The instance itself goes last, because its rsrc is needed to find the heap for everything
  // else.
  if (inst->state == STDPP_PRODUCING || inst->state == STDPP_LAST_GIVEN)
    stdpp_ResetInstance(inst);
  freePending(inst);
  scn_FreeContext(&inst->scanner);
  heap_Free(inst->rsrc->heap, inst->params);
  rd_FreeContext(&inst->reader);
  heap_Free(inst->rsrc->heap, inst);
  return 0;
}

LmStatus stdpp_GetParam(void* instance, LmParam* param) {
  auto* inst = static_cast<StdppInstance*>(instance);
  if (!inst) return LM_PP_E_MISSING_OBJECT;
  if (!param) return LM_PP_E_MISSING_ARG;
  switch (param->id) {
    case STDPP_PARAM_MASK:
      param->value = inst->params->mask;
      return 0;
    case STDPP_PARAM_CODEPAGE:
      param->text = kStdppBuild.codePage;
      // The length includes the closing zero. The text is the build's own constant, not a copy for
      // the caller to free.
      param->value = uint16_t(std::strlen(kStdppBuild.codePage) + 1);
      return 0;
    case STDPP_PARAM_READMODE:
      param->value = uint16_t(inst->params->readMode);
      return 0;
    default:
      return LM_PP_E_VERSION;
  }
}

LmStatus stdpp_SetParam(void* instance, LmParam* param) {
  auto* inst = static_cast<StdppInstance*>(instance);
  if (!inst) return LM_PP_E_MISSING_OBJECT;
  if (!param) return LM_PP_E_MISSING_ARG;
  switch (param->id) {
    case STDPP_PARAM_MASK:
      // Just bit 0x0002 is looked at, so 3 selects the word mask and 1 the default. stdpp_GetParam
      // then returns the mask chosen here, not the value passed in.
      inst->params->mask = (param->value & 0x0002u) ? STDPP_MASK_WORDS : STDPP_MASK_DEFAULT;
      return 0;
    case STDPP_PARAM_READMODE: {
      auto mode = int16_t(param->value);
      if (mode < RM_SENTENCE || mode > RM_TERMINATOR) return LM_PP_E_INVALID_ARG;
      // Spell mode is stored as word mode, and that is what stdpp_GetParam reports, while the
      // scanner is told the mode as it was given.
      inst->params->readMode = mode == RM_SPELL ? int16_t(RM_WORD) : mode;
      scn_SetReadMode(inst->scanner, mode);
      return 0;
    }
    default:
      return LM_PP_E_VERSION;
  }
}

LmStatus stdpp_ResetParam(void* instance, uint32_t id) {
  auto* inst = static_cast<StdppInstance*>(instance);
  if (!inst) return LM_PP_E_MISSING_OBJECT;
  switch (id) {
    case STDPP_PARAM_MASK:
      inst->params->mask = STDPP_MASK_DEFAULT;
      return 0;
    case STDPP_PARAM_READMODE:
      inst->params->readMode = RM_SENTENCE;
      scn_SetReadMode(inst->scanner, RM_SENTENCE);
      return 0;
    default:
      return LM_PP_E_VERSION;
  }
}

// Puts back the read mode and leaves the mask. The scanner is not told here; it gets the mode at
// the next stdpp_ResetInstance, which stdpp_Stop runs right after.
LmStatus stdpp_ResetParams(void* instance) {
  auto* inst = static_cast<StdppInstance*>(instance);
  if (!inst) return LM_PP_E_MISSING_OBJECT;
  inst->params->readMode = RM_SENTENCE;
  return 0;
}

// Delivers one chunk per call. The first call on an idle instance resets it and starts producing;
// later calls carry on from the pending data until the last chunk has been given.
LmStatus stdpp_GetMessage(void* instance, LdrRecord* rec) {
  auto* inst = static_cast<StdppInstance*>(instance);
  if (!inst) return LM_PP_E_MISSING_OBJECT;
  if (!rec) return LM_PP_E_MISSING_ARG;
  // The call after the last chunk reports the end and leaves the record untouched. The instance is
  // then idle, so one more call starts a new run.
  if (inst->state == STDPP_LAST_GIVEN) {
    resetAndIdle(inst);
    return LM_PP_E_NO_MORE_CHUNKS;
  }
  if (inst->state == STDPP_IDLE) {
    stdpp_ResetInstance(inst);
    inst->state = STDPP_PRODUCING;
  } else if (inst->state != STDPP_PRODUCING) {
    return LM_PP_E_INTERNAL;
  }
  if (!provideChannels(rec)) return LM_PP_E_INTERNAL;

  OmList out;
  om_InitList(&out);
  // The output nodes live on the record's heap, apart from the instance's own data, and every path
  // below has to free the list.
  om_SetHeap(&out, rec->heap);
  om_SetMask(&out, inst->params->mask);
  int r = chk_Produce(inst, rec, &out);
  switch (r) {
    case CHK_NO_INPUT:
      om_FreeList(&out);
      // The state stays at producing, so a later call resumes where this one ran dry.
      return LM_INPUT_NONE_NOW;
    case CHK_END:
      om_FreeList(&out);
      resetAndIdle(inst);
      return LM_INPUT_END;
    case CHK_LAST:
      inst->state = STDPP_LAST_GIVEN;
      break;
    case CHK_CHUNK:
      break;
    default:
      om_FreeList(&out);
      return LM_PP_E_INTERNAL;
  }
  // A handoff anchor at the head ends the run at once, even if this was the last chunk, so no
  // separate call reporting the end follows. The reset doesn't disturb out, which is still to be
  // delivered.
  if (out.head && out.head->type == OM_ANCHOR && (out.head->value & 0xFFu) == ANCHOR_HANDOFF)
    resetAndIdle(inst);
  LmStatus s = deliverMarkers(rec, &out);
  om_FreeList(&out);
  return s;
}

// Breaks off a run in progress. An idle instance is left as it is, parameters included.
LmStatus stdpp_Stop(void* instance, uint32_t alsoResetParams) {
  auto* inst = static_cast<StdppInstance*>(instance);
  if (!inst) return LM_PP_E_MISSING_OBJECT;
  if (inst->state == STDPP_PRODUCING || inst->state == STDPP_LAST_GIVEN) {
    // The read mode goes back first so that the scanner restarts in its condition.
    if (alsoResetParams) stdpp_ResetParams(inst);
    resetAndIdle(inst);
  }
  return 0;
}
