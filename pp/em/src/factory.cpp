/*
 * Chooses at compile time what fills a pipeline position: the real stage if its EMPP_HAVE macro is
 * non-zero, otherwise a PassThroughStage in the same role, so callers need not know the build.
 */
#include "passthrough.h"
#include "stage_factory.h"

namespace em {

Stage* newStageB(const Allocator& a) {
#if EMPP_HAVE_STAGE_B
  return newScannerStageB(a);
#else
  return newOwned<PassThroughStage>(a, PassThroughStage::Role::B);
#endif
}

Stage* newStageA(const Allocator& a) {
#if EMPP_HAVE_STAGE_A
  return newScannerStageA(a);
#else
  return newOwned<PassThroughStage>(a, PassThroughStage::Role::A);
#endif
}

Stage* newStageD(void* rsrc1, void* rsrc2, const Allocator& a) {
#if EMPP_HAVE_STAGE_D
  return newNormalisationStage(rsrc1, rsrc2, a);
#else
  (void)rsrc1;
  (void)rsrc2;
  return newOwned<PassThroughStage>(a, PassThroughStage::Role::D);
#endif
}

}  // namespace em
