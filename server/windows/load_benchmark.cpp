// Load test: call datagrams from 200 client addresses on the loopback, 20,000 a second for
// 10 seconds, into the main window's socket while the window is shown and its event loop
// runs. Reports what arrived (lines of the call log), what was lost (sent less arrived, and
// what the kernel dropped from the socket's buffer), the longest pause of the event loop and
// the resident memory after the first second and at the end. Ends with status 1 when it
// cannot run or nothing arrives.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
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

// Datagrams the kernel dropped for want of room in the buffer of the UDP socket on port.
double KernelDrops(std::uint16_t port) {
  std::ifstream in("/proc/net/udp");
  std::string line;
  std::getline(in, line);
  char hexPort[8];
  std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, field;
    fields >> slot >> local;
    if (local.size() < 5 || local.substr(local.size() - 5) != hexPort) continue;
    double drops = 0;
    for (int i = 0; i < 10 && fields >> field; ++i) {}  // up to the drops column
    fields >> drops;
    return drops;
  }
  return -1;
}

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "server_load_benchmark: %s\n", why);
  std::exit(1);
}

QString Address(int client) { return QStringLiteral("127.0.1.%1").arg(client + 1); }

void BM_FloodOfCalls(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "server_load_benchmark";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  cafe::testing::UseOwnPortsAndLock();
  if (!QApplication::instance()) new QApplication(argc, argv);
  constexpr int kClients = 200;
  const int perSecond = static_cast<int>(state.range(0));
  constexpr int kSeconds = 10;
  const int total = perSecond * kSeconds;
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
    const double dropsBefore = KernelDrops(cafe::ServerPort());

    std::atomic<bool> done{false}, bound{true};
    std::atomic<int> sent{0};
    std::thread sender([&] {
      std::vector<std::unique_ptr<QUdpSocket>> sockets;
      for (int c = 0; c < kClients; ++c) {
        sockets.push_back(std::make_unique<QUdpSocket>());
        if (!sockets.back()->bind(QHostAddress(Address(c)), 0)) bound = false;
      }
      // Paced by the clock: perSecond / 1000 datagrams each millisecond.
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < total && bound; ++i) {
        const auto due = start + std::chrono::microseconds(1'000'000LL * i / perSecond);
        if (i % 20 == 0) std::this_thread::sleep_until(due);
        const int c = i % kClients;
        if (sockets[c]->writeDatagram(QByteArray("CALL|") + Address(c).toLatin1(),
                                      QHostAddress::LocalHost, cafe::ServerPort()) > 0)
          ++sent;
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
    QElapsedTimer elapsed;
    elapsed.start();
    double rssAfterFirstSecond = 0;
    std::uint64_t last = 0;
    QElapsedTimer quiet;
    quiet.start();
    while (elapsed.elapsed() < 4 * kSeconds * 1000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      if (rssAfterFirstSecond == 0 && elapsed.elapsed() >= 1000) rssAfterFirstSecond = ResidentMegabytes();
      const std::uint64_t now = window.LoggedLines();
      if (now != last) {
        last = now;
        quiet.restart();
      }
      if (done && (now >= static_cast<std::uint64_t>(sent) || quiet.elapsed() > 500)) break;
    }
    sender.join();
    if (!bound) Fail("could not bind the client addresses 127.0.1.x");
    const double received = static_cast<double>(window.LoggedLines());
    const double sentCount = sent.load();
    state.counters["sent"] = sentCount;
    state.counters["received"] = received;
    state.counters["lost"] = sentCount - received;
    state.counters["kernel_drops"] = KernelDrops(cafe::ServerPort()) - dropsBefore;
    state.counters["received_per_s"] = received / (elapsed.elapsed() / 1000.0);
    state.counters["queued"] = static_cast<double>(window.Server().Queue().size());
    state.counters["longest_loop_pause_ms"] = static_cast<double>(longest);
    state.counters["seconds"] = elapsed.elapsed() / 1000.0;
    state.counters["rss_mb_after_1s"] = rssAfterFirstSecond;
    state.counters["rss_mb_end"] = ResidentMegabytes();
    if (received == 0) Fail("no datagram arrived");
  }
}
BENCHMARK(BM_FloodOfCalls)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
