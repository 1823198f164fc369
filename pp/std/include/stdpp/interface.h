// The text normaliser's interface table and its slots.
#pragma once

#include "lm/module.h"

// Declares the call that hands out the normaliser's function table, the slots an instance is
// driven through, from ObjOpen, which yields the instance pointer the others take, to ObjClose,
// and the numeric ids of three parameters.
LmStatus stdpp_Interface(uint32_t version, const void** outTable);

LmStatus stdpp_ObjOpen(void* rsrc1, void* rsrc2, PpSpecificResource* spec, void* user,
                       void** outInstance);
LmStatus stdpp_ObjClose(void* instance);
LmStatus stdpp_GetParam(void* instance, LmParam* param);
LmStatus stdpp_SetParam(void* instance, LmParam* param);
LmStatus stdpp_ResetParam(void* instance, uint32_t id);
LmStatus stdpp_ResetParams(void* instance);
LmStatus stdpp_GetMessage(void* instance, LdrRecord* rec);
LmStatus stdpp_Stop(void* instance, uint32_t alsoResetParams);

enum : uint32_t { STDPP_PARAM_MASK = 129, STDPP_PARAM_CODEPAGE = 132, STDPP_PARAM_READMODE = 135 };
