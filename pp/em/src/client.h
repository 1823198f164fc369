// The client through which stage D reaches its embedded text normaliser. Created at open,
// destroyed at close; its open state tells the instance whether it can work.
#pragma once

#include "lm/module.h"

namespace em {

struct StdppClient {
  void* heap;          // the block frees itself through this heap
  int32_t openState;   // 1 ready, 0 not yet, -1 creation failed
  LmResource* rsrc;
  void* hostUser;
  PpSpecificResource host;   // copy of the host's resource
};

// Null only when its memory cannot be had.
StdppClient* clientCreate(void* rsrc1, void* rsrc2, const PpSpecificResource* spec, void* user);
void clientDestroy(StdppClient* client);

}  // namespace em
