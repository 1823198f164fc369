// Entry function, interface table, error texts, the G2P object and the plug-in table.
#include <cstring>

#include "object.h"

LM_DEFINE_VERSION_MARKER("phonetics_zh", "1.1");

namespace {

constexpr char kPrefix[] = "cg2p/enu/";
enum : uint32_t { kLoad = 0, kUnload = 1, kClearStack = 2 };

// Filled by position, so the order must follow LmG2pInterface. g2p_ClassOpen serves two slots,
// which works because it keeps no state.
const LmG2pInterface kTable = {
    g2p_ErrorGetString, g2p_ErrorGetSubmodule, g2p_ClassOpen, g2p_ClassOpen,
    g2p_ObjOpen,        g2p_ObjClose,          {nullptr, nullptr, nullptr},
    g2p_SetParam,       {nullptr, nullptr},    g2p_StopExec,
    g2p_TranscribeTTS,  g2p_ConvertNotation,   g2p_TranscribeText,
};

// Key (at most 63 characters, longer names are cut) and interface name of a parameter text.
void makeNames(const LmParam* p, char* key, char* iface) {
  // The text ends at its NUL or after p->value bytes, whichever comes first, so it need not be
  // terminated.
  size_t n = 0;
  while (n < p->value && n < G2P_NAME_SIZE - 1 && p->text[n]) ++n;
  std::memcpy(key, p->text, n);
  key[n] = 0;
  std::memcpy(iface, kPrefix, sizeof kPrefix - 1);
  // Copies the NUL as well. The longest result is 9 + 63 + 1 = 73 bytes, which fits the caller's
  // 128.
  std::memcpy(iface + sizeof kPrefix - 1, key, n + 1);
}

LmStatus setPlugin(G2pObject* o, const LmParam* p) {
  if (!p->text) return LM_G2P_E_MISSING_ARG;
  char key[G2P_NAME_SIZE];
  char iface[128];
  makeNames(p, key, iface);
  int match = -1, free = -1;
  for (unsigned i = 0; i < G2P_MAX_PLUGINS; ++i) {
    if (o->plugins[i]) {
      if (std::strcmp(o->names[i], key) == 0) {
        match = static_cast<int>(i);
        break;
      }
    } else if (free < 0) {
      free = static_cast<int>(i);
    }
  }
  if (p->id == kLoad) {
    // A key that is already loaded, or a table with all 32 slots taken, counts as success and
    // changes nothing.
    if (match >= 0 || free < 0) return 0;
    void* aux = nullptr;
    const void* table = nullptr;
    LmStatus st = brk_InterfaceQuery(o->broker, iface, 1, &aux, &table);
    if (lm_Succeeded(st) && table) {
      o->plugins[free] = static_cast<const LmCg2pInterface*>(table);
      std::memcpy(o->names[free], key, sizeof key);
      ++o->loaded;
    }
    return st;
  }
  if (match < 0) return 0;
  const LmCg2pInterface* h = o->plugins[match];
  // Entries are set to null instead of being removed, so the depth and the places of the others
  // stay. This comes before the release, so that the stack never keeps a pointer to a released
  // interface.
  for (uint32_t i = 0; i < o->depth; ++i)
    if (o->stack[i] == h) o->stack[i] = nullptr;
  LmStatus st = brk_InterfaceRelease(o->broker, h);
  // A failed release keeps the slot and its key, so the unload can be tried again; the stack
  // entries are gone by then.
  if (lm_Succeeded(st)) {
    o->plugins[match] = nullptr;
    o->names[match][0] = 0;
    --o->loaded;
  }
  return st;
}

}  // namespace

void g2p_Trace(const LmLogger* logger, const char* what, const char* function) {
  if (logger) trace_Printf(logger, "g2p", LM_LOG_TRACE, 0, "%s %s", what, function);
}

LmStatus g2p_Interface(uint32_t version, const void** outTable) {
  // Version 0x0102 passes because its low byte is 2, while 0x0103 is refused.
  if ((version & 0xFFu) > 2) return LM_G2P_E_VERSION;
  if (!outTable) return LM_G2P_E_INVALID_ARG;
  *outTable = &kTable;
  return 0;
}

const char* g2p_ErrorGetString(LmStatus code) {
  if (lm_Succeeded(code)) return "Success";
  // Shared texts take precedence, so the switch sees only codes that have none.
  if (lm_HasCommonText(code)) return xq_ErrorGetString(code);
  switch (lm_Code(code)) {
    case 1: return "Internal link error";
    case 2: return "No text input";
    case 3: return "Internal Error";
    default: return "Unknown Error";
  }
}

const char* g2p_ErrorGetSubmodule(LmStatus code) {
  return lm_Component(code) == LM_COMP_G2P ? "unknown submodule" : "Wrong module";
}

LmStatus g2p_ClassOpen(void) { return 0; }

LmStatus g2p_ObjOpen(void*, void*, void* rsrc1, void* rsrc2, void** outObject) {
  if (!outObject) return LM_G2P_E_INVALID_ARG;
  *outObject = nullptr;
  LmResource* r = nullptr;
  LmStatus st = InitRsrcFunction(rsrc1, rsrc2, &r);
  if (lm_Failed(st)) return st;
  g2p_Trace(r->logger, "Entering", "g2p_ObjOpen");
  auto* o = static_cast<G2pObject*>(heap_Alloc(r->heap, sizeof(G2pObject)));
  if (!o) return LM_G2P_E_NO_MEMORY;
  // The zeroed object is already a valid empty one: null plug-in slots count as free, and depth 0
  // is an empty stack.
  std::memset(o, 0, sizeof *o);
  o->heap = r->heap;
  o->broker = r->broker;
  o->logger = r->logger;
  if (!g2p_MakePlans(o)) {
    heap_Free(o->heap, o);
    return LM_G2P_E_NO_MEMORY;
  }
  *outObject = o;
  g2p_Trace(r->logger, "Leaving", "g2p_ObjOpen");
  return st;
}

LmStatus g2p_ObjClose(void* object) {
  auto* o = static_cast<G2pObject*>(object);
  if (!o) return LM_G2P_E_INVALID_ARG;
  // Copied out because the object is freed before the last trace line.
  LmLogger* logger = o->logger;
  g2p_Trace(logger, "Entering", "g2p_ObjClose");
  for (const LmCg2pInterface* h : o->plugins)
    if (h) brk_InterfaceRelease(o->broker, h);
  g2p_FreePlans(o);
  heap_Free(o->heap, o);
  g2p_Trace(logger, "Leaving", "g2p_ObjClose");
  return 0;
}

LmStatus g2p_SetParam(void* object, LmParam* param) {
  auto* o = static_cast<G2pObject*>(object);
  if (!o) return LM_G2P_E_INVALID_ARG;
  g2p_Trace(o->logger, "Entering", "g2p_SetParam");
  LmStatus result;
  if (!param) {
    result = LM_G2P_E_MISSING_ARG;
  } else if (param->id == kClearStack) {
    // Only the depth is reset; the plug-ins stay loaded in their slots.
    o->depth = 0;
    return 0;
  } else if (param->id == kLoad || param->id == kUnload) {
    result = setPlugin(o, param);
  } else {
    result = LM_G2P_E_INVALID_ARG;
  }
  g2p_Trace(o->logger, "Leaving", "g2p_SetParam");
  return result;
}

LmStatus g2p_StopExec(void* object) {
  auto* o = static_cast<G2pObject*>(object);
  if (!o) return LM_G2P_E_INVALID_ARG;
  g2p_Trace(o->logger, "Entering", "g2p_StopExec");
  // The request is recorded in the object and also passed to the running work context. Between
  // work calls o->work is null, so only the flag is left.
  o->stopRequest = 1;
  g2p_SetWorkStop(o->work);
  g2p_Trace(o->logger, "Leaving", "g2p_StopExec");
  return 0;
}
