// Stage D's block scanner behind the piece-scanner seam of the normalisation stage.
#pragma once

#include "norm_stage.h"

namespace em {

// Made with newOwned through a; null without memory.
PieceScanner* newBlockScanner(const Allocator& a);

}  // namespace em
