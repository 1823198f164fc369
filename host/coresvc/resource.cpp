// Resource handles, safe handles and error texts.
#include <mutex>
#include <random>
#include <unordered_map>

#include "coresvc/host.h"

namespace {

// The address of this heap object serves as the first handle word, and the map is keyed by it.
struct Resource {
  LmResource record;
  uintptr_t token;   // second handle word; a pair resolves only with its own token
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}
// Allocated once and not deleted, so the map can still be used while other static objects are
// being destroyed.
std::unordered_map<void*, Resource*>& resources() {
  static auto* m = new std::unordered_map<void*, Resource*>;
  return *m;
}

// The generator is shared static state, so call this with the lock held. Zero is drawn again,
// which keeps a null second word from matching.
uintptr_t newToken() {
  static std::mt19937_64 gen{std::random_device{}()};
  uintptr_t t = 0;
  while (t == 0) t = static_cast<uintptr_t>(gen());
  return t;
}

}  // namespace

extern "C" {

LM_SERVICE_API LmStatus InitRsrcFunction(void* rsrc1, void* rsrc2, LmResource** outResource) {
  if (!outResource) return CORESVC_E_MISSING_ARG;
  *outResource = nullptr;
  std::lock_guard<std::mutex> g(lock());
  auto it = resources().find(rsrc1);
  // The address is looked up before anything is read through it, so an unknown first word merely
  // fails. The result points into the Resource and is valid until coresvc_ResourceDestroy.
  if (it == resources().end() || it->second->token != reinterpret_cast<uintptr_t>(rsrc2))
    return CORESVC_E_INVALID_ARG;
  *outResource = &it->second->record;
  return 0;
}

LM_SERVICE_API LmSafeHandle safeh_GetNullHandle(void) { return LmSafeHandle{0, 0}; }

LM_SERVICE_API int safeh_HandlesEqual(LmSafeHandle a, LmSafeHandle b) {
  return a.w0 == b.w0 && a.w1 == b.w1;
}

LM_SERVICE_API const char* xq_ErrorGetString(LmStatus code) {
  if (lm_HasCommonText(code)) {
    if (const char* text = lm_CodeText(lm_Code(code))) return text;
  }
  return "Unknown error";
}

}  // extern "C"

LmStatus coresvc_ResourceCreate(const LmResource* record, void** rsrc1, void** rsrc2) {
  if (!record || !rsrc1 || !rsrc2) return CORESVC_E_MISSING_ARG;
  // The record is copied, so the caller may pass a local one.
  auto* r = new Resource{*record, 0};
  std::lock_guard<std::mutex> g(lock());
  r->token = newToken();
  resources().emplace(r, r);
  *rsrc1 = r;
  *rsrc2 = reinterpret_cast<void*>(r->token);
  return 0;
}

void coresvc_ResourceDestroy(void* rsrc1) {
  std::lock_guard<std::mutex> g(lock());
  auto it = resources().find(rsrc1);
  // An unknown or already destroyed handle is ignored.
  if (it == resources().end()) return;
  delete it->second;
  resources().erase(it);
}
