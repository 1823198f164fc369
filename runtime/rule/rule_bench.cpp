// Rewrite passes per second over a full 1500-byte span with a realistic base.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "rule_harness.h"

namespace {

// Times the main rule pass over a span filled to the tier limit. Rules are read and compiled once,
// before the timed loop. Each iteration reloads the tiers, selects the base and runs the pass, so
// reloading counts towards the time.
std::string readRules() {
  std::ifstream in(RULE_BENCH_RULES);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_RewritePass(benchmark::State& state) {
  rule_test::Harness h(readRules());
  const std::string words = "zhong1 guo2 ren2 min2 ^bei3 jing1 xue2 sheng1 ni3 hao3 wo3 men5 lai2 er2 ya4 wu3 ";
  std::string text;
  while (text.size() < kRuleTierLimit) text += words;
  text.resize(kRuleTierLimit);
  std::vector<int> marks(text.size(), 0);
  // Indices 0, 37, ... 1480 give 41 markers over 1500 places.
  for (size_t i = 0; i < marks.size(); i += 37) marks[i] = 1;
  for (auto _ : state) {
    // The pass rewrites the tiers in place; without this, later iterations would start from
    // rewritten text.
    h.load(text, marks);
    rule_UseMainBase(h.wc());
    int16_t start = 1, end = static_cast<int16_t>(text.size());
    if (!rule_RunMain(h.wc(), &start, &end)) {
      state.SkipWithError("the pass halted");
      break;
    }
    benchmark::DoNotOptimize(end);
    state.counters["span_end"] = end;
  }
  state.SetItemsProcessed(state.iterations());
  // Throughput counts input bytes, whatever length the span ends with.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RewritePass)->Unit(benchmark::kMicrosecond);

}  // namespace
