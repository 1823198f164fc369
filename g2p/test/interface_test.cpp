// The export, the interface table, error texts, traces and the custom plug-in table.
#include <dlfcn.h>

#include "fixture.h"
#include "ifbroker/host.h"

namespace {

// A custom plug-in: counts the calls of slot 9 and remembers the work context it got.
struct FakePlugin {
  // Value-initialised, so the slots that wire does not fill are null.
  LmCg2pInterface table{};
  int calls = 0;
  void* lastWork = nullptr;
};
// Global because a table slot is a plain function pointer and can carry no state. Forty entries
// are enough for the test that registers 33.
FakePlugin gPlugins[40];

// One function is made for each index, so the function itself knows which entry to count in; the
// first argument is not needed for that.
template <int N>
LmStatus apply(void*, void* work) {
  ++gPlugins[N].calls;
  gPlugins[N].lastWork = work;
  return 0;
}
template <int... N>
void wire(std::integer_sequence<int, N...>) {
  ((gPlugins[N].table.Apply = &apply<N>), ...);
}

class PluginTest : public G2pTest {
 protected:
  void SetUp() override {
    G2pTest::SetUp();
    wire(std::make_integer_sequence<int, 40>{});
    // The entries outlive each fixture, so counts from an earlier test have to be cleared.
    for (auto& p : gPlugins) p.calls = 0;
  }
  // The broker is given the address of the table, which stays valid because the entries are
  // global. The name is the last part of the key, and a load by that name finds it.
  void registerPlugin(const std::string& name, int n) {
    ASSERT_EQ(ifbroker_RegisterTable(broker(), "cg2p/enu/" + name, &gPlugins[n].table), 0u);
  }
  // The length travels apart from the text, so a test can pass fewer characters than the string
  // has.
  LmStatus param(uint32_t kind, const char* text, uint16_t length) {
    LmParam p{};
    p.id = kind;
    p.value = length;
    p.text = text;
    return g2p_SetParam(object_, &p);
  }
  // Kind 0 loads and kind 1 unloads. The length counts the NUL here, while other tests pass a
  // length without it.
  LmStatus load(const std::string& name) { return param(0, name.c_str(), uint16_t(name.size() + 1)); }
  LmStatus unload(const std::string& name) { return param(1, name.c_str(), uint16_t(name.size() + 1)); }

  // Runs slot 13 on a chunk whose markers push and pop domains by name.
  LmStatus domains(const std::vector<std::pair<uint32_t, std::string>>& marks) {
    LdrRecord* r = chunk("\x10" "ma1\x11");
    std::vector<LdrMarker> mk{{LDR_MK_ANCHOR, 0, 5, 0, 5, 0}};
    std::string strings;
    for (const auto& [type, name] : marks) {
      // The offset is taken before the name is appended, so "a" and "b" get 0 and 2.
      mk.push_back({type, 0, 0, 0, 0, uint32_t(strings.size())});
      strings += name + '\0';
    }
    host::putChannel(r, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(mk.data()), mk.size() * 24));
    // The extra NUL keeps the channel from being empty when there are no markers.
    host::putChannel(r, LDR_CH_MARKER_STRING, strings + '\0');
    return g2p_TranscribeTTS(object_, r);
  }
};

TEST(G2pModule, ExportsOnlyItsEntryFunctionAndHonoursTheVersionByte) {
  void* so = dlopen(G2P_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(so, nullptr) << dlerror();
  auto entry = reinterpret_cast<LmGetInterfaceFn>(dlsym(so, "g2p_GetInterface"));
  ASSERT_NE(entry, nullptr);
  // The test program calls some of these functions directly, but a lookup through the handle
  // searches only the library and what it depends on, so the program's own copies are not found.
  for (const char* hidden : {"g2p_ObjOpen", "g2p_TranscribeTTS", "ldr_GetChannel", "rule_RunSet", "g2p_Interface"})
    EXPECT_EQ(dlsym(so, hidden), nullptr) << hidden;
  const void* table = nullptr;
  // The low byte decides: 3 is refused here although 0x0302, with a higher upper byte, is accepted
  // below. A refusal leaves the output pointer null.
  EXPECT_EQ(entry(0x0203, &table), 0x80E02001u);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(entry(0x0302, &table), 0u);
  const void* again = nullptr;
  EXPECT_EQ(entry(1, &again), 0u);
  EXPECT_EQ(again, table);
  auto* t = static_cast<const LmG2pInterface*>(table);
  EXPECT_EQ(t->ClassOpen, t->ClassClose);
  EXPECT_EQ(t->ClassOpen(), 0u);
  for (LmSlot s : {t->slot6_8[0], t->slot6_8[1], t->slot6_8[2], t->slot10_11[0], t->slot10_11[1]})
    EXPECT_EQ(s, nullptr);
  // The casts bring functions of different signatures into one list, which is only used to compare
  // them with null.
  for (const void* s : {(const void*)t->ObjOpen, (const void*)t->ObjClose, (const void*)t->SetParam,
                        (const void*)t->StopExec, (const void*)t->TranscribeTTS,
                        (const void*)t->ConvertNotation, (const void*)t->TranscribeText})
    EXPECT_NE(s, nullptr);
  // Closed last, because the table lies inside the library and its pointers end with it.
  dlclose(so);
}

TEST(G2pModule, ErrorTexts) {
  // A code without the top bit reads as success, whatever its other digits are. The next code is
  // compared with the shared error texts instead of a fixed string.
  EXPECT_STREQ(g2p_ErrorGetString(0x00E02005), "Success");
  EXPECT_STREQ(g2p_ErrorGetString(0x80E02007), xq_ErrorGetString(0x80E02007));
  EXPECT_STREQ(g2p_ErrorGetString(0x80E00002), "No text input");
  EXPECT_STREQ(g2p_ErrorGetString(0x80E00001), "Internal link error");
  EXPECT_STREQ(g2p_ErrorGetString(0x80E00003), "Internal Error");
  EXPECT_STREQ(g2p_ErrorGetString(0x80E00009), "Unknown Error");
  EXPECT_STREQ(g2p_ErrorGetSubmodule(0x80E02000), "unknown submodule");
  EXPECT_STREQ(g2p_ErrorGetSubmodule(0x81002000), "Wrong module");
}

TEST_F(G2pTest, NullArgumentsAndTraces) {
  LmParam p{};
  EXPECT_EQ(g2p_ObjClose(nullptr), 0x80E02007u);
  EXPECT_EQ(g2p_StopExec(nullptr), 0x80E02007u);
  EXPECT_EQ(g2p_SetParam(nullptr, &p), 0x80E02007u);
  EXPECT_EQ(g2p_TranscribeTTS(object_, nullptr), 0x80E02007u);
  EXPECT_EQ(g2p_ConvertNotation(nullptr, record()), 0x80E02007u);
  EXPECT_EQ(g2p_TranscribeText(object_, nullptr), 0x80E02007u);
  // None of the six calls is traced, not even the two that have an object but no record.
  EXPECT_EQ(lines.size(), 0u);

  EXPECT_EQ(g2p_SetParam(object_, nullptr), 0x80E02006u);
  p.id = 0;
  p.text = nullptr;
  EXPECT_EQ(g2p_SetParam(object_, &p), 0x80E02006u);
  // The text is still null, yet the status differs from the call before: an unknown kind is
  // reported as such, and kind 2 succeeds without a text.
  p.id = 7;
  EXPECT_EQ(g2p_SetParam(object_, &p), 0x80E02007u);
  p.id = 2;
  EXPECT_EQ(g2p_SetParam(object_, &p), 0u);
  EXPECT_EQ(g2p_StopExec(object_), 0u);
  EXPECT_EQ(obj->stopRequest, 1u);
  // The stop request was set before this call and does not keep it from finishing.
  EXPECT_EQ(transcribe("\x10" "ma1\x11"), "\\TS\\#mA1#");
  // Blank text gives a status that is not zero but has no top bit, so it is no failure, though the
  // helper prints it as a number and "Leaving" is traced.
  EXPECT_EQ(transcribe("   "), "<" + std::to_string(0x00E02005) + ">");

  std::vector<std::string> want;
  for (int i = 0; i < 3; ++i) {  // the three failures trace both lines
    want.push_back("Entering g2p_SetParam");
    want.push_back("Leaving g2p_SetParam");
  }
  want.push_back("Entering g2p_SetParam");  // kind 2: no "Leaving"
  want.insert(want.end(), {"Entering g2p_StopExec", "Leaving g2p_StopExec",
                           "Entering g2p_TranscribeTTS",  // success: no "Leaving"
                           "Entering g2p_TranscribeTTS", "Leaving g2p_TranscribeTTS"});
  // Sizes must agree before the loop reads both lists by index. The loop looks for the text
  // anywhere in the line, so a prefix from the logger does no harm.
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NE(lines[i].find(want[i]), std::string::npos) << lines[i];
}

TEST_F(G2pTest, ObjOpenReportsItsFailuresWithoutAnObject) {
  // Points at itself only to be non-null, so that a failed open which does not clear its output is
  // noticed.
  void* other = &other;
  // Each allocation of the open (the object, the plans of its rule bases) refused in turn.
  for (size_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    other = &other;
    // The fixture's object lives on the same heap, so blocks are compared with this starting value
    // and not with zero.
    const size_t blocks = coresvc_HeapLiveBlocks(heap()), attempts = coresvc_HeapAttempts(heap());
    coresvc_HeapFailAt(heap(), n);
    LmStatus s = g2p_ObjOpen(nullptr, nullptr, rsrc1(), rsrc2(), &other);
    coresvc_HeapFailAt(heap(), 0);
    // Fewer than n attempts means that the refusal was never reached: the open went through, and
    // each of its allocations has been refused once.
    if (coresvc_HeapAttempts(heap()) - attempts < n) {
      EXPECT_EQ(s, 0u);
      EXPECT_EQ(g2p_ObjClose(other), 0u);
      break;
    }
    EXPECT_EQ(s, 0x80E0200Au);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(coresvc_HeapLiveBlocks(heap()), blocks);
  }

  other = &other;
  LmStatus s = g2p_ObjOpen(nullptr, nullptr, &other, nullptr, &other);
  EXPECT_GE(s, 0x80000000u);
  LmResource* unused = nullptr;
  EXPECT_EQ(s, InitRsrcFunction(&other, nullptr, &unused));  // the resource failure, unchanged
  EXPECT_EQ(other, nullptr);
}

// A repeated load takes no second interface, and an unknown name unloads nothing but still
// succeeds. One unload is therefore enough after two loads.
TEST_F(PluginTest, LoadsOnceUnloadsByNameAndReleasesAtClose) {
  registerPlugin("a", 0);
  EXPECT_EQ(load("a"), 0u);
  EXPECT_EQ(load("a"), 0u);
  EXPECT_EQ(obj->loaded, 1u);
  EXPECT_EQ(ifbroker_LiveInterfaces(broker()), 1u);
  EXPECT_EQ(unload("zzz"), 0u);
  EXPECT_EQ(obj->loaded, 1u);
  EXPECT_EQ(unload("a"), 0u);
  EXPECT_EQ(obj->loaded, 0u);
  EXPECT_EQ(ifbroker_LiveInterfaces(broker()), 0u);

  // Only the first `length` characters name the plug-in.
  EXPECT_EQ(param(0, "abc", 1), 0u);
  EXPECT_EQ(obj->loaded, 1u);
  EXPECT_STREQ(obj->names[0], "a");
  // Closing releases what is still loaded (the fixture checks the broker's count).
}

TEST_F(PluginTest, FailedQueryLeavesNoHandle) {
  EXPECT_GE(load("missing"), 0x80000000u);
  EXPECT_EQ(obj->loaded, 0u);
  // All slots are checked, since a handle left behind without being counted would be missed by the
  // line above.
  for (auto* h : obj->plugins) EXPECT_EQ(h, nullptr);
}

TEST_F(PluginTest, ThirtyThirdLoadDoesNothing) {
  // All 33 are registered, so the last load cannot stop at a missing entry; it returns success
  // because the table of 32 is full.
  for (int i = 0; i < 33; ++i) registerPlugin("p" + std::to_string(i), i);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(load("p" + std::to_string(i)), 0u);
  EXPECT_EQ(load("p32"), 0u);
  EXPECT_EQ(obj->loaded, 32u);
  EXPECT_EQ(ifbroker_LiveInterfaces(broker()), 32u);
}

TEST_F(PluginTest, LongNamesAreCutToTheKeyField) {
  std::string longName(70, 'n');
  registerPlugin(longName.substr(0, 63), 0);
  EXPECT_EQ(load(longName), 0u);
  EXPECT_EQ(obj->loaded, 1u);
  EXPECT_EQ(std::string(obj->names[0]), longName.substr(0, 63));
  // The full 70 characters find the entry because unloading cuts the name to 63 as loading did.
  EXPECT_EQ(unload(longName), 0u);
  EXPECT_EQ(obj->loaded, 0u);
}

TEST_F(PluginTest, DomainMarkersStackPluginsThatEachWorkCallSees) {
  registerPlugin("a", 0);
  registerPlugin("b", 1);
  ASSERT_EQ(load("b"), 0u);
  ASSERT_EQ(domains({{0x8003, "a"}, {0x8003, "b"}}), 0u);
  ASSERT_EQ(obj->depth, 2u);
  // "a" is registered but not loaded, so its domain pushes a null entry. Depth still grows, which
  // keeps each later pop matched to its push.
  EXPECT_EQ(obj->stack[0], nullptr);
  EXPECT_EQ(obj->stack[1], &gPlugins[1].table);
  EXPECT_EQ(gPlugins[1].calls, 1);
  EXPECT_NE(gPlugins[1].lastWork, nullptr);
  EXPECT_EQ(obj->work, nullptr);  // cleared when the call returned

  ASSERT_EQ(domains({{0x8004, ""}}), 0u);
  EXPECT_EQ(obj->depth, 1u);
  // The stack lasts from one call to the next: the pop removes "b", and only the null entry is
  // left to be called for.
  EXPECT_EQ(gPlugins[1].calls, 1);  // popped before the work context was made
}

TEST_F(PluginTest, UnloadClearsStackEntriesAndKindTwoEmptiesTheStack) {
  registerPlugin("a", 0);
  ASSERT_EQ(load("a"), 0u);
  ASSERT_EQ(domains({{0x8003, "a"}, {0x8003, "a"}}), 0u);
  // The plug-in is called once for each stack entry, so two pushes of the same name give two
  // calls.
  EXPECT_EQ(gPlugins[0].calls, 2);
  ASSERT_EQ(unload("a"), 0u);
  // Unloading blanks the entries but keeps the depth, so the closing markers still to come find
  // what they have to pop.
  EXPECT_EQ(obj->depth, 2u);
  EXPECT_EQ(obj->stack[0], nullptr);
  EXPECT_EQ(obj->stack[1], nullptr);
  ASSERT_EQ(domains({}), 0u);
  EXPECT_EQ(gPlugins[0].calls, 2);
  EXPECT_EQ(param(2, nullptr, 0), 0u);
  EXPECT_EQ(obj->depth, 0u);
}

TEST_F(PluginTest, DomainStringOutsideTheChannelPushesAnEmptyEntry) {
  registerPlugin("a", 0);
  ASSERT_EQ(load("a"), 0u);
  LdrRecord* r = chunk("\x10" "ma1\x11");
  // Offset 900 lies outside the two-byte string channel. "a" is loaded, so the null entry comes
  // from the bad offset and not from an unloaded name.
  LdrMarker mk[2] = {{LDR_MK_ANCHOR, 0, 5, 0, 5, 0}, {0x8003, 0, 0, 0, 0, 900}};
  host::putChannel(r, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(mk), sizeof mk));
  host::putChannel(r, LDR_CH_MARKER_STRING, std::string("a\0", 2));
  ASSERT_EQ(g2p_TranscribeTTS(object_, r), 0u);
  ASSERT_EQ(obj->depth, 1u);
  EXPECT_EQ(obj->stack[0], nullptr);
}

}  // namespace
