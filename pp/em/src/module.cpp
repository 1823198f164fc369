// The two export names of the e-mail preprocessor: one function.
#include "interface.h"

LM_EXPORT LmStatus empp_GetInterface(uint32_t version, const void** outTable) {
  return em::getInterface(version, outTable);
}

LM_EXPORT LmStatus stdpp_GetInterface(uint32_t version, const void** outTable) {
  return em::getInterface(version, outTable);
}
