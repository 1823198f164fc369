// The server program on a temporary data folder, offscreen, fed real GB datagrams on the
// loopback; speech goes to WAV files.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/core/codepage.h"
#include "platform/core/test_support.h"

namespace {

using cafe::FromUtf8;
using cafe::testing::ReadBytes;
using cafe::testing::WriteBytes;
using namespace std::chrono_literals;

pid_t Start(const std::filesystem::path& folder, const std::filesystem::path& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SAYTEXT_WAV_DIR", (folder / "wav").c_str(), 1);
    // Registers the speech component under the test's folder, not the user's.
    setenv("CAFE_SYSTEM_DIR", (folder / "system").c_str(), 1);
    std::freopen(output.c_str(), "w", stderr);
    execl(SERVER_APP, SERVER_APP, "--folder", folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool PortBound(int port) {
  std::ifstream in("/proc/net/udp");
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X ", port);
  std::string line;
  while (std::getline(in, line))
    if (line.find(hex) != std::string::npos && line.find(hex) < 20) return true;
  return false;
}

void Send(const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(8370);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
}

std::vector<std::filesystem::path> Wavs(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".wav") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ServerApp, SpeaksQueuedGbRequestsIntoWavFiles) {
  cafe::testing::TempDir dir;
  std::filesystem::create_directories(dir / "Client");
  std::filesystem::create_directories(dir / "wav");
  WriteBytes(dir / "Client" / "Client.INI", FromUtf8("[呼号设置]\r\n\r\n127.0.0.1=5号\r\n"));
  WriteBytes(dir / "Client" / "Sel.txt", FromUtf8("需要饮料\r\n"));
  WriteBytes(dir / "SysTem.ini",
             FromUtf8("[系统设置]\r\n默认呼叫=号机器,需要网管帮助\r\n播 报 者=0\r\n"
                      "播报速度=5\r\n播报音量=100\r\n广告间隔=关闭广告\r\n"));
  const pid_t server = Start(dir.path(), dir / "server.err");
  ASSERT_GT(server, 0);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!PortBound(8370) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(PortBound(8370)) << ReadBytes(dir / "server.err");

  // A second instance gives up at once and leaves the first alone.
  const pid_t second = Start(dir.path(), dir / "second.err");
  int status = 0;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(ReadBytes(dir / "second.err").find("请不要重复运行Halvio语音呼叫系统!"),
            std::string::npos);

  Send("CALL|10.9.9.9");
  Send(FromUtf8("PAY|可乐X1/(共计:3元)|127.0.0.1"));
  Send("CALL|127.0.0.1");
  Send("BUY|0|127.0.0.1");
  const auto wavDeadline = std::chrono::steady_clock::now() + 90s;
  while (Wavs(dir / "wav").size() < 2 && std::chrono::steady_clock::now() < wavDeadline)
    std::this_thread::sleep_for(200ms);
  // One more tick period: the unknown sender and the purchase add nothing.
  std::this_thread::sleep_for(11s);
  const auto wavs = Wavs(dir / "wav");
  kill(server, SIGTERM);
  waitpid(server, &status, 0);

  std::string listing;
  for (const auto& wav : wavs)
    listing += wav.filename().string() + " " + std::to_string(std::filesystem::file_size(wav)) + "\n";
  ASSERT_EQ(wavs.size(), 2u) << listing << ReadBytes(dir / "server.err");
  for (const auto& wav : wavs) {
    const std::string data = ReadBytes(wav);
    EXPECT_EQ(data.substr(0, 4), "RIFF") << wav;
    EXPECT_GT(data.size(), 8000u) << wav;  // real speech, not an empty file
  }
  const auto apart = std::filesystem::last_write_time(wavs[1]) -
                     std::filesystem::last_write_time(wavs[0]);
  EXPECT_GT(apart, 4s);  // one tick apart, give or take the time to synthesise
  EXPECT_LT(apart, 20s);
  EXPECT_FALSE(std::filesystem::exists(dir / "HalvioLog.txt")) << ReadBytes(dir / "HalvioLog.txt");
}

}  // namespace
