// Parameter stores. A text handed out by paramc_ParamGet stays valid until it is given back,
// even when the key is set again meanwhile.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "coresvc/host.h"
#include "coresvc/handles.h"

namespace {

struct Store {
  std::map<std::string, std::shared_ptr<const std::string>> values;
  // Handed-out text -> the value that owns it and how often it is held.
  std::unordered_map<const char*, std::pair<std::shared_ptr<const std::string>, size_t>> out;
};

std::mutex& lock() { return handleSet<Store>().mutex; }
Store* find(void* handle) { return handleSet<Store>().find(handle); }

}  // namespace

extern "C" {

LM_SERVICE_API LmStatus paramc_ParamSet(void* store, const char* key, const char* value,
                                        uint32_t length) {
  if (!key || !value) return CORESVC_E_MISSING_ARG;
  std::lock_guard<std::mutex> g(lock());
  Store* s = find(store);
  if (!s) return CORESVC_E_INVALID_ARG;
  // The length counts the NUL; the text ends at the first NUL within it.
  size_t n = length ? strnlen(value, length - 1) : std::strlen(value);
  s->values[key] = std::make_shared<const std::string>(value, n);
  return 0;
}

LM_SERVICE_API LmStatus paramc_ParamGet(void* store, const char* key, const char** outText,
                                        uint32_t) {
  if (!outText) return CORESVC_E_MISSING_ARG;
  *outText = nullptr;
  if (!key) return CORESVC_E_MISSING_ARG;
  std::lock_guard<std::mutex> g(lock());
  Store* s = find(store);
  if (!s) return CORESVC_E_INVALID_ARG;
  auto it = s->values.find(key);
  if (it == s->values.end()) return CORESVC_E_MISSING_OBJECT;
  const char* text = it->second->c_str();
  auto& held = s->out[text];
  held.first = it->second;
  ++held.second;
  *outText = text;
  return 0;
}

LM_SERVICE_API LmStatus paramc_ParamRelease(void* store, const char* text) {
  if (!text) return CORESVC_E_MISSING_ARG;
  std::lock_guard<std::mutex> g(lock());
  Store* s = find(store);
  if (!s) return CORESVC_E_INVALID_ARG;
  auto it = s->out.find(text);
  if (it == s->out.end()) return CORESVC_E_INVALID_ARG;
  if (--it->second.second == 0) s->out.erase(it);
  return 0;
}

}  // extern "C"

void* coresvc_ParamStoreCreate(void) { return handleSet<Store>().create(); }

void coresvc_ParamStoreDestroy(void* store) {
  std::lock_guard<std::mutex> g(lock());
  delete handleSet<Store>().take(store);
}

size_t coresvc_ParamOutstanding(void* store) {
  std::lock_guard<std::mutex> g(lock());
  Store* s = find(store);
  if (!s) return 0;
  size_t n = 0;
  for (auto& [text, held] : s->out) n += held.second;
  return n;
}
