// Host services of a test: an engine with a counting heap, host input from a string, the
// services table and an allocator built on them, and a heap balance check after every case.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "hostlib/logger.h"
#include "markers.h"
#include "services.h"

// The fixed-seed generator of the random runs: the same sequence on every machine.
struct SeededRandom {
  uint32_t seed;
  uint32_t operator()(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  }
};

class EmTest : public ::testing::Test {
 protected:
  EmTest() : logger_(3, [this](const std::string& line) { lines.push_back(line); }),
             engine_(&logger_) {
    LmResource* r = nullptr;
    InitRsrcFunction(engine_.rsrc1(), engine_.rsrc2(), &r);
    rsrc = r;
    spec.kind = 0;
    spec.readInput = &EmTest::readInput;
    spec.giveBack = &EmTest::giveBack;
    user = em::ServiceUser{&spec, this, rsrc};
    for (uint32_t i = 0; i < em::kServiceCount; ++i) users[i] = &user;
    users[em::kSvcClient] = nullptr;
    users[15] = nullptr;
    alloc = em::allocatorFrom(em::kHostServices, users);
  }

  void TearDown() override { EXPECT_EQ(engine_.leakReport(), ""); }

  // A marker list with the host's node services and allocator.
  void configure(em::MarkerList& list, uint32_t mask = em::kMaskAll) {
    list.configure(em::serviceFn<em::NodeAllocFn>(em::kHostServices, em::kSvcNodeAlloc), &user,
                   em::serviceFn<em::ChainReleaseFn>(em::kHostServices, em::kSvcChainRelease),
                   &user, alloc);
    list.setTypeMask(mask);
  }

  static LmStatus readInput(void* self, uint32_t* length, char* buffer) {
    auto* t = static_cast<EmTest*>(self);
    if (!t->inputStatus.empty()) {
      LmStatus s = t->inputStatus.front();
      t->inputStatus.erase(t->inputStatus.begin());
      if (s != 0) {
        *length = 0;
        return s;
      }
    }
    size_t left = t->input.size() - t->inputPos;
    if (left == 0) {
      *length = 0;
      return LM_INPUT_END;
    }
    size_t n = std::min<size_t>({left, *length, t->pieceSize});
    std::memcpy(buffer, t->input.data() + t->inputPos, n);
    t->inputPos += n;
    *length = uint32_t(n);
    ++t->reads;
    return 0;
  }
  static LmStatus giveBack(void*, uint32_t length, const char*) { return length ? LM_PP_E_FAILED : 0; }

  void* heap() const { return engine_.heap(); }

  std::vector<std::string> lines;
  std::string input;
  size_t inputPos = 0;
  size_t pieceSize = 1 << 20;
  std::vector<LmStatus> inputStatus;   // statuses answered before the text, one per read
  unsigned reads = 0;

 protected:
  host::Logger logger_;
  host::Engine engine_;

 public:
  LmResource* rsrc = nullptr;
  PpSpecificResource spec{};
  em::ServiceUser user{};
  void* users[em::kServiceCount]{};
  em::Allocator alloc;
};
