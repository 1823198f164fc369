// Until stage D embeds the text normaliser the client holds no normaliser instance: the
// pass-through stage D hands the text on as it is, so the client is ready at once.
#include "client.h"

namespace em {

StdppClient* clientCreate(void* rsrc1, void* rsrc2, const PpSpecificResource* spec, void* user) {
  LmResource* r = nullptr;
  if (InitRsrcFunction(rsrc1, rsrc2, &r) != 0 || !r) return nullptr;
  auto* c = static_cast<StdppClient*>(heap_Alloc(r->heap, sizeof(StdppClient)));
  if (!c) return nullptr;
  *c = StdppClient{r->heap, 1, r, user, spec ? *spec : PpSpecificResource{}};
  return c;
}

void clientDestroy(StdppClient* c) {
  if (c) heap_Free(c->heap, c);
}

}  // namespace em
