// The module interface of the e-mail preprocessor: the table of its eight functions and the
// instance they work on.
#pragma once

#include "client.h"
#include "lm/module.h"
#include "pipeline.h"

namespace em {

struct EmppInstance {
  Pipeline* pipeline;
  LmResource* rsrc;
  void* const* services;
  void** serviceUsers;
  uint32_t serviceCount;
  StdppClient* client;
  char* kept;
};

LmStatus getInterface(uint32_t version, const void** outTable);

LmStatus ObjOpen(void* rsrc1, void* rsrc2, PpSpecificResource* spec, void* user, void** out);
LmStatus ObjClose(void* instance);
LmStatus GetParam(void* instance, LmParam* param);
LmStatus SetParam(void* instance, LmParam* param);
LmStatus ResetParam(void* instance, uint32_t id);
LmStatus ResetParams(void* instance);
LmStatus GetMessage(void* instance, LdrRecord* rec);
LmStatus Stop(void* instance, uint32_t all);

// Writes a marker chain into channels 18 and 39 of the record.
LmStatus writeMarkers(LdrRecord* rec, const Node* chain);

}  // namespace em
