// Load test: 10,000 call datagrams from one address on the loopback into the main window's
// socket while its event loop runs. Reports how many arrived, the longest pause of the event
// loop and the resident memory afterwards.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>
#include <fstream>
#include <thread>

#include "platform/core/codepage.h"
#include "common/endpoints.h"
#include "platform/core/test_ports.h"
#include "platform/core/test_support.h"
#include "server/core/test_fakes.h"
#include "server/windows/main_window.h"

namespace {

using namespace cafe::server;

double ResidentMegabytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_TenThousandDatagrams(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "server_load_benchmark";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  cafe::testing::UseOwnPortsAndLock();
  if (!QApplication::instance()) new QApplication(argc, argv);
  constexpr int kDatagrams = 10000;
  for (auto _ : state) {
    cafe::testing::TempDir dir;
    std::filesystem::create_directory(dir / "Client");
    cafe::testing::WriteBytes(dir / "Client" / "Client.INI",
                              cafe::FromUtf8("[呼号设置]\r\n127.0.0.1=5号\r\n"));
    testing::FakeClock clock;
    testing::FakeMessages messages;
    testing::SpeechRecord record;
    MainWindow window(dir.path(), testing::FakeSpeechFactory(record), messages, clock);
    window.Load();
    if (std::filesystem::exists(dir / "HalvioLog.txt")) {
      state.SkipWithError("the main window did not load (port 8370 in use?)");
      break;
    }

    std::atomic<bool> done{false};
    std::thread sender([&] {
      QUdpSocket socket;
      const QByteArray call("CALL|127.0.0.1");
      for (int i = 0; i < kDatagrams; ++i) {
        socket.writeDatagram(call, QHostAddress::LocalHost, cafe::ServerPort());
        if (i % 10 == 9) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      done = true;
    });
    QElapsedTimer gap;
    gap.start();
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      longest = std::max(longest, gap.restart());
    });
    probe.start();
    QElapsedTimer total;
    total.start();
    std::size_t last = 0;
    QElapsedTimer quiet;
    quiet.start();
    while (total.elapsed() < 60000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      const std::size_t now = window.Server().Queue().size();
      if (now != last) {
        last = now;
        quiet.restart();
      }
      if (done && (now == kDatagrams || quiet.elapsed() > 500)) break;
    }
    sender.join();
    state.counters["received"] = static_cast<double>(window.Server().Queue().size());
    state.counters["longest_loop_pause_ms"] = static_cast<double>(longest);
    state.counters["seconds"] = total.elapsed() / 1000.0;
    state.counters["rss_mb_after"] = ResidentMegabytes();
  }
}
BENCHMARK(BM_TenThousandDatagrams)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
