// The one export of the voice font module.
#include "vf.h"

LM_DEFINE_VERSION_MARKER("voicedata_zh", "1.0");

LM_EXPORT LmStatus vf_GetInterface(uint32_t version, const void** outTable) {
  return vf_Interface(version, outTable);
}
