// Speed of the unit selector on a voice of about 115,000 units: preselection against PRUNING
// for realistic and fully mismatched targets, the search per column, us_ToSeg against message
// length, with heap calls per message and the real-time factor of the selection.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "hostlib/records.h"
#include "test_voice.h"
#include "us/preselect.h"
#include "us/selector.h"
#include "voiceview.h"

namespace {

constexpr double kRate = 16000;   // samples per second of the recording

TestVoice& bigVoice() {
  static TestVoice* v = [] {
    auto* t = new TestVoice;
    std::mt19937 rng(115000);
    std::vector<std::string> u;
    size_t units = 0;
    while (units < 115000) {
      u.push_back(randomUtterance(rng, 4 + rng() % 10));
      units += u.back().size() / 2;   // about one diphone per two bytes
    }
    std::string error;
    if (!t->build(u, &error)) std::abort();
    return t;
  }();
  return *v;
}

std::string message(unsigned words, uint32_t seed) {
  std::mt19937 rng(seed);
  return randomUtterance(rng, words);
}

struct Targets {
  std::vector<UsTarget> t;
};

Targets targets(bool mismatched) {
  Targets out;
  TestVoice& v = bigVoice();
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::string msg = message(10, seed);
    std::vector<uint8_t> bytes(msg.begin(), msg.end()), counts(msg.size(), 0);
    std::vector<VfEntry> e(msg.size() + 1);
    uint16_t len = uint16_t(msg.size()), count = 0;
    if (!vf_ParsePhones(bytes.data(), counts.data(), &len, &v.db.p, e.data(), &count)) std::abort();
    for (uint16_t b = 0; b + 1 < count; ++b) {
      UsTarget t{};
      vf_TargetVector(e.data(), count, b, t.feature);
      std::copy(std::begin(e[b].weights), std::end(e[b].weights), t.weight);
      std::copy(std::begin(e[b].selectors), std::end(e[b].selectors), t.selector);
      // No unit of the voice matches any tested feature.
      if (mismatched)
        for (unsigned lv = 0; lv < US_LEVELS; ++lv) t.feature[US_LEVEL_FEATURE[lv]] = 0xEE;
      out.t.push_back(t);
    }
  }
  return out;
}

void BM_Preselect(benchmark::State& state) {
  TestVoice& v = bigVoice();
  const uint32_t pruning = uint32_t(state.range(0));
  Targets t = targets(state.range(1) != 0);
  UsVoiceTree tree(&v.db);
  auto walk = std::make_unique<UsWalk>();
  walk->nodes = 0;
  std::vector<UsCandidate> entry(pruning + 1);
  UsCandidateList list{entry.data(), pruning, 0, 0};
  size_t i = 0, done = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(us_Preselect(tree, t.t[i], *walk, list));
    i = (i + 1) % t.t.size();
    ++done;
  }
  state.SetItemsProcessed(int64_t(done));
  state.counters["nodes/diphone"] = double(walk->nodes) / double(done);
}
BENCHMARK(BM_Preselect)->ArgNames({"pruning", "mismatched"})
    ->ArgsProduct({{1, 10, 30, 100}, {0, 1}});

class Host {
 public:
  explicit Host(uint16_t pruning) : engine_(nullptr) {
    if (us_ObjOpen(engine_.rsrc1(), engine_.rsrc2(), pruning, US_LATTICE_COLUMNS, &bigVoice().db, &us_) != 0)
      std::abort();
  }
  ~Host() { us_ObjClose(us_); }
  LdrRecord* record(const std::string& phones) { return testRecord(engine_.heap(), phones); }
  void* heap() { return engine_.heap(); }
  UsSelector* us() { return us_; }

 private:
  host::Engine engine_;
  UsSelector* us_ = nullptr;
};

// One message through us_ToSeg; the record is refilled outside the timing.
void runMessages(benchmark::State& state, uint16_t pruning, unsigned words) {
  Host h(pruning);
  const std::string phones = message(words, 77);
  double audio = 0, diphones = 0, heapCalls = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LdrRecord* r = h.record(phones);
    size_t before = coresvc_HeapAttempts(h.heap());
    state.ResumeTiming();
    if (us_ToSeg(h.us(), r) != 0) state.SkipWithError("us_ToSeg failed");
    state.PauseTiming();
    heapCalls += double(coresvc_HeapAttempts(h.heap()) - before);
    LdrChannel* ch = nullptr;
    uint16_t cap = 0;
    ldr_GetChannel(r, LDR_CH_UNIT, &ch, &cap);
    const auto* u = static_cast<const uint32_t*>(ch->data);
    for (uint16_t k = 0; k < ch->used; ++k) audio += bigVoice().gen.units[u[k]].length / kRate;
    diphones += ch->used;
    runs += 1;
    ldr_Free(r);
    state.ResumeTiming();
  }
  state.counters["diphones"] = diphones / runs;
  state.counters["heap calls/message"] = heapCalls / runs;
  state.counters["audio s"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
  state.counters["per column"] = benchmark::Counter(diphones, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Time per column against PRUNING (joins grow with its square).
void BM_SearchPerColumn(benchmark::State& state) { runMessages(state, uint16_t(state.range(0)), 12); }
BENCHMARK(BM_SearchPerColumn)->ArgName("pruning")->Arg(1)->Arg(10)->Arg(30)->Arg(100);

// Whole messages against length at PRUNING 30; "audio s" per second is the real-time factor.
void BM_ToSeg(benchmark::State& state) { runMessages(state, 30, unsigned(state.range(0))); }
BENCHMARK(BM_ToSeg)->ArgName("words")->Arg(4)->Arg(16)->Arg(64);

}  // namespace
