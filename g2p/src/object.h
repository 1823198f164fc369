// The G2P object behind every phonetic module instance, and the channel binding of a work call.
#pragma once

#include <cstdint>

#include "lm/module.h"

enum : unsigned {
  G2P_MAX_PLUGINS = 32,
  G2P_NAME_SIZE = 64,       // key field: 63 characters and a NUL
  G2P_STACK_SIZE = 256,
  G2P_MAX_BINDINGS = 6,
  G2P_TIER_LIMIT = 1500,
  G2P_TIER_ROOM = 128,      // working room past the limit in every bound channel
};

struct G2pBindingEntry {
  uint32_t tierType;  // 1 phone tier, 0, 2, 3, 4 the parallel tiers, 5 the marker count tier
  int32_t channelId;
  uint8_t* data;
  uint16_t room;      // capacity - 128
};

struct G2pBinding {
  uint16_t start;     // 1-based, inclusive
  uint16_t end;
  uint16_t count;
  uint16_t limit;
  G2pBindingEntry entries[G2P_MAX_BINDINGS];
};

struct rule_Plan;

struct G2pObject {
  uintptr_t reserved[2];
  void* broker;
  void* heap;
  void* work;          // work context of the running work call, else null
  void* tierRecord;    // its tier record, else null
  G2pBinding* binding; // binding of the running work call, else null
  uint32_t stopRequest;
  uint32_t markerTotal;
  const LmCg2pInterface* plugins[G2P_MAX_PLUGINS];
  char names[G2P_MAX_PLUGINS][G2P_NAME_SIZE];
  uint8_t loaded;
  const LmCg2pInterface* stack[G2P_STACK_SIZE];
  uint32_t depth;
  LmLogger* logger;
  rule_Plan* plans[2];  // of the main and second rule bases, made at open, kept for every call
};

// Trace lines of the module: "g2p", level 3, only when the object has a logger.
// Sets the stop byte of a running work context (null: nothing).
void g2p_SetWorkStop(void* work);
// Makes the plans of the module's rule bases in the object's heap; false when out of memory.
bool g2p_MakePlans(G2pObject* o);
void g2p_FreePlans(G2pObject* o);

void g2p_Trace(const LmLogger* logger, const char* what, const char* function);

// The entry function behind the export: only the low byte of the version counts.
LmStatus g2p_Interface(uint32_t version, const void** outTable);

extern "C" {
const char* g2p_ErrorGetString(LmStatus code);
const char* g2p_ErrorGetSubmodule(LmStatus code);
LmStatus g2p_ClassOpen(void);
LmStatus g2p_ObjOpen(void* class1, void* class2, void* rsrc1, void* rsrc2, void** outObject);
LmStatus g2p_ObjClose(void* object);
LmStatus g2p_SetParam(void* object, LmParam* param);
LmStatus g2p_StopExec(void* object);
LmStatus g2p_TranscribeTTS(void* object, LdrRecord* rec);
LmStatus g2p_ConvertNotation(void* object, LdrRecord* rec);
LmStatus g2p_TranscribeText(void* object, LdrRecord* rec);
}
