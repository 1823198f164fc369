/*
 * Exercises the host library from the log line up to a real module loaded through the broker. The
 * plain tests check logging, byte escaping and leak counting on their own. The record fixture adds
 * a record on an engine's heap, and the session fixture registers an echo module and captures its
 * trace. Leak reports are compared with the empty string once everything has been given back, so a
 * test must free its records and let its sessions end before that check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "hostlib/records.h"
#include "hostlib/session.h"
#include "ifbroker/host.h"

namespace {

// At maximum level 1 the level 3 call is dropped, which leaves two lines out of three calls. The
// newline at the end of "warned" is stripped, since the sink gets bare lines. Raising the level to
// 3 lets the same trace call through.
TEST(Logger, FiltersByLevelAndWritesOneLinePerCall) {
  std::vector<std::string> lines;
  host::Logger logger(1, [&](const std::string& l) { lines.push_back(l); });
  trace_Printf(logger.record(), "voicefont", 0, 0, "synth_ToPcm returned error code %d", -3);
  trace_Printf(logger.record(), "voicefont", 1, 0, "warned\n");
  trace_Printf(logger.record(), "g2p", 3, 0, "Entering g2p_ObjOpen");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "voicefont: error: synth_ToPcm returned error code -3");
  EXPECT_EQ(lines[1], "voicefont: warning: warned");
  logger.setMaxLevel(3);
  trace_Printf(logger.record(), "g2p", 3, 0, "Entering g2p_ObjOpen");
  EXPECT_EQ(lines.back(), "g2p: trace: Entering g2p_ObjOpen");
}

// Covers both ways out of escapeBytes: hex escapes without a code page, and decoded pairs with
// one. The second byte of the Big5 pair is 0x41, a printable letter by itself, so the row also
// shows that a decoded pair is consumed whole. A lead byte at the end of the text has no partner
// and falls back to hex.
TEST(Records, EscapedBytes) {
  struct Case {
    std::string bytes;
    std::string codepage;
    std::string shown;
  } cases[] = {
      {"a b~", "", "a b~"},
      {"a\\b", "", "a\\\\b"},
      {std::string("\x10x\x11\x1E", 4), "", "\\x10x\\x11\\x1E"},
      {"\xC4\xE3\xBA\xC3", "", "\\xC4\\xE3\\xBA\\xC3"},
      {"\xC4\xE3\xBA\xC3", "windows-936", "\xE4\xBD\xA0\xE5\xA5\xBD"},   // 你好
      {"\xA7\x41", "windows-950", "\xE4\xBD\xA0"},                       // 你 in Big5
      {"x\xC4", "windows-936", "x\\xC4"},                                // cut pair
  };
  for (const auto& c : cases) EXPECT_EQ(host::escapeBytes(c.bytes, c.codepage), c.shown) << c.shown;
}

// TearDown frees the record before it reads the leak report, so a test using this fixture also
// fails when it leaves a heap block or a text behind. The engine is a member and outlives both
// steps.
struct RecordFixture : ::testing::Test {
  host::Engine engine{nullptr};
  LdrRecord* rec = nullptr;
  void SetUp() override { ASSERT_EQ(ldr_Create(0, engine.heap(), &rec), 0u); }
  void TearDown() override {
    ldr_Free(rec);
    EXPECT_EQ(engine.leakReport(), "");
  }
};

// Follows one record from bytes to print. The channels appear in the order they were added, which
// is why 18 comes before 12.
TEST_F(RecordFixture, ChunkChannelsAndTheirPrintedForm) {
  ASSERT_EQ(host::putChannel(rec, 6, "hello"), 0u);
  ASSERT_EQ(host::addChunkChannels(rec), 0u);
  // The printer reads elements low byte first, which matches these in-memory units on a
  // little-endian machine.
  uint16_t units[] = {0x4F60, 0x0041};
  ASSERT_EQ(host::putChannel(rec, 23, std::string(reinterpret_cast<char*>(units), 4)), 0u);
  uint32_t unit = 70000;
  ASSERT_EQ(host::putChannel(rec, 28, std::string(reinterpret_cast<char*>(&unit), 4)), 0u);
  // Five bytes are not a whole number of markers. The refusal comes before the old channel is
  // deleted, so the anchor still appears in the print below.
  EXPECT_EQ(host::putChannel(rec, 18, "short"), LM_LDR_E_INVALID_ARG);
  host::PrintOptions all;
  EXPECT_EQ(host::formatRecord(*rec, all),
            "channel 6 (text): used 5, capacity 5\n"
            "  \"hello\"\n"
            "channel 10 (annotation): used 5, capacity 5\n"
            "  \"     \"\n"
            "channel 18 (marker): used 1, capacity 1\n"
            "  [0] type 0x0001 src 0+5 out 0+5 value 0\n"
            "channel 12 (marker count): used 5, capacity 5\n"
            "  1 0 0 0 0\n"
            "channel 23 (wide text): used 2, capacity 2\n"
            "  0x4F60 0x0041\n"
            "channel 28 (unit): used 1, capacity 1\n"
            "  70000\n");
  host::PrintOptions some;
  some.only = {12};
  EXPECT_EQ(host::formatRecord(*rec, some), "channel 12 (marker count): used 5, capacity 5\n  1 0 0 0 0\n");
  // Channel 44 has no size of its own, so 3 is given here: six bytes make two elements. The
  // printer must be told the size again through elementSize, otherwise it reports the size as
  // unknown.
  ASSERT_EQ(host::putChannel(rec, 44, "abcdef", 3), 0u);
  some.only = {44};
  EXPECT_EQ(host::formatRecord(*rec, some), "channel 44: used 2, capacity 2, element size unknown\n");
  some.elementSize[44] = 3;
  EXPECT_EQ(host::formatRecord(*rec, some), "channel 44: used 2, capacity 2\n  616263 646566\n");
}

// Leaves one block and one text outstanding on purpose, then returns both. The text is released by
// the pointer that was handed out, not by its key.
TEST(Engine, ReportsWhatAModuleLeftBehind) {
  host::Engine engine(nullptr);
  void* block = heap_Alloc(engine.heap(), 10);
  engine.setParam("voice", "lan");
  const char* text = nullptr;
  paramc_ParamGet(engine.params(), "voice", &text, 0);
  EXPECT_EQ(engine.leakReport(),
            "1 heap block(s) still live (10 bytes)\n1 parameter text(s) not given back\n");
  heap_Free(engine.heap(), block);
  paramc_ParamRelease(engine.params(), text);
  EXPECT_EQ(engine.leakReport(), "");
}

// Member order matters: the logger writes into lines and the engine holds the logger's record.
// Destruction runs in reverse, so a trace written while the engine shuts down still finds both.
struct SessionFixture : ::testing::Test {
  std::vector<std::string> lines;
  host::Logger logger{3, [this](const std::string& l) { lines.push_back(l); }};
  host::Engine engine{&logger};
  void SetUp() override {
    ASSERT_EQ(ifbroker_AddModule(engine.broker(), "cg2p/enu/echo", ECHOMOD_PATH, "echo_GetInterface"), 0u);
    // The "HELLO!" expected in channel 8 below ends with this tag value.
    ifbroker_SetTag(engine.broker(), "echo/configure", "SUFFIX", "!");
    engine.setParam("voice", "lan");
  }
};

TEST_F(SessionFixture, DrivesATestModuleLoadedThroughTheBroker) {
  std::string why;
  {
    // The inner scope makes the session's destructor close the instance and release the interface
    // before the counts after it are checked.
    host::Session session(engine, host::ModuleKind::G2p);
    ASSERT_EQ(session.open("cg2p/enu/echo", 1, &why), 0u) << why;
    EXPECT_EQ(ifbroker_LoadedModules(engine.broker()), 1u);
    LdrRecord* rec = nullptr;
    ASSERT_EQ(ldr_Create(0, engine.heap(), &rec), 0u);
    ASSERT_EQ(host::putChannel(rec, 6, "hello"), 0u);
    ASSERT_EQ(host::addChunkChannels(rec), 0u);
    EXPECT_EQ(session.callSlot(13, rec, &why), 0u);
    EXPECT_EQ(session.callSlot(14, rec, &why), 0u);
    host::PrintOptions only8;
    only8.only = {8};
    EXPECT_EQ(host::formatRecord(*rec, only8), "channel 8 (phone): used 6, capacity 6\n  \"HELLO!\"\n");
    EXPECT_EQ(session.callSlot(6, rec, &why), LM_PP_E_INVALID_ARG);
    EXPECT_EQ(why, "slot 6 is empty");
    // Slots of this family run from 0 to 15, so 16 is the first number out of range.
    EXPECT_EQ(session.callSlot(16, rec, &why), LM_PP_E_INVALID_ARG);
    EXPECT_STREQ(session.errorText(0x80E02007), "Invalid argument");
    ldr_Free(rec);
  }
  EXPECT_EQ(ifbroker_LoadedModules(engine.broker()), 0u);
  EXPECT_EQ(engine.leakReport(), "");
  // An assertion, not an expectation, because the next lines index into the vector.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "echo: trace: Entering echo_ObjOpen");
  EXPECT_EQ(lines[1], "echo: trace: voice lan");
}

// Uses a second entry point of the same module library, registered under its own name. The three
// phone bytes "a1#" are expected to give three callback calls.
TEST_F(SessionFixture, BackEndOutputReachesTheHostCallback) {
  ASSERT_EQ(ifbroker_AddModule(engine.broker(), "vf/echo", ECHOMOD_PATH, "echovf_GetInterface"), 0u);
  LdrRecord* rec = nullptr;
  ASSERT_EQ(ldr_Create(0, engine.heap(), &rec), 0u);
  ASSERT_EQ(host::putChannel(rec, 8, "a1#"), 0u);
  {
    host::Session session(engine, host::ModuleKind::Vf);
    std::string why;
    ASSERT_EQ(session.open("vf/echo", 1, &why), 0u) << why;
    EXPECT_EQ(session.callSlot(12, rec, &why), 0u);
    EXPECT_EQ(session.outputCalls(), 3u);
  }
  ldr_Free(rec);
  EXPECT_EQ(engine.leakReport(), "");
}

// One session is used for three failing opens in a row: an unknown name, a version that is
// refused, and an ObjOpen that runs out of heap. Each failure must therefore leave the session fit
// for another open, and no interface, module or block may stay behind.
TEST_F(SessionFixture, OpenFailuresSayWhy) {
  host::Session session(engine, host::ModuleKind::G2p);
  std::string why;
  EXPECT_TRUE(lm_Failed(session.open("synth/none", 1, &why)));
  EXPECT_EQ(why, "interface \"synth/none\" not available: no interface named synth/none");
  EXPECT_EQ(session.open("cg2p/enu/echo", 3, &why), 0x80E02001u);
  EXPECT_EQ(ifbroker_LiveInterfaces(engine.broker()), 0u);
  // An ObjOpen that fails leaves nothing loaded.
  coresvc_HeapFailAt(engine.heap(), 1);
  EXPECT_EQ(session.open("cg2p/enu/echo", 1, &why), 0x80E0200Au);
  EXPECT_EQ(why, "ObjOpen of \"cg2p/enu/echo\" failed");
  EXPECT_EQ(ifbroker_LoadedModules(engine.broker()), 0u);
  EXPECT_EQ(engine.leakReport(), "");
}

}  // namespace
