// The cut of the next chunk.
#include <cstring>

#include "stdpp/chunk.h"

int chk_Cut(StdppParams* params, uint16_t* length, MkNode** chain, char* text, MkList* pending) {
  (void)params;
  *length = uint16_t(std::strlen(text));
  *chain = pending->head;
  pending->head = pending->tail = nullptr;
  return 0;
}
