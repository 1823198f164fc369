// Host side of coresvc: what the host (and tests) use to build the services a module sees
// through its resource record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lm/services.h"

#define CORESVC_HOST_API __attribute__((visibility("default")))

// Statuses of coresvc's own failures (component 1). Bit 13 is set, so xq_ErrorGetString has
// their texts.
inline constexpr uint32_t LM_COMP_CORESVC = 1;
inline constexpr LmStatus CORESVC_E_MISSING_ARG = LM_STATUS(1, LM_COMP_CORESVC, LM_SUB_COMMON, LM_CODE_MISSING_ARG);
inline constexpr LmStatus CORESVC_E_INVALID_ARG = LM_STATUS(1, LM_COMP_CORESVC, LM_SUB_COMMON, LM_CODE_INVALID_ARG);
inline constexpr LmStatus CORESVC_E_MISSING_OBJECT = LM_STATUS(1, LM_COMP_CORESVC, LM_SUB_COMMON, LM_CODE_MISSING_OBJECT);
inline constexpr LmStatus CORESVC_E_NO_MEMORY = LM_STATUS(1, LM_COMP_CORESVC, LM_SUB_COMMON, LM_CODE_OUT_OF_MEMORY);

// Heaps. A heap counts its live blocks; a block freed through the wrong heap, or twice, is
// refused and counted as a bad free instead of corrupting memory.
CORESVC_HOST_API void* coresvc_HeapCreate(void);
// Frees whatever is still live and forgets the handle.
CORESVC_HOST_API void coresvc_HeapDestroy(void* heap);
CORESVC_HOST_API size_t coresvc_HeapLiveBlocks(void* heap);
CORESVC_HOST_API size_t coresvc_HeapLiveBytes(void* heap);
// Most bytes live at any one time since the heap was made.
CORESVC_HOST_API size_t coresvc_HeapPeakBytes(void* heap);
CORESVC_HOST_API size_t coresvc_HeapBadFrees(void* heap);
// Allocation attempts (alloc, calloc, realloc) made so far.
CORESVC_HOST_API size_t coresvc_HeapAttempts(void* heap);
// Makes the nth attempt from now fail (1 = the next one); 0 disarms.
CORESVC_HOST_API void coresvc_HeapFailAt(void* heap, size_t n);

// Parameter stores: texts by key. Every successful get holds a reference to the text it returned,
// even across a later set of the same key, until paramc_ParamRelease.
CORESVC_HOST_API void* coresvc_ParamStoreCreate(void);
CORESVC_HOST_API void coresvc_ParamStoreDestroy(void* store);
// Texts handed out and not yet given back.
CORESVC_HOST_API size_t coresvc_ParamOutstanding(void* store);

// Object registries: the host adds named objects it owns; gets and releases are counted.
CORESVC_HOST_API void* coresvc_RegistryCreate(void);
CORESVC_HOST_API void coresvc_RegistryDestroy(void* registry);
CORESVC_HOST_API LmStatus coresvc_RegistryAdd(void* registry, const char* name,
                                              LmNamedObject* object);
// Gets not yet matched by a release, for one name.
CORESVC_HOST_API size_t coresvc_RegistryRefs(void* registry, const char* name);

// Resource handles: the pair InitRsrcFunction resolves to a copy of the given record. Only pairs
// made here and not yet destroyed resolve.
CORESVC_HOST_API LmStatus coresvc_ResourceCreate(const LmResource* record, void** rsrc1,
                                                 void** rsrc2);
CORESVC_HOST_API void coresvc_ResourceDestroy(void* rsrc1);
