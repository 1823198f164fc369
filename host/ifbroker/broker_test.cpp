/*
 * Checks the broker through its public functions, against a real module file at ECHOMOD_PATH and
 * tables inside the test program. The tests register names or tags on the fixture's broker, query
 * them and compare status, out pointer, counters and error text. Whether the module is really
 * mapped is asked of the dynamic loader, not of the broker, so the broker's counters are checked
 * against an independent source.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ifbroker/host.h"

namespace {

struct BrokerFixture : ::testing::Test {
  void* broker = ifbroker_Create();
  void TearDown() override {
    // Runs before the broker is destroyed, as destroying it would free the texts and hide a
    // missing release.
    EXPECT_EQ(ifbroker_LiveTags(broker), 0u);
    ifbroker_Destroy(broker);
  }
  bool loaded() {
    // RTLD_NOLOAD gives a handle only if the file is already mapped, but that handle counts as a
    // reference and has to be closed, or the check itself would keep the module loaded.
    void* h = dlopen(ECHOMOD_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }
};

TEST_F(BrokerFixture, LoadsOnFirstQueryCountsReferencesAndUnloadsAtZero) {
  ASSERT_EQ(ifbroker_AddModule(broker, "cg2p/enu/echo", ECHOMOD_PATH, "echo_GetInterface"), 0u);
  // Registering only stores the names; the file is opened at the first query.
  EXPECT_FALSE(loaded());
  const void* t1 = nullptr;
  const void* t2 = nullptr;
  void* aux = reinterpret_cast<void*>(1);
  ASSERT_EQ(brk_InterfaceQuery(broker, "cg2p/enu/echo", 1, &aux, &t1), 0u);
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(aux, nullptr);
  // The module accepts versions up to 2 and has one static table, so both queries give the same
  // pointer: one module, two live interfaces.
  ASSERT_EQ(brk_InterfaceQuery(broker, "cg2p/enu/echo", 2, nullptr, &t2), 0u);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(ifbroker_LoadedModules(broker), 1u);
  EXPECT_EQ(ifbroker_LiveInterfaces(broker), 2u);
  EXPECT_TRUE(loaded());

  // The runtime inside the module is hidden: only the entry function is exported.
  void* h = dlopen(ECHOMOD_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(dlsym(h, "echo_GetInterface"), nullptr);
  for (const char* hidden : {"ldr_AddChannel", "ldr_CountMarkers", "trace_Printf",
                             "str_CompareNoCase", "lm_version_marker"})
    EXPECT_EQ(dlsym(h, hidden), nullptr) << hidden;
  // Without this the extra reference would keep the module mapped past the last release below.
  dlclose(h);

  EXPECT_EQ(brk_InterfaceRelease(broker, t1), 0u);
  EXPECT_TRUE(loaded());
  EXPECT_EQ(brk_InterfaceRelease(broker, t2), 0u);
  EXPECT_EQ(ifbroker_LoadedModules(broker), 0u);
  EXPECT_FALSE(loaded());
  // The stale pointer is just a lookup key and is not dereferenced.
  EXPECT_EQ(brk_InterfaceRelease(broker, t1), IFBROKER_E_INVALID_ARG);
}

TEST_F(BrokerFixture, FailedQueriesLeaveNothingLoaded) {
  ifbroker_AddModule(broker, "cg2p/enu/echo", ECHOMOD_PATH, "echo_GetInterface");
  ifbroker_AddModule(broker, "cg2p/enu/nosym", ECHOMOD_PATH, "no_GetInterface");
  ifbroker_AddModule(broker, "cg2p/enu/nofile", "/nonexistent/libnone.so", "x_GetInterface");
  struct Case {
    const char* name;
    uint32_t version;
    LmStatus status;
    bool explained;
  } cases[] = {
      {"cg2p/enu/echo", 3, 0x80E02001, false},   // the module's own refusal is passed on
      {"cg2p/enu/nosym", 1, IFBROKER_E_MISSING_OBJECT, true},
      {"cg2p/enu/nofile", 1, IFBROKER_E_FAILED, true},
      {"synth/none", 1, IFBROKER_E_MISSING_OBJECT, true},
  };
  for (const auto& c : cases) {
    // Any non-null address will do; the query must reset it to null.
    const void* t = &c;
    EXPECT_EQ(brk_InterfaceQuery(broker, c.name, c.version, nullptr, &t), c.status) << c.name;
    EXPECT_EQ(t, nullptr) << c.name;
    EXPECT_EQ(!ifbroker_LastError(broker).empty(), c.explained) << c.name;
    EXPECT_EQ(ifbroker_LoadedModules(broker), 0u) << c.name;
    EXPECT_EQ(ifbroker_LiveInterfaces(broker), 0u) << c.name;
  }
  EXPECT_FALSE(loaded());
  int notABroker = 0;
  const void* t = nullptr;
  EXPECT_EQ(brk_InterfaceQuery(&notABroker, "cg2p/enu/echo", 1, nullptr, &t),
            IFBROKER_E_INVALID_ARG);
}

// A truncated module file must be refused before the loader maps pages past its end (SIGBUS).
TEST_F(BrokerFixture, TruncatedModuleFilesAreRefusedWithAReason) {
  std::ifstream in(ECHOMOD_PATH, std::ios::binary);
  std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The largest fixed cut is 4096, and with a shorter file the write below would read past the end
  // of the string.
  ASSERT_GT(whole.size(), 4096u);
  std::string dir = ::testing::TempDir();
  // The ELF64 header is 64 bytes: cuts of 0, 3 and 63 fail on size, while 64 leaves a header whose
  // tables lie outside the file. The last cut loses one byte, which matters when the section
  // header table ends the file.
  const size_t cuts[] = {0, 3, 63, 64, 200, 4096, whole.size() / 2, whole.size() - 1};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    std::string path = dir + "/cut" + std::to_string(cut) + ".so";
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the query reads them.
    std::ofstream(path, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(cut));
    std::string name = "cg2p/enu/cut" + std::to_string(cut);
    ASSERT_EQ(ifbroker_AddModule(broker, name.c_str(), path.c_str(), "echo_GetInterface"), 0u);
    const void* t = &cut;
    EXPECT_EQ(brk_InterfaceQuery(broker, name.c_str(), 1, nullptr, &t), IFBROKER_E_FAILED);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(ifbroker_LastError(broker).find(path), std::string::npos) << ifbroker_LastError(broker);
    EXPECT_EQ(ifbroker_LoadedModules(broker), 0u);
    std::remove(path.c_str());
  }
  // The whole file still loads.
  std::string path = dir + "/whole.so";
  std::ofstream(path, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(whole.size()));
  ASSERT_EQ(ifbroker_AddModule(broker, "cg2p/enu/whole", path.c_str(), "echo_GetInterface"), 0u);
  const void* t = nullptr;
  ASSERT_EQ(brk_InterfaceQuery(broker, "cg2p/enu/whole", 1, nullptr, &t), 0u);
  EXPECT_EQ(brk_InterfaceRelease(broker, t), 0u);
  std::remove(path.c_str());
}

const int kTableA = 1;
// Looks at the low byte of the version: 2 is refused, while 0x0101 has low byte 1 and passes.
LmStatus entryB(uint32_t version, const void** table) {
  if ((version & 0xFF) > 1) return 0x81102001;
  *table = &kTableA;
  return 0;
}

TEST_F(BrokerFixture, InProcessTablesAndEntriesAreCountedToo) {
  ASSERT_EQ(ifbroker_RegisterTable(broker, "pp/text_win936/mnc", &kTableA), 0u);
  ASSERT_EQ(ifbroker_RegisterEntry(broker, "pp/text_win950/mnc", entryB), 0u);
  const void* a = nullptr;
  const void* b = nullptr;
  ASSERT_EQ(brk_InterfaceQuery(broker, "pp/text_win936/mnc", 1, nullptr, &a), 0u);
  EXPECT_EQ(a, &kTableA);
  EXPECT_EQ(brk_InterfaceQuery(broker, "pp/text_win950/mnc", 2, nullptr, &b), 0x81102001u);
  ASSERT_EQ(brk_InterfaceQuery(broker, "pp/text_win950/mnc", 0x0101, nullptr, &b), 0u);
  EXPECT_EQ(ifbroker_LiveInterfaces(broker), 2u);
  EXPECT_EQ(brk_InterfaceRelease(broker, a), 0u);
  EXPECT_EQ(brk_InterfaceRelease(broker, b), 0u);
  EXPECT_EQ(ifbroker_LiveInterfaces(broker), 0u);
}

TEST_F(BrokerFixture, TagsAreCopiesReleasedOneByOne) {
  ifbroker_SetTag(broker, "synth/lpc", "VOICEFREQUENCY", "8000,16000");
  const char* t1 = nullptr;
  const char* t2 = nullptr;
  ASSERT_EQ(brk_TagQuery(broker, "synth/lpc", "VOICEFREQUENCY", &t1), 0u);
  // Replacing the tag between the two queries shows that t1 keeps the old text.
  ifbroker_SetTag(broker, "synth/lpc", "VOICEFREQUENCY", "*");
  ASSERT_EQ(brk_TagQuery(broker, "synth/lpc", "VOICEFREQUENCY", &t2), 0u);
  EXPECT_STREQ(t1, "8000,16000");
  EXPECT_STREQ(t2, "*");
  EXPECT_EQ(ifbroker_LiveTags(broker), 2u);
  EXPECT_EQ(brk_TagRelease(broker, t1), 0u);
  EXPECT_EQ(brk_TagRelease(broker, t2), 0u);
  EXPECT_EQ(brk_TagRelease(broker, t2), IFBROKER_E_INVALID_ARG);

  const char* none = "x";
  EXPECT_EQ(brk_TagQuery(broker, "vf_ext/configure", "PRUNING", &none), IFBROKER_E_MISSING_OBJECT);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(brk_TagRelease(broker, none), 0u);   // released after a miss as well
  // Here the section exists and the tag is missing; the failed query above missed the section.
  EXPECT_EQ(brk_TagQuery(broker, "synth/lpc", "PRUNING", &none), IFBROKER_E_MISSING_OBJECT);
}

TEST_F(BrokerFixture, ConfigurationMapsNamesToFilesAndHoldsTags) {
  std::string text =
      "# modules\r\n"
      "interface cg2p/enu/echo libecho.so echo_GetInterface\r\n"
      "interface synth/abs /opt/abs.so synth_GetInterface\n"
      "\n"
      "tag vf_ext/configure PRUNING   12 # not a comment\n";
  std::string error;
  ASSERT_TRUE(ifbroker_ParseConfig(broker, text, "/mods", "b.conf", &error)) << error;
  const void* t = nullptr;
  // The files are not expected to exist, so the load fails, and the path in the error text shows
  // how the name was resolved: the relative file under /mods, the absolute one unchanged.
  EXPECT_EQ(brk_InterfaceQuery(broker, "cg2p/enu/echo", 1, nullptr, &t), IFBROKER_E_FAILED);
  EXPECT_NE(ifbroker_LastError(broker).find("/mods/libecho.so"), std::string::npos);
  EXPECT_EQ(brk_InterfaceQuery(broker, "synth/abs", 1, nullptr, &t), IFBROKER_E_FAILED);
  EXPECT_NE(ifbroker_LastError(broker).find("/opt/abs.so"), std::string::npos);
  const char* v = nullptr;
  ASSERT_EQ(brk_TagQuery(broker, "vf_ext/configure", "PRUNING", &v), 0u);
  // A # starts a comment only at the first word of a line; blanks before the value are dropped.
  EXPECT_STREQ(v, "12 # not a comment");
  brk_TagRelease(broker, v);

  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {
      {"interface a b\n", "b.conf:1: expected: interface"},
      {"\n# x\nload a b c\n", "b.conf:3: unknown directive \"load\""},
      {"interface a b c d\n", "b.conf:1: unexpected text"},
      {"tag onlysection\n", "b.conf:1: expected: tag"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(ifbroker_ParseConfig(broker, c.text, "/", "b.conf", &error)) << c.text;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  EXPECT_FALSE(ifbroker_LoadConfig(broker, "/nonexistent/broker.conf", &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
