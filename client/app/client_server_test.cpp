// The client's windows in this process against the real server program on the loopback:
// a call and a chosen service become WAV files of the server's speech, and a goods order
// is taken without error.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/windows/goods_window.h"
#include "client/windows/main_window.h"
#include "client/windows/test_support.h"
#include "skin/chameleonbutton.h"

namespace cafe::client {
namespace {

using cafe::testing::ReadBytes;
using cafe::testing::TempDir;
using testing::ChooseFromPopup;
using testing::FakeMessages;
using testing::WriteGbLines;
using namespace std::chrono_literals;

// The server program as a child on its own data folder, speaking into folder/wav.
class ServerProcess {
 public:
  explicit ServerProcess(const std::filesystem::path& folder) : log_(folder / "server.err") {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("SAYTEXT_WAV_DIR", (folder / "wav").c_str(), 1);
      // Registers the speech component under the test's folder, not the user's.
      setenv("CAFE_SYSTEM_DIR", (folder / "system").c_str(), 1);
      std::freopen(log_.c_str(), "w", stderr);
      execl(SERVER_APP, SERVER_APP, "--folder", folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ServerProcess() {
    if (Running()) kill(pid_, SIGTERM);
    if (!exited_) waitpid(pid_, nullptr, 0);
  }
  bool Running() {
    if (!exited_ && pid_ > 0) exited_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
    return pid_ > 0 && !exited_;
  }
  // Ready once the server's port is bound while this child lives (a server already running
  // elsewhere makes it give up at once).
  bool WaitReady(std::chrono::seconds limit) {
    return testing::WaitUntil([this] { return !Running() || testing::UdpPortInUse(8370); }, limit) &&
           Running();
  }
  std::string Log() const { return ReadBytes(log_); }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

std::vector<std::filesystem::path> Wavs(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".wav") files.push_back(entry.path());
  return files;
}

TEST(ClientAndServer, CallServiceAndOrderReachTheServer) {
  TempDir serverDir, clientDir;
  std::filesystem::create_directories(serverDir / "Client");
  std::filesystem::create_directories(serverDir / "wav");
  WriteGbLines(serverDir / "Client/Client.INI", "[呼号设置]\n\n127.0.0.1=5号\n");
  WriteGbLines(serverDir / "Client/Sel.txt", "需要饮料\n需要打印\n");
  WriteGbLines(serverDir / "SysTem.ini",
               "[系统设置]\n默认呼叫=号机器,需要网管帮助\n播 报 者=0\n播报速度=5\n"
               "播报音量=100\n广告间隔=关闭广告\n");
  WriteGbLines(clientDir / "ServerIP.INI", "[服务器]\n服务器IP=127.0.0.1\n");
  WriteGbLines(clientDir / "Client.INI", "[呼号设置]\n\n127.0.0.1=5号\n");
  WriteGbLines(clientDir / "Sel.txt", "需要饮料\n需要打印\n");
  WriteGbLines(clientDir / "Pay.txt", "可乐|3|冰镇\n");

  ASSERT_TRUE(testing::WaitForFreePorts());
  ServerProcess server(serverDir.path());
  ASSERT_TRUE(server.WaitReady(30s)) << server.Log();
  std::string failure;
  {
    double now = 36000;
    FakeMessages messages;
    MainWindow window(clientDir.path(), RepeatLimit(clientDir / "Data.Dat", [&] { return now; }),
                      messages);
    if (window.Load()) {
      window.show();
      QTest::mouseClick(window.CallButton(), Qt::LeftButton);
      now += 30;
      ChooseFromPopup(window.ServiceMenu(), 1,
                      [&] { QTest::mouseClick(window.ServiceButton(), Qt::LeftButton); });
      QTest::mouseClick(window.BuyButton(), Qt::LeftButton);
      GoodsWindow* goods = window.Goods();
      goods->Catalogue()->setCurrentItem(goods->Catalogue()->topLevelItem(0));
      goods->OnCatalogueDoubleClick();
      QTest::mouseClick(goods->SendButton(), Qt::LeftButton);
      goods->close();
    }
    for (const auto& s : messages.shown)
      if (s.text != kSentMessage) failure += s.title + ": " + s.text + "\n";
    EXPECT_EQ(messages.shown.size(), 3u) << failure;
    // Two spoken requests, then one more tick period in which the order adds nothing.
    testing::WaitUntil([&] { return Wavs(serverDir / "wav").size() >= 2; }, 60s);
    std::this_thread::sleep_for(11s);
  }
  const auto wavs = Wavs(serverDir / "wav");
  EXPECT_TRUE(server.Running()) << server.Log();
  EXPECT_TRUE(failure.empty()) << failure;
  ASSERT_EQ(wavs.size(), 2u) << server.Log();
  for (const auto& wav : wavs) {
    const std::string data = ReadBytes(wav);
    EXPECT_EQ(data.substr(0, 4), "RIFF") << wav;
    EXPECT_GT(data.size(), 8000u) << wav;
  }
  // The server's error log stays absent: every datagram was read and handled.
  EXPECT_FALSE(std::filesystem::exists(serverDir / "HalvioLog.txt"))
      << ReadBytes(serverDir / "HalvioLog.txt");
}

}  // namespace
}  // namespace cafe::client
