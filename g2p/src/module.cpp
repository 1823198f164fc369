// The one export of the phonetic module.
#include "object.h"

LM_EXPORT LmStatus g2p_GetInterface(uint32_t version, const void** outTable) {
  return g2p_Interface(version, outTable);
}
