// Intake path: datagram bytes to queue item, including the Client.INI look-up.
#include <benchmark/benchmark.h>

#include "platform/core/codepage.h"
#include "platform/core/test_support.h"
#include "server/core/call_server.h"
#include "server/core/test_fakes.h"

namespace {

using namespace cafe::server;
using namespace cafe::server::testing;

// Times OnDatagram alone. The rules file, the fakes and the server are set up before the loop, and
// Load runs once ahead of the first datagram.
void BM_Intake(benchmark::State& state) {
  cafe::testing::TempDir dir;
  std::filesystem::create_directory(dir / "Client");
  std::string rules = "[呼号设置]\r\n\r\n";
  const int clients = static_cast<int>(state.range(0));
  for (int i = 1; i <= clients; ++i)
    rules += "192.168." + std::to_string(i / 250) + "." + std::to_string(i % 250) + "=" +
             std::to_string(i) + "号\r\n";
  cafe::testing::WriteBytes(dir / "Client" / "Client.INI", cafe::FromUtf8(rules));
  FakeClock clock;
  FakeTimer timer1(true), timer2;
  FakeLogView log;
  FakeView view;
  FakeMessages messages;
  FakeSocket socket;
  SpeechRecord record;
  SpeechComponent speech(FakeSpeechFactory(record));
  CallServer server({dir.path(), clock, timer1, timer2, log, view, messages, socket, speech});
  server.Load();
  // The last rule of the file: the look-up reads past all the others.
  const std::string address =
      "192.168." + std::to_string(clients / 250) + "." + std::to_string(clients % 250);
  const std::string datagram = "CALL|" + address;
  for (auto _ : state) {
    server.OnDatagram(datagram, address);
    // Keeps the queue from growing with the number of iterations; the ticks that empty it are left
    // out of the time.
    if (server.Queue().size() >= 1000) {
      state.PauseTiming();
      while (!server.Queue().empty()) server.OnQueueTick();
      state.ResumeTiming();
    }
  }
  // Guards against timing datagrams that are turned away. The queue may have just been emptied
  // when the loop ends, so spoken items count as proof too.
  if (server.Queue().empty() && record.spoken.empty()) state.SkipWithError("nothing queued");
  state.SetItemsProcessed(state.iterations());
}
// The argument is the number of rules in the file, to show how the look-up grows with it.
BENCHMARK(BM_Intake)->Arg(10)->Arg(250);

}  // namespace
