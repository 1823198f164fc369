// Characters of mail per second through the whole preprocessor, its embedded text normaliser
// included, one core: a mailbox of about 10 MB made at run time from the sample messages, read
// message by message. Also reports the module's peak heap use between chunks and the
// process's peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "interface.h"

namespace {

// The host hands over one message of the mailbox as one text: its input ends at the message's
// end, and the next text starts with the next message.
struct Host {
  std::string text;
  std::vector<size_t> ends;   // where each message of the mailbox ends
  size_t pos = 0, limit = 0;
  static LmStatus read(void* self, uint32_t* length, char* buffer) {
    auto* h = static_cast<Host*>(self);
    size_t n = std::min<size_t>(h->limit - h->pos, *length);
    std::memcpy(buffer, h->text.data() + h->pos, n);
    h->pos += n;
    *length = uint32_t(n);
    return n ? 0 : LM_INPUT_END;
  }
  static LmStatus giveBack(void*, uint32_t, const char*) { return 0; }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sample messages one after another, each behind its mailbox "From " line.
void mailbox(size_t size, Host* h) {
  const std::string messages[] = {readFile(EMPP_DATA_DIR "/mail_hans.eml"),
                                  readFile(EMPP_DATA_DIR "/forward_hans.eml")};
  for (size_t i = 0; h->text.size() < size; ++i) {
    h->text += "From sender@example.cn Mon Dec 14 09:12:30 2026\r\n";
    h->text += messages[i % 2];
    h->text += "\r\n";
    h->ends.push_back(h->text.size());
  }
}

// Characters of GB text: a lead byte and its trail are one.
size_t characters(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i, ++n)
    if (static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size()) ++i;
  return n;
}

void BM_ReadMailbox(benchmark::State& state) {
  host::Engine engine(nullptr);
  std::string why;
  if (!engine.loadConfig(EMPP_NORMALISER_CONF, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  Host h;
  mailbox(size_t(state.range(0)), &h);
  if (h.text.size() < 1000) {
    state.SkipWithError("sample messages not found");
    return;
  }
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
  size_t peak = 0;
  for (auto _ : state) {
    h.pos = 0;
    for (size_t end : h.ends) {
      h.limit = end;
      LmStatus st;
      while ((st = em::GetMessage(inst, rec)) == 0) {
        const size_t live = coresvc_HeapLiveBytes(engine.heap());
        if (live > peak) peak = live;
      }
      if (st != LM_INPUT_END || h.pos != end) {
        state.SkipWithError("a message was not read to its end");
        break;
      }
    }
  }
  const double chars = double(characters(h.text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(h.text.size()));
  state.counters["chars"] = benchmark::Counter(chars * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
  state.counters["peak_heap_kB"] = double(peak) / 1024.0;
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  state.counters["max_rss_MB"] = double(use.ru_maxrss) / 1024.0;
  ldr_Free(rec);
  em::ObjClose(inst);
}
// 256 kB for the tests' short run; the 10 MB mailbox for the figure.
BENCHMARK(BM_ReadMailbox)->Arg(256 << 10)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
