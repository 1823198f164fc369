// The client's windows in this process against the real server program on the loopback:
// a call and a chosen service are spoken by the server in order, a goods order is taken
// without error and speaks nothing, and the server ends cleanly on SIGTERM.
#include <QTest>
#include <QTreeWidget>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "client/windows/goods_window.h"
#include "client/windows/main_window.h"
#include "client/windows/test_support.h"
#include "common/endpoints.h"
#include "platform/core/test_process.h"
#include "platform/speech/test_spoken.h"
#include "skin/chameleonbutton.h"

namespace cafe::client {
namespace {

using cafe::testing::ChildProgram;
using cafe::testing::ReadBytes;
using cafe::testing::SpokenIn;
using cafe::testing::TempDir;
using testing::ChooseFromPopup;
using testing::FakeMessages;
using testing::WriteGbLines;
using namespace std::chrono_literals;

TEST(ClientAndServer, CallAndServiceAreSpokenInOrderAndAnOrderIsTakenWithoutError) {
  TempDir serverDir, clientDir;
  // The sample data a new user starts from, made by the script the run scripts use.
  const std::filesystem::path sample = serverDir / "data";
  const std::string make = std::string("bash ") + MAKE_SAMPLE;
  ASSERT_EQ(std::system((make + " server '" + sample.string() + "'").c_str()), 0);
  ASSERT_EQ(std::system((make + " client '" + clientDir.path().string() + "' '" + sample.string() + "'")
                            .c_str()),
            0);
  std::filesystem::create_directories(serverDir / "wav");

  ChildProgram server(SERVER_APP, {"--folder", sample.string()},
                      {{"QT_QPA_PLATFORM", "offscreen"},
                       {"SAYTEXT_WAV_DIR", (serverDir / "wav").string()},
                       // Registers the speech component under the test's folder, not the user's.
                       {"CAFE_SYSTEM_DIR", (serverDir / "system").string()}},
                      serverDir / "server.err");
  ASSERT_TRUE(server.WaitReady(ServerPort(), 90s));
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
  }
  // A call of another PC after the order: had the order been queued, it would be spoken
  // before this one.
  QUdpSocket other;
  ASSERT_TRUE(other.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
  other.writeDatagram(QByteArray("CALL|127.0.0.2"), QHostAddress::LocalHost, ServerPort());
  testing::WaitUntil([&] { return SpokenIn(serverDir / "wav").size() >= 3; }, 90s);
  EXPECT_TRUE(server.Stop());
  EXPECT_TRUE(failure.empty()) << failure;

  const auto spoken = SpokenIn(serverDir / "wav");
  std::vector<std::string> texts;
  for (const auto& s : spoken) texts.push_back(s.text);
  const std::vector<std::string> expected = {"请注意.1号机需要网管帮助", "请注意.1号机需要打印",
                                             "请注意.2号机需要网管帮助"};
  ASSERT_EQ(texts, expected) << server.Log();
  for (const auto& s : spoken) {
    const std::string data = ReadBytes(s.wav);
    EXPECT_EQ(data.substr(0, 4), "RIFF") << s.wav;
    EXPECT_GT(data.size(), 8000u) << s.wav;
  }
  // The server's error log stays absent: every datagram was read and handled.
  EXPECT_FALSE(std::filesystem::exists(sample / "HalvioLog.txt"))
      << ReadBytes(sample / "HalvioLog.txt");
}

TEST(ClientApp, EndsCleanlyOnSigterm) {
  TempDir dir;
  WriteGbLines(dir / "ServerIP.INI", "[服务器]\n服务器IP=127.0.0.1\n");
  WriteGbLines(dir / "Client.INI", "[呼号设置]\n\n127.0.0.1=5号\n");
  ChildProgram client(CLIENT_APP, {"--folder", dir.path().string(), "--state", (dir / "Data.Dat").string()},
                      {{"QT_QPA_PLATFORM", "offscreen"}}, dir / "client.err");
  ASSERT_TRUE(client.WaitReady(ClientPort(), 90s));
  EXPECT_TRUE(client.Stop());
}

}  // namespace
}  // namespace cafe::client
