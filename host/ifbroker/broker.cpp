// Interface and tag queries. A module file is loaded at its first query and unloaded when the
// last of its tables is released.
#include <dlfcn.h>

#include <cstring>

#include "broker_state.h"
#include "elf_check.h"
#include "coresvc/handles.h"

namespace {

Broker* find(void* handle) { return handleSet<Broker>().find(handle); }

// Guards the set of brokers. It is taken before a broker's own mutex, so a broker cannot be taken
// out of the set between its lookup and its locking.
std::mutex& setLock() { return handleSet<Broker>().mutex; }

// Resolves and calls the entry of a configured module file.
LmStatus queryFile(Broker* b, const BrokerEntry& e, uint32_t version, const void** table) {
  // operator[] makes the record if the file is new, so the failure paths before a handle is stored
  // erase it again; otherwise ifbroker_LoadedModules would count a module that did not load.
  BrokerModule& m = b->modules[e.file];
  bool fresh = m.handle == nullptr;
  if (fresh) {
    std::string why;
    if (!ifbroker::WholeSharedObject(e.file, why)) {
      b->lastError = why;
      b->modules.erase(e.file);
      return IFBROKER_E_FAILED;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the module's symbols from resolving references in modules loaded after it.
    m.handle = dlopen(e.file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) {
      const char* why = dlerror();
      b->lastError = why ? why : ("cannot load " + e.file);
      b->modules.erase(e.file);
      return IFBROKER_E_FAILED;
    }
  }
  auto fn = reinterpret_cast<LmGetInterfaceFn>(dlsym(m.handle, e.symbol.c_str()));
  LmStatus status = IFBROKER_E_MISSING_OBJECT;
  if (fn) {
    status = fn(version, table);
  } else {
    b->lastError = e.file + ": no entry function " + e.symbol;
  }
  if (lm_Failed(status) || !*table) {
    // With no table out, the module was loaded just for this query and goes again; with refs above
    // 0 it stays for the other holders.
    if (m.refs == 0) {
      dlclose(m.handle);
      b->modules.erase(e.file);
    }
    return status;
  }
  // One count and one live entry for each successful query, even when the same table comes back:
  // two queries need two releases.
  ++m.refs;
  b->live.emplace(*table, e.file);
  return status;
}

}  // namespace

extern "C" {

LM_SERVICE_API LmStatus brk_InterfaceQuery(void* broker, const char* name, uint32_t version,
                                           void** outAux, const void** outTable) {
  if (!name || !outTable) return IFBROKER_E_MISSING_ARG;
  *outTable = nullptr;
  if (outAux) *outAux = nullptr;
  std::lock_guard<std::mutex> sg(setLock());
  Broker* b = find(broker);
  if (!b) return IFBROKER_E_INVALID_ARG;
  std::lock_guard<std::recursive_mutex> g(b->mutex);
  // Cleared for each query, so a module that refuses a version leaves it empty and the status
  // alone tells why.
  b->lastError.clear();
  auto it = b->entries.find(name);
  if (it == b->entries.end()) {
    b->lastError = std::string("no interface named ") + name;
    return IFBROKER_E_MISSING_OBJECT;
  }
  const BrokerEntry& e = it->second;
  if (!e.file.empty()) return queryFile(b, e, version, outTable);
  LmStatus status = 0;
  if (e.entry) {
    status = e.entry(version, outTable);
  } else {
    *outTable = e.table;
  }
  // The empty file name marks an in-process table, which brk_InterfaceRelease drops without
  // touching modules.
  if (lm_Succeeded(status) && *outTable) b->live.emplace(*outTable, std::string());
  return status;
}

LM_SERVICE_API LmStatus brk_InterfaceRelease(void* broker, const void* table) {
  if (!table) return IFBROKER_E_MISSING_ARG;
  std::lock_guard<std::mutex> sg(setLock());
  Broker* b = find(broker);
  if (!b) return IFBROKER_E_INVALID_ARG;
  std::lock_guard<std::recursive_mutex> g(b->mutex);
  auto it = b->live.find(table);
  if (it == b->live.end()) return IFBROKER_E_INVALID_ARG;
  // Copied because erasing the entry destroys the string.
  std::string file = it->second;
  b->live.erase(it);
  if (!file.empty()) {
    auto m = b->modules.find(file);
    if (m != b->modules.end() && --m->second.refs == 0) {
      dlclose(m->second.handle);
      b->modules.erase(m);
    }
  }
  return 0;
}

LM_SERVICE_API LmStatus brk_TagQuery(void* broker, const char* section, const char* tag,
                                     const char** outText) {
  if (!outText) return IFBROKER_E_MISSING_ARG;
  *outText = nullptr;
  if (!section || !tag) return IFBROKER_E_MISSING_ARG;
  std::lock_guard<std::mutex> sg(setLock());
  Broker* b = find(broker);
  if (!b) return IFBROKER_E_INVALID_ARG;
  std::lock_guard<std::recursive_mutex> g(b->mutex);
  auto s = b->tags.find(section);
  if (s == b->tags.end()) return IFBROKER_E_MISSING_OBJECT;
  auto t = s->second.find(tag);
  if (t == s->second.end()) return IFBROKER_E_MISSING_OBJECT;
  // Each answer is a copy of its own, valid until released whatever happens to the tag.
  auto copy = std::make_unique<char[]>(t->second.size() + 1);
  std::memcpy(copy.get(), t->second.c_str(), t->second.size() + 1);
  *outText = copy.get();
  // The key is the text's address. Argument order does not matter here: std::move only casts, and
  // the pointer moves inside emplace, after copy.get() was read.
  b->tagTexts.emplace(copy.get(), std::move(copy));
  return 0;
}

LM_SERVICE_API LmStatus brk_TagRelease(void* broker, const char* text) {
  std::lock_guard<std::mutex> sg(setLock());
  Broker* b = find(broker);
  if (!b) return IFBROKER_E_INVALID_ARG;
  if (!text) return 0;   // the release after a failed query
  std::lock_guard<std::recursive_mutex> g(b->mutex);
  // Erasing frees the text; a second release no longer finds the address and is refused.
  return b->tagTexts.erase(text) ? 0 : IFBROKER_E_INVALID_ARG;
}

}  // extern "C"

void* ifbroker_Create(void) { return handleSet<Broker>().create(); }

void ifbroker_Destroy(void* broker) {
  Broker* b = nullptr;
  {
    std::lock_guard<std::mutex> sg(setLock());
    b = handleSet<Broker>().take(broker);
  }
  if (!b) return;
  // One dlclose a file is enough however many tables are held, because refs counts tables and
  // dlopen ran once.
  for (auto& [file, m] : b->modules) dlclose(m.handle);
  delete b;
}

// Defines a getter that reads under both locks; an unknown broker gives type(), that is 0 or an
// empty string.
#define BROKER_QUERY(type, name, expr)                 \
  type name(void* broker) {                            \
    std::lock_guard<std::mutex> sg(setLock());         \
    Broker* b = find(broker);                          \
    if (!b) return type();                             \
    std::lock_guard<std::recursive_mutex> g(b->mutex); \
    return expr;                                       \
  }
BROKER_QUERY(size_t, ifbroker_LiveInterfaces, b->live.size())
BROKER_QUERY(size_t, ifbroker_LoadedModules, b->modules.size())
BROKER_QUERY(size_t, ifbroker_LiveTags, b->tagTexts.size())
BROKER_QUERY(std::string, ifbroker_LastError, b->lastError)
#undef BROKER_QUERY
