/*
 * Checks the tracing, comparison, version text and status text helpers through their public
 * functions. For tracing, a capturing sink stands behind the logger's function table: trace_Printf
 * calls captureWrite, which formats the arguments and stores one Line, and the test then reads the
 * stored lines and the returned status. The comparison tests run tables of cases and look only at
 * the sign of the result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lm/module.h"

namespace {

struct Line {
  std::string module;
  uint32_t level;
  uint32_t reserved;
  std::string text;
};

struct CapturingLogger {
  std::vector<Line> lines;
  LmStatus answer = 0;
};

LmStatus captureWrite(void* instance, const char* module, uint32_t level, uint32_t reserved,
                      const char* format, va_list* args) {
  auto* self = static_cast<CapturingLogger*>(instance);
  char buf[256];
  // Reading through *args consumes the caller's list, so it can be formatted only once per call.
  // Text beyond 255 characters is cut off to leave room for the terminator.
  std::vsnprintf(buf, sizeof buf, format, *args);
  self->lines.push_back({module, level, reserved, buf});
  return self->answer;
}

struct TraceFixture : ::testing::Test {
  CapturingLogger sink;
  LmLoggerInterface iface{};
  LmLogger logger{};
  void SetUp() override {
    iface.write = captureWrite;
    // Points at members of this fixture, which is built anew for each test, so no lines carry over
    // between tests.
    logger = {&sink, &iface};
  }
};

TEST_F(TraceFixture, FormatsThroughSlot20WithModuleLevelAndArguments) {
  EXPECT_EQ(trace_Printf(&logger, "g2p", LM_LOG_TRACE, 0, "Entering %s (%d)", "g2p_ObjOpen", 7),
            0u);
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0].module, "g2p");
  EXPECT_EQ(sink.lines[0].level, 3u);
  EXPECT_EQ(sink.lines[0].reserved, 0u);
  EXPECT_EQ(sink.lines[0].text, "Entering g2p_ObjOpen (7)");
}

TEST_F(TraceFixture, ResultOfTheLoggerAndOfMissingArguments) {
  struct Case {
    LmStatus loggerAnswer;
    bool withLogger;
    const char* module;
    LmStatus expected;
    size_t lines;
  } cases[] = {
      {0, false, nullptr, 0, 0},                       // no logger: nothing, even without a name
      {0, true, nullptr, LM_TRACE_E_MISSING_ARG, 0},   // null module name
      {0x00E02005, true, "g2p", 0, 1},                 // a warning counts as success
      {0x80E0200A, true, "g2p", 0x80E0200A, 1},        // a failure is passed on
  };
  for (const auto& c : cases) {
    // The cases share one sink; without this the third case's line would still be counted in the
    // fourth, giving 2 instead of 1.
    sink.lines.clear();
    sink.answer = c.loggerAnswer;
    EXPECT_EQ(trace_Printf(c.withLogger ? &logger : nullptr, c.module, 0, 0, "x"), c.expected);
    EXPECT_EQ(sink.lines.size(), c.lines);
  }
}

TEST_F(TraceFixture, LoggerWithoutWritingSlotIsSilent) {
  LmLoggerInterface empty{};
  LmLogger bare{&sink, &empty};
  EXPECT_EQ(trace_Printf(&bare, "g2p", 3, 0, "x"), 0u);
}

// Reduces a byte difference to -1, 0 or 1: "spel" against "spell" gives 0 - 108 at the fifth byte,
// hence -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Compare, NoCaseOrdersByFoldedUnsignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Spell", "spell", 0},
      {"spel", "spell", -1},
      {"spell", "spel", 1},
      {"", "", 0},
      {"ADDRESS", "address", 0},
      {"[", "a", -1},            // '[' lies between 'Z' and 'a': not folded
      {"\xC4\xE3", "a", 1},      // high bytes compare unsigned, above ASCII
      {"\xC4", "\xE4", -1},      // no locale folding of high bytes
  };
  for (const auto& c : cases) EXPECT_EQ(sign(str_CompareNoCase(c.a, c.b)), c.sign) << c.a;
}

// With n of 10, "ab" against "ab" ends at the shared terminator and reads nothing past it.
TEST(Compare, NoCaseNStopsAfterNCharacters) {
  struct Case {
    const char* a;
    const char* b;
    size_t n;
    int sign;
  } cases[] = {
      {"MAILTO:someone", "mailto:", 7, 0},
      {"mailt", "mailto:", 7, -1},
      {"Content-Type: x", "content-type:", 13, 0},
      {"abc", "abd", 2, 0},
      {"abc", "abd", 3, -1},
      {"ab", "ab", 10, 0},
      {"x", "y", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sign(str_CompareNoCaseN(c.a, c.b, c.n)), c.sign) << c.a;
}

TEST(VersionMarker, HasTheFourLinesInOrder) {
  std::string text = LM_VERSION_MARKER_TEXT("phonetics_zh", "1.1");
  // Searching backwards from position 0 can match only at the start, making this a prefix check;
  // the fourth line's content is left open.
  EXPECT_EQ(text.rfind("#TTSSO_VER\nMorvane\nOstrel phonetics_zh 1.1\n", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST(StatusText, CommonCodeNumbersAndModuleStatuses) {
  EXPECT_STREQ(lm_CodeText(LM_CODE_CHANNEL_ABSENT), "Channel absent");
  EXPECT_EQ(lm_CodeText(0x123), nullptr);
  EXPECT_STREQ(lm_StatusText(0), "Success");
  EXPECT_NE(lm_StatusText(0x8113A80B), nullptr);
  EXPECT_EQ(lm_StatusText(0x81A02001), nullptr);
}

}  // namespace
