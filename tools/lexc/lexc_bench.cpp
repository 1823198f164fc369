/*
 * Times lookups of a source file's keys in the compiled lex_synth100k tables. One benchmark passes
 * the key bytes directly, the other places them in the tiers first. Both load the scattered key
 * list before the timed loop and cycle through it, so loading stays out of the measured time.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lex_synth100k.h"

namespace {

std::vector<std::string> loadKeys() {
  std::vector<std::string> keys;
  std::ifstream in(LEXC_SYNTH_SOURCE);
  std::string line;
  while (std::getline(in, line)) keys.push_back(line.substr(0, line.find('\t')));
  // Visit keys in a scattered order so that the search does not walk the cache.
  std::vector<std::string> scattered;
  // 7919 is prime, so each key is visited once as long as n is not a multiple of it.
  for (size_t i = 0, n = keys.size(); i < n; ++i) scattered.push_back(keys[(i * 7919) % n]);
  return scattered;
}

void BM_LookupKey(benchmark::State& state) {
  static const std::vector<std::string> keys = loadKeys();
  uint8_t out[kLexExpansionSize];
  size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string& k = keys[i++ % keys.size()];
    size_t len = 0;
    found += lex_LookupKey(&lex_synth100k, reinterpret_cast<const uint8_t*>(k.data()), k.size(), out,
                           sizeof out, &len);
    benchmark::DoNotOptimize(out);
  }
  // i counts the lookups made, so a single miss makes the two differ.
  if (found != i) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupKey);

// The same lookups through the tier interface, writing the expansion back.
void BM_LookupTier(benchmark::State& state) {
  static const std::vector<std::string> keys = loadKeys();
  std::vector<uint8_t> tiers(5 * 1628, ' ');
  int16_t ends[5];
  uint8_t keyBuffer[kLexKeyBufferSize], expansion[kLexExpansionSize], found = 0;
  LexTiers t{{&tiers[0], &tiers[1628], &tiers[2 * 1628], &tiers[3 * 1628], &tiers[4 * 1628]},
             ends, keyBuffer, expansion, &found};
  size_t i = 0;
  for (auto _ : state) {
    const std::string& k = keys[i++ % keys.size()];
    // A lookup may write over the tiers and move end, so key and span are set again each time;
    // positions start at 1.
    std::memcpy(&tiers[0], k.data(), k.size());
    int16_t start = 1, end = static_cast<int16_t>(k.size());
    benchmark::DoNotOptimize(lex_Lookup(&lex_synth100k, &t, &start, &end, 1500));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupTier);

}  // namespace
