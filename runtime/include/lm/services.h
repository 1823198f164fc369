// Engine services every language module imports: coresvc (resources, heap, parameters, named
// objects, safe handles, error texts) and ifbroker (interfaces and tags by name).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lm/status.h"

#if defined(LM_BUILDING_SERVICES)
#define LM_SERVICE_API __attribute__((visibility("default")))
#else
#define LM_SERVICE_API
#endif

struct LmLoggerInterface;

// Logger record: {instance, interface table}; slot 20 of the table writes a trace line.
struct LmLogger {
  void* instance;
  const LmLoggerInterface* iface;
};

// Resource record resolved by InitRsrcFunction; host-owned, valid until the caller's ObjClose.
struct LmResource {
  void* word0;            // not used
  void* heap;             // heap handle for heap_*
  void* word2;            // not used
  void* broker;           // broker handle for brk_*
  LmLogger* logger;       // null: no tracing
  void* paramStore;       // parameter store for paramc_*
  void* objects;          // object registry for objc_*
};
static_assert(sizeof(LmResource) == 7 * sizeof(void*));

// Named object of the object registry: word 1 is its interface table.
struct LmNamedObject {
  void* word0;
  const void* iface;
  void* word2;
  void* word3;
};

// Safe handle: 8 bytes on the original platform, two handle words here.
struct LmSafeHandle {
  uintptr_t w0;
  uintptr_t w1;
};

extern "C" {
// coresvc
LM_SERVICE_API LmStatus InitRsrcFunction(void* rsrc1, void* rsrc2, LmResource** outResource);
LM_SERVICE_API void* heap_Alloc(void* heap, size_t size);
LM_SERVICE_API void* heap_Calloc(void* heap, size_t count, size_t size);
// Null while the old block stays valid; a null block allocates.
LM_SERVICE_API void* heap_Realloc(void* heap, void* block, size_t size);
LM_SERVICE_API void heap_Free(void* heap, void* block);
// length counts the value's bytes including its NUL.
LM_SERVICE_API LmStatus paramc_ParamSet(void* store, const char* key, const char* value,
                                        uint32_t length);
// The text stays valid until paramc_ParamRelease; reserved is 0.
LM_SERVICE_API LmStatus paramc_ParamGet(void* store, const char* key, const char** outText,
                                        uint32_t reserved);
LM_SERVICE_API LmStatus paramc_ParamRelease(void* store, const char* text);
// Each successful get is matched by one objc_ReleaseObject.
LM_SERVICE_API LmStatus objc_GetObject(void* registry, const char* name,
                                       LmNamedObject** outObject);
LM_SERVICE_API LmStatus objc_ReleaseObject(void* registry, const char* name);
LM_SERVICE_API LmSafeHandle safeh_GetNullHandle(void);
LM_SERVICE_API int safeh_HandlesEqual(LmSafeHandle a, LmSafeHandle b);
// Constant text of a code whose bit 13 is set.
LM_SERVICE_API const char* xq_ErrorGetString(LmStatus code);

// ifbroker
// On success *outTable is the interface table, kept until brk_InterfaceRelease; *outAux is
// never used by the callers.
LM_SERVICE_API LmStatus brk_InterfaceQuery(void* broker, const char* name, uint32_t version,
                                           void** outAux, const void** outTable);
LM_SERVICE_API LmStatus brk_InterfaceRelease(void* broker, const void* table);
// Status below 0x80000000 = found; brk_TagRelease follows every query, found or not.
LM_SERVICE_API LmStatus brk_TagQuery(void* broker, const char* section, const char* tag,
                                     const char** outText);
LM_SERVICE_API LmStatus brk_TagRelease(void* broker, const char* text);
}
