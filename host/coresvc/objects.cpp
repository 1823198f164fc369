// Object registries: named objects owned by the host, lent to modules with counted gets.
#include <map>
#include <mutex>
#include <string>

#include "coresvc/host.h"
#include "coresvc/handles.h"

namespace {

// The registry borrows the object and never deletes it; refs counts the gets not yet matched by a
// release.
struct Entry {
  LmNamedObject* object = nullptr;
  size_t refs = 0;
};
struct Registry {
  std::map<std::string, Entry> entries;
};

// The one mutex of the handle set guards the handles and the contents of the registries alike.
// entry() does not lock, so its caller must hold this mutex for as long as it uses the returned
// pointer.
std::mutex& lock() { return handleSet<Registry>().mutex; }

// The entry of a name, or null with the status telling why.
Entry* entry(void* registry, const char* name, LmStatus* status) {
  Registry* r = handleSet<Registry>().find(registry);
  if (!r) {
    *status = CORESVC_E_INVALID_ARG;
    return nullptr;
  }
  auto it = r->entries.find(name);
  if (it == r->entries.end()) {
    *status = CORESVC_E_MISSING_OBJECT;
    return nullptr;
  }
  return &it->second;
}

}  // namespace

extern "C" {

LM_SERVICE_API LmStatus objc_GetObject(void* registry, const char* name,
                                       LmNamedObject** outObject) {
  if (!outObject) return CORESVC_E_MISSING_ARG;
  *outObject = nullptr;
  if (!name) return CORESVC_E_MISSING_ARG;
  std::lock_guard<std::mutex> g(lock());
  LmStatus status = 0;
  Entry* e = entry(registry, name, &status);
  if (!e) return status;
  // Counting and reading the pointer happen under the same lock, so a get is either fully counted
  // or not made.
  ++e->refs;
  *outObject = e->object;
  return 0;
}

LM_SERVICE_API LmStatus objc_ReleaseObject(void* registry, const char* name) {
  if (!name) return CORESVC_E_MISSING_ARG;
  std::lock_guard<std::mutex> g(lock());
  LmStatus status = 0;
  Entry* e = entry(registry, name, &status);
  if (!e) return status;
  // A release without a matching get is refused, not counted below zero.
  if (e->refs == 0) return CORESVC_E_INVALID_ARG;
  --e->refs;
  return 0;
}

}  // extern "C"

void* coresvc_RegistryCreate(void) { return handleSet<Registry>().create(); }

// Entries hold plain pointers, so this frees names and counts whatever refs says, and leaves the
// objects to their owner.
void coresvc_RegistryDestroy(void* registry) {
  std::lock_guard<std::mutex> g(lock());
  delete handleSet<Registry>().take(registry);
}

LmStatus coresvc_RegistryAdd(void* registry, const char* name, LmNamedObject* object) {
  if (!name || !object) return CORESVC_E_MISSING_ARG;
  std::lock_guard<std::mutex> g(lock());
  Registry* r = handleSet<Registry>().find(registry);
  if (!r) return CORESVC_E_INVALID_ARG;
  // try_emplace leaves an existing entry alone, so adding a name twice is refused and the first
  // object keeps its count.
  auto [it, added] = r->entries.try_emplace(name);
  if (!added) return CORESVC_E_INVALID_ARG;
  it->second.object = object;
  return 0;
}

// Returns 0 for an unknown registry or name too, so 0 does not prove that the name exists.
size_t coresvc_RegistryRefs(void* registry, const char* name) {
  if (!name) return 0;
  std::lock_guard<std::mutex> g(lock());
  LmStatus status = 0;
  Entry* e = entry(registry, name, &status);
  return e ? e->refs : 0;
}
