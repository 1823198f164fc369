// Where the controller gets stages B, A and D. A folder that builds one of them defines
// EMPP_HAVE_STAGE_B / _A / _D on its library (INTERFACE) and the matching function below;
// without it the stage is a pass-through stage, so text still flows end to end.
#pragma once

#include "stage.h"

namespace em {

// Each allocated with newOwned through the allocator; null without memory. A stage whose
// construction failed reports state 10 through GetState.
Stage* newStageB(const Allocator& a);   // escape demultiplexer
Stage* newStageA(const Allocator& a);   // header and quotation scanner
Stage* newStageD(void* rsrc1, void* rsrc2, const Allocator& a);   // normalisation

// Provided by the scanner and normalisation folders.
Stage* newScannerStageB(const Allocator& a);
Stage* newScannerStageA(const Allocator& a);
Stage* newNormalisationStage(void* rsrc1, void* rsrc2, const Allocator& a);

// Whether stage D hands its text to an embedded text normaliser (the pass-through one does not).
#if EMPP_HAVE_STAGE_D
inline constexpr bool kStageDNormalises = true;
#else
inline constexpr bool kStageDNormalises = false;
#endif

// Destroys a stage made by the functions above.
inline void deleteStage(Stage* s) { deleteOwned(s); }

}  // namespace em
