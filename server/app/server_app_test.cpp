// The server program on a temporary data folder, offscreen, fed real GB datagrams on the
// loopback; speech goes to WAV files with their texts beside them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "common/endpoints.h"
#include "platform/core/codepage.h"
#include "platform/core/test_process.h"
#include "platform/core/test_support.h"
#include "platform/speech/test_spoken.h"

namespace {

using cafe::FromUtf8;
using cafe::testing::ChildProgram;
using cafe::testing::ReadBytes;
using cafe::testing::SpokenIn;
using cafe::testing::WriteBytes;
using namespace std::chrono_literals;

ChildProgram StartServer(const std::filesystem::path& folder, const std::string& errName) {
  return ChildProgram(SERVER_APP, {"--folder", folder.string()},
                      {{"QT_QPA_PLATFORM", "offscreen"},
                       {"SAYTEXT_WAV_DIR", (folder / "wav").string()},
                       // Registers the speech component under the test's folder, not the user's.
                       {"CAFE_SYSTEM_DIR", (folder / "system").string()}},
                      folder / errName);
}

// One datagram to the server from the loopback address from (any of 127/8 works).
void Send(const std::string& bytes, const char* from = "127.0.0.1") {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  inet_pton(AF_INET, from, &source.sin_addr);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source), 0) << from;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(cafe::ServerPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
}

TEST(ServerApp, SpeaksKnownCallsAndServicesInOrderAndEndsCleanlyOnSigterm) {
  cafe::testing::TempDir dir;
  std::filesystem::create_directories(dir / "Client");
  std::filesystem::create_directories(dir / "wav");
  WriteBytes(dir / "Client" / "Client.INI", FromUtf8("[呼号设置]\r\n\r\n127.0.0.1=5号\r\n127.0.0.2=6号\r\n"));
  WriteBytes(dir / "Client" / "Sel.txt", FromUtf8("需要饮料\r\n"));
  WriteBytes(dir / "SysTem.ini",
             FromUtf8("[系统设置]\r\n默认呼叫=号机器,需要网管帮助\r\n播 报 者=0\r\n"
                      "播报速度=5\r\n播报音量=100\r\n广告间隔=关闭广告\r\n"));
  ChildProgram server = StartServer(dir.path(), "server.err");
  ASSERT_TRUE(server.WaitReady(cafe::ServerPort(), 90s));

  // A second instance gives up at once and leaves the first alone.
  ChildProgram second = StartServer(dir.path(), "second.err");
  second.Wait(30s);
  EXPECT_EQ(second.Describe(), "exited with status 0");
  EXPECT_NE(second.Log().find("请不要重复运行Halvio语音呼叫系统!"), std::string::npos);
  ASSERT_TRUE(server.Running());

  // The unknown sender and the purchase come before the last call: had either been queued,
  // it would be spoken before that call.
  Send("CALL|10.9.9.9");
  Send(FromUtf8("PAY|可乐X1/(共计:3元)|127.0.0.1"));
  Send("CALL|127.0.0.1");
  Send("BUY|0|127.0.0.1");
  Send("CALL|127.0.0.2", "127.0.0.2");
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (SpokenIn(dir / "wav").size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(server.Stop());
  const auto spoken = SpokenIn(dir / "wav");

  std::vector<std::string> texts;
  for (const auto& s : spoken) texts.push_back(s.text);
  const std::vector<std::string> expected = {"请注意.5号号机器,需要网管帮助", "请注意.5号需要饮料",
                                             "请注意.6号号机器,需要网管帮助"};
  ASSERT_EQ(texts, expected) << server.Log();
  for (const auto& s : spoken) {
    const std::string data = ReadBytes(s.wav);
    EXPECT_EQ(data.substr(0, 4), "RIFF") << s.wav;
    EXPECT_GT(data.size(), 8000u) << s.wav;  // real speech, not an empty file
  }
  const auto apart = std::filesystem::last_write_time(spoken[1].wav) -
                     std::filesystem::last_write_time(spoken[0].wav);
  EXPECT_GT(apart, 4s);  // one tick apart, give or take the time to synthesise
  EXPECT_LT(apart, 20s);
  EXPECT_FALSE(std::filesystem::exists(dir / "HalvioLog.txt")) << ReadBytes(dir / "HalvioLog.txt");
}

}  // namespace
