// The road from normalised text to PCM on one core: phonetic module, voice font (prosody, unit
// selection) and our synthesizer, with the real-time factor and the latency to the first block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "hostlib/engine.h"
#include "hostlib/records.h"
#include "hostlib/session.h"
#include "ifbroker/host.h"
#include "synth/synth.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passed to the callback as its user pointer. samples adds up over all iterations, while first is
// cleared for each one so that firstBlock is taken anew.
struct Sink {
  size_t samples = 0;
  bool first = false;
  Clock::time_point start, firstBlock;
};

LmStatus output(void* user, uintptr_t kind, uintptr_t, uintptr_t n, uintptr_t, uintptr_t) {
  auto* s = static_cast<Sink*>(user);
  // Markers come before the PCM they belong to and must not count as the first block.
  if (kind != SYNTH_OUT_PCM) return 0;
  if (!s->first) {
    s->first = true;
    s->firstBlock = Clock::now();
  }
  s->samples += n;
  return 0;
}

void BM_NormalisedTextToPcm(benchmark::State& state) {
  host::Engine engine(nullptr);
  std::string error;
  if (!engine.loadConfig(ROAD_MODULES_CONF, &error)) return state.SkipWithError(error.c_str());
  // Registered under the same coder and frequency that the engine parameters below ask for.
  ifbroker_RegisterEntry(engine.broker(), "synth/pcm16", &synth_GetInterface);
  ifbroker_SetTag(engine.broker(), "synth/pcm16", "VOICEFREQUENCY", "16000");
  for (auto [k, v] : {std::pair<const char*, const char*>{"coder", "pcm16"}, {"frequency", "16000"},
                      {"voice", ROAD_RECORDING}, {"langcode", "zh"}, {"reduction", "none"}})
    engine.setParam(k, v);
  host::Session g2p(engine, host::ModuleKind::G2p);
  std::string why;
  if (lm_Failed(g2p.open("g2p/phonetics_zh", 1, &why))) return state.SkipWithError(why.c_str());
  void* aux = nullptr;
  const void* table = nullptr;
  if (lm_Failed(brk_InterfaceQuery(engine.broker(), "vf/voicedata_zh", 1, &aux, &table)))
    return state.SkipWithError("no voice font");
  auto* vf = static_cast<const LmVfInterface*>(table);
  Sink sink;
  LmVfCallback cb{&output, 0, nullptr, nullptr};
  void* object = nullptr;
  if (lm_Failed(vf->ObjOpen(nullptr, nullptr, engine.rsrc1(), engine.rsrc2(), &cb, &sink, &object)))
    return state.SkipWithError("voice font did not open");
  std::ifstream in(ROAD_TEXT, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  double latency = 0, runs = 0;
  for (auto _ : state) {
    // Building the record is kept out of the measured time, as is freeing it further down.
    state.PauseTiming();
    LdrRecord* rec = nullptr;
    ldr_Create(0, engine.heap(), &rec);
    host::putChannel(rec, LDR_CH_TEXT, text.str());
    host::addChunkChannels(rec);
    sink.first = false;
    state.ResumeTiming();
    sink.start = Clock::now();
    // The phonetic module works on the record first and the voice font then takes the same record;
    // if the first call fails, the second is not made.
    if (lm_Failed(g2p.callSlot(13, rec, &why)) || lm_Failed(vf->GenPcm(object, rec)))
      state.SkipWithError("the road failed");
    state.PauseTiming();
    latency += std::chrono::duration<double>(sink.firstBlock - sink.start).count();
    runs += 1;
    ldr_Free(rec);
    state.ResumeTiming();
  }
  // The rate counter divides by the measured time, so it reads as seconds of audio per second of
  // work: 50 means fifty times faster than real time.
  state.counters["audio s"] = benchmark::Counter(double(sink.samples) / SYNTH_RATE, benchmark::Counter::kIsRate);
  // Mean over the iterations, turned from seconds into milliseconds.
  state.counters["first block ms"] = 1000 * latency / runs;
  // The object goes first, because its close function is reached through the table that is
  // released next.
  vf->ObjClose(object);
  brk_InterfaceRelease(engine.broker(), table);
}
BENCHMARK(BM_NormalisedTextToPcm)->Unit(benchmark::kMillisecond);

}  // namespace
