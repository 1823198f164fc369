// Which leak reports of a stopped child are a library's own and which are ours.
#include "platform/core/test_process.h"

#include <gtest/gtest.h>

namespace {

// Holds the leak marker but no frame lines, so alone it must not be excused: at least one frame
// has to be seen.
const char* kHead = "=================================================================\n"
                    "==13255==ERROR: LeakSanitizer: detected memory leaks\n\n";
// The allocation frame counts as a library's because its path contains "libsanitizer".
const char* kNew =
    "    #0 0x7f96060b94c8 in operator new(unsigned long) ../../../../src/libsanitizer/asan/"
    "asan_new_delete.cpp:95\n";

TEST(ChildProgramLeaks, OnlyALeakInsideSystemLibrariesIsExcused) {
  // Both frames match a library path, #0 by "libsanitizer" and #1 by its folder, so the report is
  // excused.
  const std::string qtOnly = std::string(kHead) + "Direct leak of 152 byte(s) in 1 object(s) allocated from:\n" +
                             kNew + "    #1 0x7f96049f3481  (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x1f3481)\n";
  // One frame of ours between two library frames is enough to refuse the excuse.
  const std::string ours = std::string(kHead) + "Direct leak of 24 byte(s) in 1 object(s) allocated from:\n" +
                           kNew + "    #1 0x55d0 in cafe::server::MainWindow::OnTimer() /ci/project/server/windows/main_window.cpp:120\n" +
                           "    #2 0x7f96049f3481  (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x1f3481)\n";
  // The first leak alone would be excused; this checks that the scan goes on through the later
  // leaks of the same log.
  const std::string ourSecondLeak = qtOnly + "\nIndirect leak of 8 byte(s) in 1 object(s) allocated from:\n" + kNew +
                                    "    #1 0x55d0  (/ci/project/build/server/服务端+0x1234)\n";
  const struct {
    const char* name;
    std::string log;
    bool excused;
  } cases[] = {
      {"Qt Core's own allocation", qtOnly, true},
      {"a frame of ours", ours, false},
      {"a second leak with a frame of our program", ourSecondLeak, false},
      {"no leak report", "QStandardPaths: XDG_RUNTIME_DIR not set\n", false},
      {"another sanitizer report too", qtOnly + "server.cpp:10:5: runtime error: signed integer overflow\n", false},
      {"a report without frames", kHead, false},
  };
  // The case name is printed on failure, since all cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(cafe::testing::OnlyLibraryLeaks(c.log), c.excused) << c.name;
}

}  // namespace
