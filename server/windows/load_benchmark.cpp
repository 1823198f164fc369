// Load test: 10,000 call datagrams from 200 client addresses on the loopback into the main
// window's socket while its event loop runs. Reports how many arrived (call log lines), the
// longest pause of the event loop and the resident memory afterwards. Ends with status 1
// when it cannot run or nothing arrives.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "common/endpoints.h"
#include "platform/core/codepage.h"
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

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "server_load_benchmark: %s\n", why);
  std::exit(1);
}

QString Address(int client) { return QStringLiteral("127.0.1.%1").arg(client + 1); }

void BM_TenThousandDatagrams(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "server_load_benchmark";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  cafe::testing::UseOwnPortsAndLock();
  if (!QApplication::instance()) new QApplication(argc, argv);
  constexpr int kClients = 200;
  constexpr int kDatagrams = 10000;
  for (auto _ : state) {
    cafe::testing::TempDir dir;
    std::filesystem::create_directory(dir / "Client");
    std::string rules = "[呼号设置]\r\n";
    for (int c = 0; c < kClients; ++c)
      rules += Address(c).toStdString() + "=" + std::to_string(c + 1) + "号\r\n";
    cafe::testing::WriteBytes(dir / "Client" / "Client.INI", cafe::FromUtf8(rules));
    cafe::testing::WriteBytes(dir / "SysTem.ini",
                              cafe::FromUtf8("[系统设置]\r\n播报速度=5\r\n播报音量=100\r\n广告间隔=关闭广告\r\n"));
    testing::FakeClock clock;
    testing::FakeMessages messages;
    testing::SpeechRecord record;
    MainWindow window(dir.path(), testing::FakeSpeechFactory(record), messages, clock);
    window.Load();
    window.show();
    if (std::filesystem::exists(dir / "HalvioLog.txt"))
      Fail(("the main window did not load:\n" + cafe::testing::ReadBytes(dir / "HalvioLog.txt")).c_str());

    std::atomic<bool> done{false}, bound{true};
    std::thread sender([&] {
      std::vector<std::unique_ptr<QUdpSocket>> sockets;
      for (int c = 0; c < kClients; ++c) {
        sockets.push_back(std::make_unique<QUdpSocket>());
        if (!sockets.back()->bind(QHostAddress(Address(c)), 0)) bound = false;
      }
      for (int i = 0; i < kDatagrams && bound; ++i) {
        const int c = i % kClients;
        sockets[c]->writeDatagram(QByteArray("CALL|") + Address(c).toLatin1(), QHostAddress::LocalHost,
                                  cafe::ServerPort());
        if (i % 10 == 9) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      done = true;
    });
    QElapsedTimer gap;
    gap.start();
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    probe.start();
    QElapsedTimer total;
    total.start();
    // The log box empties itself every 200 lines: count the lines as they are added.
    int lines = 0;
    QObject::connect(window.CallLogBox()->document(), &QTextDocument::contentsChange,
                     [&](int, int removed, int added) { lines += removed == 0 && added > 0; });
    const auto received = [&] { return lines; };
    int last = 0;
    QElapsedTimer quiet;
    quiet.start();
    while (total.elapsed() < 60000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      const int now = received();
      if (now != last) {
        last = now;
        quiet.restart();
      }
      if (done && (now == kDatagrams || quiet.elapsed() > 500)) break;
    }
    sender.join();
    if (!bound) Fail("could not bind the client addresses 127.0.1.x");
    state.counters["received"] = received();
    state.counters["queued"] = static_cast<double>(window.Server().Queue().size());
    state.counters["longest_loop_pause_ms"] = static_cast<double>(longest);
    state.counters["seconds"] = total.elapsed() / 1000.0;
    state.counters["rss_mb_after"] = ResidentMegabytes();
    if (received() == 0) Fail("no datagram arrived");
  }
}
BENCHMARK(BM_TenThousandDatagrams)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
