// The voice font module's object and interface functions.
#pragma once

#include <cstdint>

#include "lm/module.h"
#include "pros/prosody.h"
#include "us/selector.h"
#include "voicedb.h"

// Declares the state one open voice font carries from vf_ObjOpen to vf_ObjClose, and the C
// functions that take it as an untyped pointer. The object holds the selector, the prosody stage
// and a synthesizer instance, which is reached only through its function table.
inline constexpr const char* VF_MODULE = "voicefont";
// The prefix takes 6 bytes and the NUL 1, so a coder name may have 25 characters; vf_ObjOpen
// refuses 26 with LM_VF_E_INVALID_ARG.
inline constexpr unsigned VF_SYNTH_NAME_SIZE = 32;   // "synth/" + coder, NUL included

struct VfObject {
  uintptr_t class1, class2;
  void* broker;
  void* heap;
  void* rsrc1;
  void* rsrc2;
  LmOutputFn output;
  uintptr_t callbackWord2;
  void* user;
  void* paramStore;
  UsSelector* selector;
  void* synth;
  ProsObject* prosody;
  const LmLogger* logger;
  uint16_t pruning;
  uint16_t latticeCapacity;
  // Set through vf_Stop; a later call that finds it set resets the synthesizer first.
  uint32_t stop;
  void* dumpInstance;
  const LmDumpInterface* dump;
  const LmSynthInterface* table;
};

extern "C" {
LmStatus vf_Interface(uint32_t version, const void** outTable);
LmStatus vf_ObjOpen(void* class1, void* class2, void* rsrc1, void* rsrc2, LmVfCallback* cb,
                    void* user, void** outObject);
LmStatus vf_ObjClose(void* object);
LmStatus vf_GetParam(void* object, LmParam* param);
LmStatus vf_SetParam(void* object, LmParam* param);
LmStatus vf_ResetParam(void* object, uint32_t id);
LmStatus vf_ResetParams(void* object);
LmStatus vf_GenPcm(void* object, LdrRecord* rec);
LmStatus vf_Stop(void* object, uint32_t value);
LmStatus vf_OpenSynthesizer(void* object);
LmStatus vf_SwitchParams(void* object, void* paramStore);
LmStatus vf_CheckFrequency(const char* list, const char* frequency);
LmStatus vf_CheckForEmptyMessage(LdrRecord* rec, bool* empty);
}

// The voice built into the module.
const VoiceDb* vf_Voice();
