// The unit selector object and us_ToSeg over a voice database: statuses, the recorded sentence
// chosen back, lattice growth, allocation failures, and preselection on the real reader
// against every unit of the diphone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "hostlib/records.h"
#include "test_voice.h"
#include "us/preselect.h"
#include "us/segment.h"
#include "us/selector.h"
#include "voiceview.h"

namespace {

// Two short messages that SetUpTestSuite records first and in this order, so index s here is also
// the index into voice_->firstUnit.
const std::vector<std::string> kSentences = {
    "#ji1n1-tI1E1n1#tI1E1n1-qi4#he3n3#hA3O3#",
    "#%w3o3-me5n5#qv4#i1-bA3#hA4O4#ZA2n2-lA2n2-gw3A3n3#",
};

// Builds 100 syllables in groups of four joined by "-", with "#" after each fourth, as in
// "#mA1-ti2-kA4n4-SO3u3#". The 100th syllable also gets a "#", so the closing word starts after a
// pause.
std::string longSentence() {
  std::string s = "#";
  const char* syl[] = {"mA1", "ti2", "kA4n4", "SO3u3", "lvE4", "pi2N2", "hO2N2", "zi5"};
  for (int k = 0; k < 100; ++k) s += std::string(syl[k % 8]) + (k % 4 == 3 ? "#" : "-");
  return s + "hA3O3#";
}

// All tests share one voice, built once and deleted after the last of them, so its db outlives
// each selector opened on it. The engine and the selector are new for each test.
class Selector : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    voice_ = new TestVoice;
    std::vector<std::string> u = kSentences;
    u.push_back(longSentence());
    std::string error;
    ASSERT_TRUE(voice_->build(u, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete voice_;
    voice_ = nullptr;
  }
  Selector() : engine_(nullptr) {}
  void SetUp() override {
    ASSERT_EQ(us_ObjOpen(engine_.rsrc1(), engine_.rsrc2(), 30, US_LATTICE_COLUMNS, &voice_->db, &us_), 0u);
  }
  void TearDown() override {
    // The selector has to be closed before the report is read, since its blocks on the engine's
    // heap would count as leaks.
    us_ObjClose(us_);
    EXPECT_EQ(engine_.leakReport(), "");
  }
  LdrRecord* message(const std::string& phones) { return testRecord(engine_.heap(), phones); }
  // Returns a copy, so it stays usable after ldr_Free. T must be the element type of the channel,
  // as used counts elements. An absent channel and an empty one both give an empty vector.
  template <class T>
  static std::vector<T> channel(LdrRecord* rec, int32_t id) {
    LdrChannel* ch = nullptr;
    uint16_t cap = 0;
    if (ldr_GetChannel(rec, id, &ch, &cap) != 0) return {};
    const T* d = static_cast<const T*>(ch->data);
    return std::vector<T>(d, d + ch->used);
  }

  static TestVoice* voice_;
  host::Engine engine_;
  UsSelector* us_ = nullptr;
};
TestVoice* Selector::voice_ = nullptr;

TEST_F(Selector, Statuses) {
  struct Case {
    const char* what;
    std::string phones;
    LmStatus status;
  };
  // An empty string makes testRecord return before it adds a channel, which gives the absent case.
  // One selector takes all cases in turn, and the good sentence comes last to show that the
  // refusals before it leave the selector usable.
  const Case cases[] = {
      {"no phone channel", "", LM_LDR_E_ABSENT},
      {"no boundary", "ji1n1", LM_US_E_PHONES_REJECTED},
      {"bad sentence tag", "\\TX\\#ji1n1#", LM_US_E_PHONES_REJECTED},
      {"boundaries only", "##", LM_US_E_EMPTY_MSG},
      {"a single boundary", "\\TQ\\#", LM_US_E_EMPTY_MSG},
      {"a diphone the voice lacks", "#?#", LM_US_E_FAILED},
      {"a recorded sentence", kSentences[0], 0},
  };
  // This count already includes the fixture's selector. Each message, refused or accepted, has to
  // bring the heap back to it once its record is freed.
  const size_t idle = coresvc_HeapLiveBlocks(engine_.heap());
  for (const Case& c : cases) {
    LdrRecord* r = message(c.phones);
    EXPECT_EQ(us_ToSeg(us_, r), c.status) << c.what;
    ldr_Free(r);
    EXPECT_EQ(coresvc_HeapLiveBlocks(engine_.heap()), idle) << c.what;
  }
  EXPECT_EQ(us_ToSeg(nullptr, nullptr), LM_US_E_INVALID_ARG);
}

TEST_F(Selector, ARecordedSentenceIsChosenBackWhole) {
  for (size_t s = 0; s < kSentences.size(); ++s) {
    SCOPED_TRACE(kSentences[s]);
    LdrRecord* r = message(kSentences[s]);
    ASSERT_EQ(us_ToSeg(us_, r), 0u);
    auto units = channel<uint32_t>(r, LDR_CH_UNIT);
    auto symbols = channel<uint8_t>(r, US_CH_SYMBOL);
    ASSERT_EQ(units.size() + 1, symbols.size());
    // build numbers the units in recording order, one per diphone, so a sentence chosen back whole
    // is a run of consecutive numbers from its first unit.
    for (size_t k = 0; k < units.size(); ++k) EXPECT_EQ(units[k], voice_->firstUnit[s] + k) << k;
    // One segment per stretch between pauses; the continuity breaks only there.
    auto cont = channel<uint8_t>(r, LDR_CH_CONTINUITY);
    ASSERT_EQ(cont.size(), units.size());
    size_t pauses = 0;
    for (size_t k = 0; k < units.size(); ++k) {
      // Unit k lies between symbols k and k + 1, so it ends in a pause when the second is "#". The
      // opening "#" ends no unit and is not counted: the first sentence has five "#" but four
      // segments.
      bool pause = symbols[k + 1] == '#';
      pauses += pause;
      EXPECT_EQ(cont[k], pause || k + 1 == units.size() ? 0 : 1) << k;
    }
    auto segs = channel<UsSegment>(r, LDR_CH_SEGMENT);
    EXPECT_EQ(segs.size(), pauses);
    uint32_t length = 0;
    for (const auto& g : segs) length += g.length;
    uint32_t recorded = 0;
    for (size_t k = 0; k < units.size(); ++k) recorded += voice_->gen.units[units[k]].length;
    EXPECT_EQ(length, recorded);
    // Every entry carries its phone marker; the counts add up to the marker channel.
    auto markers = channel<LdrMarker>(r, LDR_CH_MARKER);
    auto counts = channel<uint8_t>(r, US_CH_ENTRY_MARKERS);
    unsigned total = 0;
    for (uint8_t c : counts) total += c;
    EXPECT_EQ(total, markers.size());
    // One marker for each symbol, plus the anchor that testRecord put in the record.
    EXPECT_EQ(markers.size(), symbols.size() + 1);
    ldr_Free(r);
  }
}

TEST_F(Selector, LatticeGrowsForALongMessageAndKeepsItsSize) {
  LdrRecord* r = message(longSentence());
  ASSERT_EQ(us_ToSeg(us_, r), 0u);
  size_t diphones = channel<uint32_t>(r, LDR_CH_UNIT).size();
  // The message must need more than 256 columns and fewer than 320, or the capacity expected below
  // would not follow from its length.
  ASSERT_GT(diphones, 256u);
  ASSERT_LT(diphones, 320u);
  EXPECT_EQ(us_LatticeCapacity(us_), 320u);
  ldr_Free(r);
  // A shorter message on the same selector must not shrink the lattice.
  r = message(kSentences[1]);
  ASSERT_EQ(us_ToSeg(us_, r), 0u);
  EXPECT_EQ(us_LatticeCapacity(us_), 320u);
  ldr_Free(r);
  EXPECT_EQ(us_GrownCapacity(300), 320u);
  // A full lattice still gains a step: 300 goes up to 320, but 320 goes on to 384.
  EXPECT_EQ(us_GrownCapacity(320), 384u);
}

TEST_F(Selector, MissingChannelsAreMadeForThePhoneString) {
  LdrRecord* r = message(kSentences[0]);
  ASSERT_EQ(us_ToSeg(us_, r), 0u);
  uint16_t cap = 0;
  ASSERT_EQ(ldr_GetChannelCapacity(r, US_CH_SYMBOL, &cap), 0u);
  // The capacity comes from the bytes of the phone string, not from the symbols found in it: 39
  // bytes give room for 39 symbols and 38 units.
  EXPECT_EQ(cap, kSentences[0].size());
  ASSERT_EQ(ldr_GetChannelCapacity(r, LDR_CH_UNIT, &cap), 0u);
  EXPECT_EQ(cap, kSentences[0].size() - 1);
  ldr_Free(r);
}

TEST_F(Selector, PruningIsKeptInItsRange) {
  // Zero selects the default of 30, and values above 500 are cut to 500.
  const std::pair<uint16_t, uint16_t> cases[] = {{0, 30}, {1, 1}, {12, 12}, {500, 500}, {501, 500}, {65535, 500}};
  for (auto [given, kept] : cases) {
    UsSelector* us = nullptr;
    ASSERT_EQ(us_ObjOpen(engine_.rsrc1(), engine_.rsrc2(), given, 250, &voice_->db, &us), 0u);
    EXPECT_EQ(us_Pruning(us), kept) << given;
    LdrRecord* r = message(kSentences[1]);
    EXPECT_EQ(us_ToSeg(us, r), 0u) << given;
    ldr_Free(r);
    us_ObjClose(us);
  }
}

TEST_F(Selector, EveryAllocationFailsInTurn) {
  void* heap = engine_.heap();
  const size_t idle = coresvc_HeapLiveBlocks(heap);
  // Fails the first allocation, then the second, and so on. The first open that succeeds made
  // fewer than n allocations, so each of them has had its turn.
  for (size_t n = 1;; ++n) {
    UsSelector* us = nullptr;
    coresvc_HeapFailAt(heap, n);
    LmStatus st = us_ObjOpen(engine_.rsrc1(), engine_.rsrc2(), 30, 250, &voice_->db, &us);
    coresvc_HeapFailAt(heap, 0);
    if (st == 0) {
      us_ObjClose(us);
      break;
    }
    EXPECT_EQ(st, LM_US_E_NO_MEMORY) << n;
    EXPECT_EQ(us, nullptr);
    EXPECT_EQ(coresvc_HeapLiveBlocks(heap), idle) << n;
  }
  const LmStatus allowed[] = {LM_US_E_NO_MEMORY, LM_LDR_E_NO_MEMORY, LM_VF_E_FAILED};
  for (size_t n = 1;; ++n) {
    // The record is made before the failure is armed, so that its own allocations do not use up
    // the count.
    LdrRecord* r = message(longSentence());
    const size_t before = coresvc_HeapLiveBlocks(heap);
    coresvc_HeapFailAt(heap, n);
    LmStatus st = us_ToSeg(us_, r);
    coresvc_HeapFailAt(heap, 0);
    ldr_Free(r);
    if (st == 0) break;
    EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), st), std::end(allowed)) << n << " " << std::hex << st;
    EXPECT_EQ(coresvc_HeapLiveBlocks(heap), idle) << n;
    // Stops the loop if us_ToSeg keeps failing whatever n is.
    ASSERT_LT(n, 100u);
    (void)before;
  }
}

// Preselection on the reader against every unit of the diphone, scored from its features.
TEST(SelectorVoice, PreselectionOnTheReaderAgreesWithEveryUnitOfTheDiphone) {
  // Large enough for the level tables to be split into banks.
  std::mt19937 rng(5104);
  // The fixed seed makes runs repeatable. The same generator later draws the messages and the
  // pruning, so one more draw here changes all that follows.
  std::vector<std::string> utterances;
  for (size_t bytes = 0; bytes < 230000; bytes += utterances.back().size())
    utterances.push_back(randomUtterance(rng, 3 + rng() % 8));
  TestVoice v;
  std::string error;
  ASSERT_TRUE(v.build(utterances, &error)) << error;
  uint32_t banked = 0;
  for (unsigned lv = 0; lv < VDB_LEVELS; ++lv) banked += v.db.tables[lv].banks > 1;
  // Without a table of more than one bank, the reader's bank handling would go untested.
  ASSERT_GE(banked, 1u);
  std::map<std::pair<uint8_t, uint8_t>, std::vector<uint32_t>> byPair;
  for (uint32_t u = 0; u < v.gen.units.size(); ++u)
    byPair[{v.gen.units[u].target[0], v.gen.units[u].target[1]}].push_back(u);
  UsVoiceTree tree(&v.db);
  // One walk serves all calls, so state left over from one target would show up in the next.
  auto walk = std::make_unique<UsWalk>();
  for (int trial = 0; trial < 40; ++trial) {
    std::string msg = randomUtterance(rng, 4);
    std::vector<uint8_t> bytes(msg.begin(), msg.end()), counts(msg.size(), 0);
    std::vector<VfEntry> e(msg.size() + 1);
    uint16_t len = uint16_t(msg.size()), count = 0;
    ASSERT_TRUE(vf_ParsePhones(bytes.data(), counts.data(), &len, &v.db.p, e.data(), &count));
    for (uint16_t b = 0; b + 1 < count; ++b) {
      UsTarget t{};
      vf_TargetVector(e.data(), count, b, t.feature);
      std::copy(std::begin(e[b].weights), std::end(e[b].weights), t.weight);
      std::copy(std::begin(e[b].selectors), std::end(e[b].selectors), t.selector);
      std::vector<UsCandidate> all;
      // A pair the voice lacks gives an empty list here, and us_Preselect must then return 0.
      for (uint32_t u : byPair[{t.feature[0], t.feature[1]}]) {
        const uint8_t* f = v.gen.units[u].target;
        uint64_t cost = 0;
        // The pair itself already matches through byPair, so the cost sums only levels 1 to
        // US_LEVELS; the feature table counts from 0, hence lv - 1.
        for (unsigned lv = 1; lv <= US_LEVELS; ++lv)
          cost += us_detail::levelCost(tree, t, lv, f[US_LEVEL_FEATURE[lv - 1]]);
        all.push_back({u, cost});
      }
      std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.cost < b.cost; });
      const uint32_t pruning = 1 + rng() % 40;
      std::vector<UsCandidate> entry(pruning + 1);
      UsCandidateList list{entry.data(), pruning, 0, 0};
      uint32_t n = us_Preselect(tree, t, *walk, list);
      ASSERT_EQ(n, std::min<size_t>(pruning, all.size())) << msg << " " << b;
      // Costs are compared rather than unit numbers, because units of equal cost may come in
      // either order.
      for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(entry[i].cost, all[i].cost) << msg << " " << b << " " << i;
      // Units cheaper than the last one kept must all be in the list, while ties at that cost may
      // fall either way. With costs 0, 3, 5, 5 and pruning 3, the units at 0 and 3 are required
      // and either 5 may fill the last place.
      for (const auto& u : all) {
        if (n == 0 || u.cost >= entry[n - 1].cost) break;
        ASSERT_TRUE(std::any_of(entry.begin(), entry.begin() + n, [&](auto& c) { return c.unit == u.unit; }));
      }
    }
  }
}

}  // namespace
