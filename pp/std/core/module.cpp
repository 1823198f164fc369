// The one export of the text normaliser.
#include "stdpp/interface.h"

LM_EXPORT LmStatus stdpp_GetInterface(uint32_t version, const void** outTable) {
  return stdpp_Interface(version, outTable);
}
