// Entry point of every test binary: sets the environment the tests and the programs they
// start expect (offscreen Qt, sanitizer options, ports and lock name of their own), before
// anything else runs.
#include <gtest/gtest.h>
#include <cstdlib>

#include "platform/core/test_ports.h"

#ifndef CAFE_LSAN_SUPP
#define CAFE_LSAN_SUPP ""
#endif

extern "C" const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
extern "C" const char* __lsan_default_options() { return "suppressions=" CAFE_LSAN_SUPP ":print_suppressions=0"; }

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Programs a test starts (built with the same sanitizers) inherit these.
  setenv("LSAN_OPTIONS", "suppressions=" CAFE_LSAN_SUPP ":print_suppressions=0", 0);
  setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
  cafe::testing::UseOwnPortsAndLock();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
