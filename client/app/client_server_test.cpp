// The client's windows in this process against the real server program on the loopback:
// a call and a chosen service are spoken by the server in order, a goods order is taken
// without error and speaks nothing, and the server ends cleanly on SIGTERM.
#include <QTest>
#include <QTreeWidget>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <chrono>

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
  std::filesystem::create_directories(serverDir / "Client");
  std::filesystem::create_directories(serverDir / "wav");
  WriteGbLines(serverDir / "Client/Client.INI", "[呼号设置]\n\n127.0.0.1=5号\n127.0.0.2=6号\n");
  WriteGbLines(serverDir / "Client/Sel.txt", "需要饮料\n需要打印\n");
  WriteGbLines(serverDir / "SysTem.ini",
               "[系统设置]\n默认呼叫=号机器,需要网管帮助\n播 报 者=0\n播报速度=5\n"
               "播报音量=100\n广告间隔=关闭广告\n");
  WriteGbLines(clientDir / "ServerIP.INI", "[服务器]\n服务器IP=127.0.0.1\n");
  WriteGbLines(clientDir / "Client.INI", "[呼号设置]\n\n127.0.0.1=5号\n");
  WriteGbLines(clientDir / "Sel.txt", "需要饮料\n需要打印\n");
  WriteGbLines(clientDir / "Pay.txt", "可乐|3|冰镇\n");

  ChildProgram server(SERVER_APP, {"--folder", serverDir.path().string()},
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
  const std::vector<std::string> expected = {"请注意.5号号机器,需要网管帮助", "请注意.5号需要打印",
                                             "请注意.6号号机器,需要网管帮助"};
  ASSERT_EQ(texts, expected) << server.Log();
  for (const auto& s : spoken) {
    const std::string data = ReadBytes(s.wav);
    EXPECT_EQ(data.substr(0, 4), "RIFF") << s.wav;
    EXPECT_GT(data.size(), 8000u) << s.wav;
  }
  // The server's error log stays absent: every datagram was read and handled.
  EXPECT_FALSE(std::filesystem::exists(serverDir / "HalvioLog.txt"))
      << ReadBytes(serverDir / "HalvioLog.txt");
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
