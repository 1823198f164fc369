// The voice font module's interface over a fake synthesizer registered in the broker: the
// export, the frequency check, ObjOpen and its failures, the id maps, Stop, the empty-message
// paths, GenPcm on the built-in voice, and switching parameter stores.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "hostlib/logger.h"
#include "hostlib/records.h"
#include "ifbroker/host.h"
#include "vf.h"

namespace {

// Checks the voice font's functions against two fake synthesizers whose tables count calls and
// remember the last parameter id. The fixture registers them in the broker as synth/fake and
// synth/other, and the coder parameter picks the one that vf_ObjOpen binds. Tests on the fixture
// open the object, drive it through the vf_ functions and read the effect from gSynth, the
// object's fields or the captured log lines. TearDown then frees the records, closes the object
// and expects nothing left allocated.
struct FakeSynth {
  LmSynthInterface table{};
  int opens = 0, closes = 0, resets = 0, toPcm = 0, flushes = 0, reopens = 0, stores = 0;
  uint32_t lastId = 0;
  LmStatus openResult = 0;
  LmOutputFn output = nullptr;
  void* user = nullptr;
};
FakeSynth gSynth[2];

// The table holds plain function pointers, so the lambdas cannot capture anything. The template
// argument gives each fake its own set of functions, which reach gSynth[N] as a global.
template <int N>
void wire() {
  FakeSynth& f = gSynth[N];
  f.table.Open = [](void*, void*, LmOutputFn out, uintptr_t, void* user, void** inst) -> LmStatus {
    // Counted before the forced failure below, so a refused open also raises opens, though no
    // close will follow it.
    ++gSynth[N].opens;
    gSynth[N].output = out;
    gSynth[N].user = user;
    if (gSynth[N].openResult) return gSynth[N].openResult;
    *inst = &gSynth[N];
    return 0;
  };
  f.table.Close = [](void*) -> LmStatus { ++gSynth[N].closes; return 0; };
  // Records the id as the synthesizer receives it, after the voice font has mapped it.
  f.table.GetParam = [](void*, LmParam* p) -> LmStatus { gSynth[N].lastId = p->id; p->value = 77; return 0; };
  f.table.SetParam = [](void*, LmParam* p) -> LmStatus { gSynth[N].lastId = p->id; return 0; };
  f.table.ResetParam = [](void*, uint32_t id) -> LmStatus { gSynth[N].lastId = id; return 0; };
  f.table.ResetParams = [](void*) -> LmStatus { ++gSynth[N].resets; return 0; };
  f.table.ToPcm = [](void*, LdrRecord*) -> LmStatus { ++gSynth[N].toPcm; return 0; };
  f.table.FlushMarkers = [](void*, LdrRecord*) -> LmStatus { ++gSynth[N].flushes; return 0; };
  f.table.Reopen = [](void*) -> LmStatus { ++gSynth[N].reopens; return 0; };
  f.table.TakeParamStore = [](void*, void*) -> LmStatus { ++gSynth[N].stores; return 0; };
}

LmStatus hostOutput(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }

class VfModule : public ::testing::Test {
 public:
  VfModule() : logger_(3, [this](const std::string& l) { lines.push_back(l); }), engine_(&logger_) {}
  // Some tests call this again in a loop, so it has to bring parameters, callback and counters
  // back to the same start each time.
  void SetUp() override {
    wire<0>();
    wire<1>();
    for (auto& s : gSynth) {
      // Assigning a fresh FakeSynth would also wipe the function pointers just wired, so the table
      // is saved around it.
      LmSynthInterface t = s.table;
      s = FakeSynth{};
      s.table = t;
    }
    ifbroker_RegisterTable(engine_.broker(), "synth/fake", &gSynth[0].table);
    ifbroker_SetTag(engine_.broker(), "synth/fake", "VOICEFREQUENCY", "11025,16000");
    ifbroker_RegisterTable(engine_.broker(), "synth/other", &gSynth[1].table);
    ifbroker_SetTag(engine_.broker(), "synth/other", "VOICEFREQUENCY", "*");
    engine_.setParam("coder", "fake");
    engine_.setParam("frequency", "16000");
    cb_.output = &hostOutput;
  }
  void TearDown() override {
    // Records live on the engine's heap and the object may still be open after a failed assertion;
    // both must be gone before the leak report is taken.
    for (LdrRecord* r : records_) ldr_Free(r);
    if (object_) vf_ObjClose(object_);
    EXPECT_EQ(engine_.leakReport(), "");
  }
  LmStatus open() { return vf_ObjOpen(nullptr, nullptr, engine_.rsrc1(), engine_.rsrc2(), &cb_, this, &object_); }
  VfObject* o() { return static_cast<VfObject*>(object_); }
  // Builds a record the whole pipeline accepts: phones, parallel channels of equal length, marker
  // counts and one marker. The fixture keeps ownership and frees it in TearDown. With withPhones
  // false the record has no phone channel, which drives the failure paths.
  LdrRecord* record(const std::string& phones, bool withPhones = true) {
    LdrRecord* r = nullptr;
    ldr_Create(0, engine_.heap(), &r);
    records_.push_back(r);
    if (!withPhones) return r;
    host::putChannel(r, LDR_CH_PHONE, phones);
    for (int32_t id : {7, 9, 10, 16}) host::putChannel(r, id, std::string(phones.size(), ' '));
    // One count per phone position: position 0 owns the single anchor marker written below and the
    // rest own none. An empty phone string has no position to carry the count.
    std::string counts(phones.size(), '\0');
    if (!phones.empty()) counts[0] = 1;
    host::putChannel(r, LDR_CH_MARKER_COUNT, counts);
    LdrMarker anchor{LDR_MK_ANCHOR, 0, uint32_t(phones.size()), 0, uint32_t(phones.size()), 0};
    host::putChannel(r, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(&anchor), sizeof anchor));
    return r;
  }
  bool logged(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // The order of these members matters: the logger's callback appends to lines and the engine
  // holds the logger's address, so destruction must run from engine_ back to lines.
  std::vector<std::string> lines;
  host::Logger logger_;
  host::Engine engine_;
  LmVfCallback cb_{};
  void* object_ = nullptr;
  std::vector<LdrRecord*> records_;
};

TEST(VfExport, OnlyTheEntryFunctionAndTheVersionByte) {
  void* so = dlopen(VF_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(so, nullptr) << dlerror();
  auto entry = reinterpret_cast<LmGetInterfaceFn>(dlsym(so, "vf_GetInterface"));
  ASSERT_NE(entry, nullptr);
  // The lookup goes through the module's handle, so the copies of these functions linked into the
  // test program do not satisfy it.
  for (const char* hidden : {"vf_ObjOpen", "us_ToSeg", "pros_ToEpt", "vdb_Open", "rule_RunSet"})
    EXPECT_EQ(dlsym(so, hidden), nullptr) << hidden;
  const void* table = nullptr;
  EXPECT_EQ(entry(0x0102, &table), LM_VF_E_VERSION);
  // ASSERT rather than EXPECT, because the table is dereferenced right after.
  ASSERT_EQ(entry(0x0301, &table), 0u);
  auto* t = static_cast<const LmVfInterface*>(table);
  EXPECT_EQ(t->ClassOpen(), 0u);
  EXPECT_EQ(t->slot0_1[0], nullptr);
  EXPECT_EQ(t->slot6, nullptr);
  EXPECT_EQ(t->slot8, nullptr);
  dlclose(so);
}

TEST(VfFrequency, Check) {
  struct Case {
    const char* list;
    const char* frequency;
    LmStatus want;
  };
  // A frequency has to equal a whole comma-separated entry. A blank spoils the entire list, so
  // even the leading 11025 is refused there. An empty entry does not stop the search, yet an empty
  // frequency does not match one. A null frequency passes where a null list fails.
  const Case cases[] = {
      {"11025,16000", "16000", 0},       // second entry
      {"16000", "1600", LM_VF_E_FAILED},  // prefix of an entry
      {"16000", "160000", LM_VF_E_FAILED},  // entry and a further digit
      {"11025, 16000", "16000", LM_VF_E_FAILED},  // blank after the comma
      {"11025, 16000", "11025", LM_VF_E_FAILED},
      {"*", "8000", 0},
      {nullptr, "16000", LM_VF_E_FAILED},  // no tag
      {"16000", nullptr, 0},
      {"16000,,8000", "8000", 0},
      {",", "", LM_VF_E_FAILED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vf_CheckFrequency(c.list, c.frequency), c.want) << (c.list ? c.list : "(none)") << " " << (c.frequency ? c.frequency : "(none)");
}

TEST_F(VfModule, OpensWithPruningFromTheTag) {
  // Leading blanks and a plus sign are accepted and trailing text is ignored, so "  +7x" gives 7.
  // No tag, no number or zero falls back to 30. The case without a tag must come first, because a
  // tag set in one round stays in the broker for the next.
  const std::pair<const char*, uint16_t> cases[] = {{nullptr, 30}, {"12", 12}, {"  +7x", 7}, {"abc", 30}, {"0", 30}};
  for (auto [tag, want] : cases) {
    if (tag) ifbroker_SetTag(engine_.broker(), "vf_ext/configure", "PRUNING", tag);
    ASSERT_EQ(open(), 0u) << (tag ? tag : "none");
    EXPECT_EQ(us_Pruning(o()->selector), want) << (tag ? tag : "none");
    // The synthesizer is given the voice font object as its user pointer, not the host's own,
    // which open() passes as the fixture.
    EXPECT_EQ(gSynth[0].user, object_);
    vf_ObjClose(object_);
    object_ = nullptr;
  }
  EXPECT_TRUE(logged("Entering vf_ObjOpen"));
  EXPECT_TRUE(logged("returned as frequency 16000"));
  EXPECT_TRUE(logged("is not a number"));
  EXPECT_EQ(gSynth[0].opens, gSynth[0].closes);
}

TEST_F(VfModule, OpenFailuresLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(VfModule&)> arrange;
    LmStatus want;
  };
  // The 26-character coder needs 6 + 26 + 1 = 33 bytes and no longer fits the name buffer. The
  // synthesizer's own failure code must come back unchanged.
  const Case cases[] = {
      {"frequency not offered", [](VfModule& t) { t.engine_.setParam("frequency", "8000"); }, LM_VF_E_FAILED},
      {"synthesizer without the tag", [](VfModule& t) { t.engine_.setParam("coder", "none"); }, LM_VF_E_FAILED},
      {"coder too long", [](VfModule& t) { t.engine_.setParam("coder", std::string(26, 'c')); }, LM_VF_E_INVALID_ARG},
      {"synthesizer open fails", [](VfModule&) { gSynth[0].openResult = 0x81230000u; }, 0x81230000u},
      {"no output callback", [](VfModule& t) { t.cb_.output = nullptr; }, LM_VF_E_MISSING_ARG},
  };
  for (const Case& c : cases) {
    // Undoes the previous case's changes to parameters, callback and fake, so that each failure
    // has a single cause.
    SetUp();
    c.arrange(*this);
    EXPECT_EQ(open(), c.want) << c.what;
    EXPECT_EQ(object_, nullptr) << c.what;
    EXPECT_EQ(engine_.leakReport(), "") << c.what;
    gSynth[0].openResult = 0;
  }
  // A coder name of 25 characters still fits.
  SetUp();
  ifbroker_RegisterTable(engine_.broker(), "synth/" + std::string(25, 'c'), &gSynth[0].table);
  ifbroker_SetTag(engine_.broker(), "synth/" + std::string(25, 'c'), "VOICEFREQUENCY", "16000");
  engine_.setParam("coder", std::string(25, 'c'));
  EXPECT_EQ(open(), 0u);
}

TEST_F(VfModule, EveryAllocationOfOpenFailsInTurn) {
  void* heap = engine_.heap();
  // Round n makes the nth allocation fail. The loop ends at the first n beyond the number of
  // allocations an open needs, when the open succeeds; the limit of 50 stops it if that never
  // happens.
  for (size_t n = 1;; ++n) {
    coresvc_HeapFailAt(heap, n);
    LmStatus st = open();
    // Disarmed at once, so that a pending failure cannot hit later allocations.
    coresvc_HeapFailAt(heap, 0);
    if (st == 0) break;
    EXPECT_TRUE(lm_Failed(st)) << n;
    EXPECT_EQ(object_, nullptr);
    EXPECT_EQ(engine_.leakReport(), "") << n;
    ASSERT_LT(n, 50u);
  }
  // Only the last, successful open is still waiting for its close; failed rounds that had already
  // opened the synthesizer must have closed it again.
  EXPECT_EQ(gSynth[0].opens, gSynth[0].closes + 1);
}

TEST_F(VfModule, ParameterIdsMapOntoTheSynthesizers) {
  ASSERT_EQ(open(), 0u);
  struct Case {
    uint32_t id;
    int get, set, reset;   // synthesizer id, or -1 for not accepted
  };
  // Reset has its own mapping: id 8 is read and written as 7 but reset as 3, and ids 4 and 5 can
  // be read and written but not reset. Ids 12 and 13 can only be set, and id 0 can only be reset.
  const Case cases[] = {{0, -1, -1, 9}, {1, 6, 6, 6}, {2, -1, -1, -1}, {3, 3, 3, 3}, {4, 4, 4, -1},
                        {5, 5, 5, -1}, {6, 9, 9, 9}, {7, 8, 8, 6}, {8, 7, 7, 3}, {9, 11, 11, 6},
                        {10, -1, -1, -1}, {12, -1, 14, -1}, {13, -1, 13, -1}, {14, -1, -1, -1}};
  for (const Case& c : cases) {
    LmParam p{};
    p.id = c.id;
    // No id maps to 999, so finding it unchanged proves that the synthesizer was not called.
    gSynth[0].lastId = 999;
    LmStatus st = vf_GetParam(object_, &p);
    EXPECT_EQ(st, c.get < 0 ? LM_VF_E_INVALID_ARG : 0u) << c.id;
    EXPECT_EQ(gSynth[0].lastId, c.get < 0 ? 999u : uint32_t(c.get)) << c.id;
    // The caller's id must survive the mapping: for id 1 the fake sees 6, but the struct comes
    // back holding 1.
    EXPECT_EQ(p.id, c.id);
    gSynth[0].lastId = 999;
    st = vf_SetParam(object_, &p);
    EXPECT_EQ(st, c.set < 0 ? LM_VF_W_INVALID_ARG : 0u) << c.id;
    EXPECT_EQ(gSynth[0].lastId, c.set < 0 ? 999u : uint32_t(c.set)) << c.id;
    EXPECT_EQ(p.id, c.id);
    gSynth[0].lastId = 999;
    st = vf_ResetParam(object_, c.id);
    EXPECT_EQ(st, c.reset < 0 ? LM_VF_W_INVALID_ARG : 0u) << c.id;
    EXPECT_EQ(gSynth[0].lastId, c.reset < 0 ? 999u : uint32_t(c.reset)) << c.id;
  }
  EXPECT_EQ(vf_GetParam(object_, nullptr), LM_VF_E_MISSING_ARG);
  EXPECT_EQ(vf_SetParam(object_, nullptr), LM_VF_E_FAILED);
  // With both pointers null the missing object is reported, so it is checked before the parameter.
  EXPECT_EQ(vf_GetParam(nullptr, nullptr), LM_VF_E_MISSING_OBJECT);
}

TEST_F(VfModule, StopResetsTheSynthesizerOnTheNextCalls) {
  ASSERT_EQ(open(), 0u);
  EXPECT_EQ(vf_Stop(object_, 1), 0u);
  LmParam p{};
  p.id = 1;
  vf_GetParam(object_, &p);
  EXPECT_EQ(gSynth[0].resets, 1);
  EXPECT_EQ(o()->stop, 1u);   // GetParam leaves it set
  // The flag is still set after GetParam, so this call resets a second time and then clears it;
  // the next GenPcm leaves the count at 2. The reset happens even though "# #" is an empty
  // message.
  vf_GenPcm(object_, record("# #"));
  EXPECT_EQ(gSynth[0].resets, 2);
  EXPECT_EQ(o()->stop, 0u);
  vf_GenPcm(object_, record("# #"));
  EXPECT_EQ(gSynth[0].resets, 2);
  vf_Stop(object_, 1);
  vf_SetParam(object_, &p);
  EXPECT_EQ(gSynth[0].resets, 3);
  EXPECT_EQ(o()->stop, 0u);
}

TEST_F(VfModule, EmptyMessagesFlushTheirMarkers) {
  ASSERT_EQ(open(), 0u);
  const std::pair<std::string, bool> cases[] = {
      {"", true}, {"# #\t\n#", true}, {"#[12]# #[unclosed", true}, {"#[3]#\r", false}, {"#A#", false},
      {"\\TS\\##", true}, {"\\TQ\\#", true}, {"\\TS\\#A#", false}, {"\\TX\\#", false}};
  for (auto [phones, empty] : cases) {
    bool e = false;
    ASSERT_EQ(vf_CheckForEmptyMessage(record(phones), &e), 0u) << phones;
    EXPECT_EQ(e, empty) << phones;
  }
  int before = gSynth[0].flushes;
  // An empty message yields a warning and its markers are flushed once, without any call to ToPcm.
  EXPECT_EQ(vf_GenPcm(object_, record("#[12]# #")), LM_VF_W_EMPTY_MSG);
  EXPECT_EQ(gSynth[0].flushes, before + 1);
  EXPECT_EQ(gSynth[0].toPcm, 0);
  bool e = false;
  // A missing phone channel is a failure, unlike a phone channel of length zero, which is an empty
  // message.
  EXPECT_EQ(vf_CheckForEmptyMessage(record("", false), &e), LM_VF_E_FAILED);
  EXPECT_EQ(vf_GenPcm(object_, record("", false)), LM_VF_E_FAILED);
}

// The first utterance the built-in voice was recorded from.
std::string recordedUtterance() {
  // Takes the first line starting with "U " and drops those two characters. An unreadable file or
  // one without such a line gives an empty string, which the caller asserts against.
  std::ifstream in(VF_VOICE_LABELS);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("U ", 0) == 0) return line.substr(2);
  return "";
}

TEST_F(VfModule, GenPcmSelectsUnitsAndHandsThemToTheSynthesizer) {
  ASSERT_EQ(open(), 0u);
  std::string phones = recordedUtterance();
  ASSERT_FALSE(phones.empty());
  LdrRecord* r = record(phones);
  EXPECT_EQ(vf_GenPcm(object_, r), 0u);
  EXPECT_EQ(gSynth[0].toPcm, 1);
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  ASSERT_EQ(ldr_GetChannel(r, LDR_CH_UNIT, &ch, &cap), 0u);
  EXPECT_GT(ch->used, 0u);
  EXPECT_TRUE(logged("Leaving vf_GenPcm"));
  // A selection that fails still hands the message's markers over.
  int flushes = gSynth[0].flushes;
  // The selector's own status comes back to the caller, and ToPcm stays at the one call made
  // before.
  EXPECT_EQ(vf_GenPcm(object_, record("ji1n1")), LM_US_E_PHONES_REJECTED);
  EXPECT_EQ(gSynth[0].flushes, flushes + 1);
  EXPECT_EQ(gSynth[0].toPcm, 1);
}

TEST_F(VfModule, SwitchingStoresKeepsOrRebindsTheSynthesizer) {
  ASSERT_EQ(open(), 0u);
  void* same = coresvc_ParamStoreCreate();
  void* other = coresvc_ParamStoreCreate();
  // The lengths include the NUL. "FAKE" differs from the bound coder only in case, so the
  // synthesizer is kept and merely handed the new store.
  paramc_ParamSet(same, "coder", "FAKE", 5);
  paramc_ParamSet(other, "coder", "other", 6);
  EXPECT_EQ(vf_SwitchParams(object_, same), 0u);
  EXPECT_EQ(gSynth[0].stores, 1);
  EXPECT_EQ(gSynth[0].closes, 0);
  EXPECT_EQ(o()->paramStore, same);
  // Another coder name closes the first fake and opens the second, whose "*" tag accepts the
  // frequency.
  EXPECT_EQ(vf_SwitchParams(object_, other), 0u);
  EXPECT_EQ(gSynth[0].closes, 1);
  EXPECT_EQ(gSynth[1].opens, 1);
  EXPECT_EQ(o()->table, &gSynth[1].table);
  // With the coder unchanged, the open instance is reopened instead of being replaced.
  EXPECT_EQ(vf_OpenSynthesizer(object_), 0u);
  EXPECT_EQ(gSynth[1].reopens, 1);
  EXPECT_EQ(coresvc_ParamOutstanding(same), 0u);
  EXPECT_EQ(coresvc_ParamOutstanding(other), 0u);
  // Closed here because the object still points to a store destroyed below; clearing object_ keeps
  // TearDown from closing it twice.
  vf_ObjClose(object_);
  object_ = nullptr;
  EXPECT_EQ(gSynth[1].closes, 1);
  coresvc_ParamStoreDestroy(same);
  coresvc_ParamStoreDestroy(other);
}

}  // namespace
