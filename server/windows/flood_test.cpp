// A flood on the loopback into the running main window: 600 clients, more than the queue
// holds, each sending calls, services, padded and overlong datagrams and bytes that are no GB
// text, round after round. The queue keeps its bound, every request of a known client is
// logged, and the live heap after the last round is what it was after the first.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/endpoints.h"
#include "platform/core/codepage.h"
#include "platform/core/test_support.h"
#include "server/core/test_fakes.h"
#include "server/windows/main_window.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's runtime
#endif

namespace cafe::server {
namespace {

using namespace cafe::server::testing;

// Bytes in use on the heap (freed blocks held back by the sanitizer not counted).
std::size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::string Address(int client) {
  return "127.0." + std::to_string(2 + client / 250) + "." + std::to_string(1 + client % 250);
}

constexpr int kClients = 600;

// One round: from every client a call, a service, a padded call, an overlong datagram and
// bytes that are no GB text; three of them are logged. The sender keeps at most two batches
// of 25 clients ahead of what has been logged, so the kernel's buffer never overflows
// however slow the build.
void SendRound(const std::vector<int>& sockets, std::uint64_t loggedBefore,
               const std::atomic<std::uint64_t>& logged) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(cafe::ServerPort());
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int c = 0; c < kClients; ++c) {
    const std::string ip = Address(c);
    const std::string datagrams[] = {"CALL|" + ip, "BUY|0|" + ip,
                                     std::string(kMaxDatagramBytes - 64, 'x') + "CALL|" + ip,
                                     std::string(kMaxDatagramBytes + 1, 'x') + "CALL|" + ip,
                                     "CALL|\xFF\xFE" + ip};
    for (const std::string& d : datagrams)
      ::sendto(sockets[c], d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&server),
               sizeof server);
    if (c % 25 == 24) {
      const std::uint64_t behind = loggedBefore + 3 * static_cast<std::uint64_t>(c + 1 - 50);
      for (int wait = 0; c >= 50 && logged < behind && wait < 5000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

TEST(Flood, TheQueueKeepsItsBoundAndTheHeapStaysFlat) {
  static int argc = 1;
  static char name[] = "server_flood_test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  cafe::testing::TempDir dir;
  std::filesystem::create_directory(dir / "Client");
  std::string rules = "[呼号设置]\r\n";
  for (int c = 0; c < kClients; ++c) rules += Address(c) + "=" + std::to_string(c) + "号\r\n";
  cafe::testing::WriteBytes(dir / "Client" / "Client.INI", FromUtf8(rules));
  cafe::testing::WriteBytes(dir / "Client" / "Sel.txt", FromUtf8("需要饮料\r\n"));
  cafe::testing::WriteBytes(dir / "SysTem.ini", FromUtf8("[系统设置]\r\n播报速度=5\r\n播报音量=100\r\n"));
  FakeClock clock;
  FakeMessages messages;
  SpeechRecord record;
  MainWindow window(dir.path(), FakeSpeechFactory(record), messages, clock);
  window.Load();
  window.show();
  ASSERT_TRUE(messages.shown.empty());

  std::vector<int> sockets;
  for (int c = 0; c < kClients; ++c) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, Address(c).c_str(), &local.sin_addr), 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << Address(c);
    sockets.push_back(fd);
  }
  constexpr int kRounds = 4;
  std::size_t heapAfterFirst = 0;
  for (int round = 1; round <= kRounds; ++round) {
    std::atomic<bool> sent{false};
    std::atomic<std::uint64_t> logged{window.LoggedLines()};
    std::thread sender([&, before = logged.load()] {
      SendRound(sockets, before, logged);
      sent = true;
    });
    // Until everything is in, or the log has been still for a while after the last send.
    const std::uint64_t expected = std::uint64_t{3} * kClients * round;
    QElapsedTimer quiet, total;
    quiet.start();
    total.start();
    std::uint64_t last = window.LoggedLines();
    while (total.elapsed() < 60000 && window.LoggedLines() < expected &&
           !(sent && quiet.elapsed() > 2000)) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      logged = window.LoggedLines();
      if (window.LoggedLines() != last) {
        last = window.LoggedLines();
        quiet.restart();
      }
    }
    sender.join();
    QApplication::processEvents();
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(window.LoggedLines(), expected);
    EXPECT_EQ(window.Server().Queue().size(), kMaxQueuedRequests);
    if (round == 1) heapAfterFirst = LiveHeapBytes();
  }
  const std::size_t heapAfterLast = LiveHeapBytes();
  // Every padded datagram kept would be 8 KB, 600 a round.
  EXPECT_LT(heapAfterLast, heapAfterFirst + (1u << 20))
      << heapAfterFirst << " bytes after the first round, " << heapAfterLast << " after the last";
  for (int fd : sockets) ::close(fd);
  const std::string log = ToUtf8(cafe::testing::ReadBytes(dir / "HalvioLog.txt"));
  EXPECT_NE(log.find("呼叫队列已满"), std::string::npos);
  EXPECT_NE(log.find("数据包过长"), std::string::npos);
  // The same errors of the flood, counted instead of written each time.
  EXPECT_LT(log.size(), 4000u) << log;
}

}  // namespace
}  // namespace cafe::server
