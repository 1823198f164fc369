// The module interface: everything a language module and its host share. Records, interface
// tables with typed slots, the engine services, tracing and the compare functions.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "lm/ldr.h"
#include "lm/services.h"
#include "lm/status.h"

// Marks a module's one exported entry function; everything else is built hidden.
#define LM_EXPORT extern "C" __attribute__((visibility("default")))

// An untyped slot; a null slot is never called.
typedef void (*LmSlot)(void);

// Exported entry function: version (only the low byte counts), out interface table.
typedef LmStatus (*LmGetInterfaceFn)(uint32_t version, const void** outTable);

// Trace levels.
inline constexpr uint32_t LM_LOG_ERROR = 0;
inline constexpr uint32_t LM_LOG_WARNING = 1;
inline constexpr uint32_t LM_LOG_TRACE = 3;

// Slot 20 of the logger: (instance, module name, level, reserved 0, format, arguments).
typedef LmStatus (*LmLogWriteFn)(void* instance, const char* module, uint32_t level,
                                 uint32_t reserved, const char* format, va_list* args);
struct LmLoggerInterface {
  LmSlot slot[20];
  LmLogWriteFn write;   // slot 20
};
static_assert(offsetof(LmLoggerInterface, write) == 20 * sizeof(void*));

// Parameter record for GetParam and SetParam.
struct LmParam {
  uint32_t id;          // parameter id or kind
  uint16_t value;       // value, or the text length including its NUL
  uint16_t pad;
  union {
    const char* text;   // text value
    uintptr_t value2;   // or a second value
  };
};
static_assert(offsetof(LmParam, value) == 4 && offsetof(LmParam, text) == sizeof(void*));

// Marker node: the six marker-record fields plus a next pointer, in chains handed from one
// preprocessor to another. The receiver frees the nodes and the strings they own (types
// 0x8001-0x8003 for host and output chains) with heap_Free.
struct LmMarkerNode {
  uint32_t type;
  uint32_t srcPos;
  uint32_t srcLen;
  uint32_t outPos;
  uint32_t outLen;
  uint32_t pad;
  union {
    uintptr_t value;   // a number
    char* str;         // or an owned NUL-terminated heap string
    void* ptr;         // or an owned node (internal wrappers)
  };
  LmMarkerNode* next;
};
static_assert(offsetof(LmMarkerNode, value) == 24);

// Preprocessor input. Kind 0: (user, &length, buffer); kind 1 adds &marker chain.
// On entry length is the buffer's room (at most 1024), on return the bytes written.
// Results: 0 data, LM_INPUT_END, LM_INPUT_NONE_NOW, anything else a failure.
typedef LmStatus (*PpReadInputFn)(void* user, uint32_t* length, char* buffer);
typedef LmStatus (*PpReadInputMarkersFn)(void* user, uint32_t* length, char* buffer,
                                         LmMarkerNode** chain);
// Give-back: (user, length, bytes read but not consumed); the result is ignored.
typedef LmStatus (*PpGiveBackFn)(void* user, uint32_t length, const char* bytes);
typedef LmStatus (*PpThirdFn)(void* user, uintptr_t w1, uintptr_t w2, uintptr_t w3);

struct PpSpecificResource {
  uint32_t kind;         // 0 text only; 1 also marker node chains
  union {                // required
    PpReadInputFn readInput;                  // kind 0
    PpReadInputMarkersFn readInputMarkers;    // kind 1
  };
  PpGiveBackFn giveBack;
  PpThirdFn third;       // never called by the preprocessors
};

// Interface table of the preprocessors (14 slots).
struct LmPpInterface {
  LmSlot slot0_3[4];
  LmStatus (*ObjOpen)(void* rsrc1, void* rsrc2, PpSpecificResource* spec, void* user,
                      void** outInstance);
  LmStatus (*ObjClose)(void* instance);
  LmStatus (*GetParam)(void* instance, LmParam* param);
  LmSlot slot7_8[2];
  LmStatus (*SetParam)(void* instance, LmParam* param);
  LmStatus (*ResetParam)(void* instance, uint32_t id);
  LmStatus (*ResetParams)(void* instance);
  LmStatus (*GetMessage)(void* instance, LdrRecord* rec);
  LmStatus (*Stop)(void* instance, uint32_t alsoResetParams);
};
static_assert(sizeof(LmPpInterface) == 14 * sizeof(void*));

// Interface table of the phonetic module (16 slots).
struct LmG2pInterface {
  const char* (*ErrorGetString)(LmStatus code);
  const char* (*ErrorGetSubmodule)(LmStatus code);
  LmStatus (*ClassOpen)(void);
  LmStatus (*ClassClose)(void);
  LmStatus (*ObjOpen)(void* class1, void* class2, void* rsrc1, void* rsrc2, void** outObject);
  LmStatus (*ObjClose)(void* object);
  LmSlot slot6_8[3];
  LmStatus (*SetParam)(void* object, LmParam* param);
  LmSlot slot10_11[2];
  LmStatus (*StopExec)(void* object);
  LmStatus (*TranscribeTTS)(void* object, LdrRecord* rec);
  LmStatus (*ConvertNotation)(void* object, LdrRecord* rec);
  LmStatus (*TranscribeText)(void* object, LdrRecord* rec);
};
static_assert(sizeof(LmG2pInterface) == 16 * sizeof(void*));

// Custom phonetic plug-in ("cg2p/enu/" + name): only slot 9 is called, with (null, work context).
struct LmCg2pInterface {
  LmSlot slot0_8[9];
  LmStatus (*Apply)(void* reserved, void* workContext);
};

// Trace dump interface of the voice font callback record.
struct LmDumpInterface {
  LmSlot slot0_4[5];
  LmStatus (*DumpChannels)(void* instance, LdrRecord* rec, const int32_t* ids, uint32_t count);
  LmSlot slot6;
  LmStatus (*WriteLine)(void* instance, const char* text);
  LmStatus (*DumpRecord)(void* instance, LdrRecord* rec);
};

typedef LmStatus (*LmOutputFn)(void* user, uintptr_t w1, uintptr_t w2, uintptr_t w3,
                               uintptr_t w4, uintptr_t w5);

// Given by the host to the voice font module's ObjOpen.
struct LmVfCallback {
  LmOutputFn output;
  uintptr_t word2;                 // copied, never used
  void* dumpInstance;              // may be null
  const LmDumpInterface* dump;     // may be null
};

// Interface table of the voice font module (16 slots).
struct LmVfInterface {
  LmSlot slot0_1[2];
  LmStatus (*ClassOpen)(void);
  LmStatus (*ClassClose)(void);
  LmStatus (*ObjOpen)(void* class1, void* class2, void* rsrc1, void* rsrc2, LmVfCallback* cb,
                      void* user, void** outObject);
  LmStatus (*ObjClose)(void* object);
  LmSlot slot6;
  LmStatus (*GetParam)(void* object, LmParam* param);
  LmSlot slot8;
  LmStatus (*SetParam)(void* object, LmParam* param);
  LmStatus (*ResetParam)(void* object, uint32_t id);
  LmStatus (*ResetParams)(void* object);
  LmStatus (*GenPcm)(void* object, LdrRecord* rec);
  LmStatus (*Stop)(void* object, uint32_t value);
  LmStatus (*OpenSynthesizer)(void* object);
  LmStatus (*SwitchParams)(void* object, void* paramStore);
};
static_assert(sizeof(LmVfInterface) == 16 * sizeof(void*));

// The synthesizer ("synth/" + coder), outside the system.
struct LmSynthInterface {
  LmSlot slot0_3[4];
  LmStatus (*Open)(void* rsrc1, void* rsrc2, LmOutputFn output, uintptr_t zero, void* user,
                   void** outInstance);
  LmStatus (*Close)(void* instance);
  LmStatus (*GetParam)(void* instance, LmParam* param);
  LmStatus (*SetParam)(void* instance, LmParam* param);
  LmStatus (*ResetParam)(void* instance, uint32_t id);
  LmStatus (*ResetParams)(void* instance);
  LmStatus (*ToPcm)(void* instance, LdrRecord* rec);
  LmStatus (*FlushMarkers)(void* instance, LdrRecord* rec);
  LmStatus (*Reopen)(void* instance);
  LmStatus (*TakeParamStore)(void* instance, void* paramStore);
};
static_assert(sizeof(LmSynthInterface) == 14 * sizeof(void*));

// Named object "WORD_DCTEG": slot 13 looks a word up; 0 when found.
struct LmUserDictInterface {
  LmSlot slot0_12[13];
  LmStatus (*Lookup)(LmResource* rsrc, const char* word, uint32_t* length, char* answer);
};
// Named object "INET": slot 4 opens a connection into a safe handle, slot 5 closes it.
struct LmInetInterface {
  LmSlot slot0_3[4];
  LmStatus (*Open)(void* rsrc1, void* rsrc2, LmSafeHandle* handle);
  LmStatus (*Close)(uintptr_t h0, uintptr_t h1);
};
// Named object "AUDIO_FETCHER": slot 7 fetches (object word 2, word 3, file, handle, &result).
struct LmAudioFetcherInterface {
  LmSlot slot0_6[7];
  LmStatus (*Fetch)(void* word2, void* word3, const char* file, uintptr_t h0, uintptr_t h1,
                    uint32_t* result);
};

extern "C" {
// Writes one line through slot 20 of the logger. Null logger: 0, nothing written; null module
// name: LM_TRACE_E_MISSING_ARG; otherwise the logger's failure, or 0 for success or a warning.
LmStatus trace_Printf(const LmLogger* logger, const char* module, uint32_t level,
                      uint32_t reserved, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Case-insensitive compare of NUL-terminated texts; only A-Z fold, bytes compare unsigned.
int str_CompareNoCase(const char* a, const char* b);
// The same over at most n characters; 0 when n characters compared equal.
int str_CompareNoCaseN(const char* a, const char* b, size_t n);
}

// The version marker every module holds in its initialised data: "#TTSSO_VER", the maker word,
// the family word with the module's file name and version, and one line of free text. Use the
// definition once per module, before any other initialised data.
#define LM_VERSION_MARKER_TEXT(file, version)                                            \
  "#TTSSO_VER\nMorvane\nOstrel " file " " version "\nMandarin language module for the " \
  "speech engine host\n"
#define LM_DEFINE_VERSION_MARKER(file, version)                      \
  extern "C" __attribute__((visibility("hidden"))) char lm_version_marker[]; \
  __attribute__((used)) char lm_version_marker[] = LM_VERSION_MARKER_TEXT(file, version)
