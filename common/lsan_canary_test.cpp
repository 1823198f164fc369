// The leak suppressions must not hide a leak of ours that a library's event loop runs.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/test_process.h"

namespace {

TEST(LeakCanary, ALeakInAQtSlotIsReported) {
  cafe::testing::TempDir dir;
  cafe::testing::ChildProgram canary(LSAN_CANARY, {}, {}, dir / "canary.err");
  canary.Wait(std::chrono::seconds(60));
  const std::string report = canary.Log();
  EXPECT_NE(canary.Describe(), "exited with status 0") << report;
  EXPECT_NE(report.find("LeakSanitizer: detected memory leaks"), std::string::npos) << report;
  EXPECT_NE(report.find("PlantedLeakInASlot"), std::string::npos) << report;
}

}  // namespace
