// Transcribed syllables per second through slot 13, by chunk length in bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "hostlib/engine.h"
#include "hostlib/records.h"
#include "object.h"

namespace {

void TranscribeTTS(benchmark::State& state) {
  host::Engine engine(nullptr);
  void* object = nullptr;
  if (g2p_ObjOpen(nullptr, nullptr, engine.rsrc1(), engine.rsrc2(), &object) != 0) {
    state.SkipWithError("ObjOpen failed");
    return;
  }
  // A chunk of about state.range(0) bytes as a normaliser delivers it: words of two syllables
  // and commas, a sentence end.
  std::string text = "\x1EP";
  int syllables = 0;
  while (text.size() + 32 <= static_cast<size_t>(state.range(0))) {
    text += "\x10" "zhong1guo2\x11\x10" "ren2min2\x11\x10" "ni3hao3\x11\xA3\xAC";
    syllables += 6;
  }
  text += "\x1F\xA1\xA3";
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state) {
    LdrRecord* rec = nullptr;
    ldr_Create(0, engine.heap(), &rec);
    host::putChannel(rec, LDR_CH_TEXT, text);
    host::addChunkChannels(rec);
    if (g2p_TranscribeTTS(object, rec) != 0) state.SkipWithError("TranscribeTTS failed");
    ldr_Free(rec);
  }
  state.counters["syllables"] = benchmark::Counter(double(syllables) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
  g2p_ObjClose(object);
}
BENCHMARK(TranscribeTTS)->Arg(100)->Arg(400)->Arg(800);

}  // namespace
