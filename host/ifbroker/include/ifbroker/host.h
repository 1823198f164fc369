// Host side of the broker: configuration, in-process registrations and reference counts.
//
// Configuration: plain text, one directive a line, "#" starts a comment line.
//   interface <name> <module file> <entry function>
//   tag <section> <tag> <value to the end of the line>
// A relative module file is taken from the folder of the configuration file. Interface names
// only select configured entries: a name never becomes a path.
#pragma once

#include <cstddef>
#include <string>

#include "lm/module.h"

#define IFBROKER_HOST_API __attribute__((visibility("default")))

// Statuses of the broker's own failures (component 2); bit 13 set for xq_ErrorGetString.
inline constexpr uint32_t LM_COMP_IFBROKER = 2;
inline constexpr LmStatus IFBROKER_E_FAILED = LM_STATUS(1, LM_COMP_IFBROKER, LM_SUB_COMMON, LM_CODE_GENERAL);
inline constexpr LmStatus IFBROKER_E_MISSING_ARG = LM_STATUS(1, LM_COMP_IFBROKER, LM_SUB_COMMON, LM_CODE_MISSING_ARG);
inline constexpr LmStatus IFBROKER_E_INVALID_ARG = LM_STATUS(1, LM_COMP_IFBROKER, LM_SUB_COMMON, LM_CODE_INVALID_ARG);
inline constexpr LmStatus IFBROKER_E_MISSING_OBJECT = LM_STATUS(1, LM_COMP_IFBROKER, LM_SUB_COMMON, LM_CODE_MISSING_OBJECT);

IFBROKER_HOST_API void* ifbroker_Create(void);
// Unloads every module still loaded; tables still held become invalid.
IFBROKER_HOST_API void ifbroker_Destroy(void* broker);

// Reads a configuration file; false with "file:line: reason" in *error.
IFBROKER_HOST_API bool ifbroker_LoadConfig(void* broker, const std::string& path,
                                           std::string* error);
// The same from text; relative module files are taken from baseDir.
IFBROKER_HOST_API bool ifbroker_ParseConfig(void* broker, const std::string& text,
                                            const std::string& baseDir, const std::string& origin,
                                            std::string* error);

IFBROKER_HOST_API LmStatus ifbroker_AddModule(void* broker, const std::string& name,
                                              const std::string& file, const std::string& entry);
// In-process interfaces: an entry function called with the queried version, or a fixed table.
IFBROKER_HOST_API LmStatus ifbroker_RegisterEntry(void* broker, const std::string& name,
                                                  LmGetInterfaceFn entry);
IFBROKER_HOST_API LmStatus ifbroker_RegisterTable(void* broker, const std::string& name,
                                                  const void* table);
IFBROKER_HOST_API LmStatus ifbroker_SetTag(void* broker, const std::string& section,
                                           const std::string& tag, const std::string& value);

// Queried tables not yet released, loaded module files, tag texts not yet released.
IFBROKER_HOST_API size_t ifbroker_LiveInterfaces(void* broker);
IFBROKER_HOST_API size_t ifbroker_LoadedModules(void* broker);
IFBROKER_HOST_API size_t ifbroker_LiveTags(void* broker);
// Why the last query failed to load a module ("" when it did not).
IFBROKER_HOST_API std::string ifbroker_LastError(void* broker);
