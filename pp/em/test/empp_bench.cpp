// Bytes of mail per second through the whole preprocessor, one text read to its end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "hostlib/engine.h"
#include "interface.h"

namespace {

struct Host {
  std::string text;
  size_t pos = 0;
  static LmStatus read(void* self, uint32_t* length, char* buffer) {
    auto* h = static_cast<Host*>(self);
    size_t n = std::min<size_t>(h->text.size() - h->pos, *length);
    std::memcpy(buffer, h->text.data() + h->pos, n);
    h->pos += n;
    *length = uint32_t(n);
    return n ? 0 : LM_INPUT_END;
  }
  static LmStatus giveBack(void*, uint32_t, const char*) { return 0; }
};

void BM_ReadMail(benchmark::State& state) {
  host::Engine engine(nullptr);
  Host h;
  const std::string line = "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3 mail text, line of a message.\n";
  while (h.text.size() < size_t(state.range(0))) h.text += line;
  PpSpecificResource spec{};
  spec.readInput = &Host::read;
  spec.giveBack = &Host::giveBack;
  void* inst = nullptr;
  if (em::ObjOpen(engine.rsrc1(), engine.rsrc2(), &spec, &h, &inst) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  LdrRecord* rec = nullptr;
  ldr_Create(0, engine.heap(), &rec);
  for (auto _ : state) {
    h.pos = 0;
    while (em::GetMessage(inst, rec) == 0) {
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(h.text.size()));
  ldr_Free(rec);
  em::ObjClose(inst);
}
BENCHMARK(BM_ReadMail)->Arg(1 << 20);

}  // namespace
