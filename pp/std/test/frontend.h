// The text normaliser of this build and the phonetic module loaded through the broker, run as
// the engine's front end: every chunk passed through TranscribeTTS.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace stdpp_test {

class FrontEnd {
 public:
  FrontEnd();
  ~FrontEnd();
  bool ready() const { return g2pObject_ != nullptr; }
  // Reads bytes (in the code page) through both modules; one phone string a chunk. The status is
  // what ended the read: 0x03002003 at the end, else the failure (of either module).
  LmStatus run(const std::string& bytes, uint32_t piece, std::vector<std::string>* phones,
               std::vector<std::string>* texts = nullptr);
  // Most bytes live on the engine's heap at any one time, opening both modules included.
  size_t peakHeapBytes();
  Host pp;

 private:
  const LmG2pInterface* g2p_ = nullptr;
  void* g2pObject_ = nullptr;
};

}  // namespace stdpp_test
