// The main window on data folders in code page 936: start-up refusals, the menu and the
// information text, and the datagrams its buttons send to a receiver on the server's port.
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "client/windows/main_window.h"
#include "client/windows/test_support.h"
#include "skin/chameleonbutton.h"

namespace cafe::client {
namespace {

using cafe::testing::TempDir;
using testing::ChooseFromPopup;
using testing::FakeMessages;
using testing::Receiver;
using testing::WriteGbLines;

// Drives a real MainWindow with a temporary data folder, recorded messages and a clock that moves
// only when a test changes now_.
class MainWindowTest : public ::testing::Test {
 protected:
  void WriteFolder(const std::string& server = "127.0.0.1",
                   const std::string& rules = "127.0.0.1=12号机\n") {
    WriteGbLines(dir_ / "ServerIP.INI", "[服务器]\n服务器IP=" + server + "\n");
    WriteGbLines(dir_ / "Client.INI", "[呼号设置]\n\n" + rules);
  }
  // Creates the window on first use and returns the same one afterwards, so a test can write its
  // folder before Load reads it.
  MainWindow& Window() {
    if (!window_)
      window_ = std::make_unique<MainWindow>(dir_.path(),
                                             RepeatLimit(dir_ / "state/Data.Dat", [this] { return now_; }),
                                             messages_);
    return *window_;
  }
  void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

  TempDir dir_;
  double now_ = 36000;
  FakeMessages messages_;
  // Declared last and so destroyed first: the window refers to messages_, and its clock reads
  // now_.
  std::unique_ptr<MainWindow> window_;
};

// One case for each way Load can return false. The exact text shows that the start stopped at the
// intended check and not at another.
TEST_F(MainWindowTest, RefusesToStartWithoutServerCallNumberOrFreePort) {
  struct Case {
    const char* name;
    bool serverIni, callNumber, portTaken;
    std::string message;
  } cases[] = {
      {"no ServerIP.INI", false, true, false, "服务器IP读取错误!"},
      {"no rule for this PC", true, false, false, "服务端不存在本机的呼号记录!"},
      {"second client", true, true, true, "本机已有客户端在运行(端口 " + std::to_string(cafe::ClientPort()) + " 已被占用)!"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The name is in lower case here and mixed case in WriteFolder, so the reader has to find the
    // file whatever the case of its name.
    if (c.serverIni) WriteGbLines(dir / "serverip.ini", "[服务器]\n服务器IP=127.0.0.1\n");
    // Without a call number the file still holds a rule, but for another address, so it is the
    // match that fails and not the reading.
    WriteGbLines(dir / "Client.INI",
                 std::string("[呼号设置]\n\n") + (c.callNumber ? "127.0.0.1=5号\n" : "10.1.1.1=6号\n"));
    // Holds the client port until the end of this pass, so the window's exclusive bind has to
    // fail.
    QUdpSocket other;
    if (c.portTaken) {
      ASSERT_TRUE(other.bind(QHostAddress::AnyIPv4, cafe::ClientPort())) << c.name;
    }
    FakeMessages messages;
    MainWindow window(dir.path(), RepeatLimit(dir / "Data.Dat"), messages);
    EXPECT_FALSE(window.Load()) << c.name;
    // Exactly one message: Load has to stop at the first fatal fault without adding others.
    ASSERT_EQ(messages.shown.size(), 1u) << c.name;
    EXPECT_EQ(messages.shown[0].text, c.message) << c.name;
    EXPECT_EQ(messages.shown[0].title, "错误提示") << c.name;
    EXPECT_EQ(messages.shown[0].icon, IMessages::Icon::kError) << c.name;
  }
}

// The repeated line checks that equal services stay separate entries in file order. Their texts
// match, so only the alias tells them apart.
TEST_F(MainWindowTest, ShowsInformationAndServiceItemsWithTheCallNumber) {
  WriteFolder();
  WriteGbLines(dir_ / "SEL.TXT", "需要饮料\n需要打印\n需要饮料\n");
  WriteGbLines(dir_ / "Info.txt", "欢迎光临\n每小时3元\n");
  ASSERT_TRUE(Window().Load());
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(Window().InfoBox()->toPlainText(), QStringLiteral("欢迎光临\n每小时3元\n"));
  const auto& entries = Window().ServiceMenu().entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, QStringLiteral("12号机需要饮料"));
  EXPECT_EQ(entries[1].text, QStringLiteral("12号机需要打印"));
  EXPECT_EQ(entries[2].text, QStringLiteral("12号机需要饮料"));
  EXPECT_NE(entries[2].alias, entries[0].alias);
}

// Follows one limit through a series of presses. The clock stands still between the explicit
// steps, so the outcome does not depend on how long the waits for datagrams take.
TEST_F(MainWindowTest, ButtonsSendGbDatagramsWithinTheRepeatLimit) {
  Receiver server;
  ASSERT_TRUE(server.Bound());
  WriteFolder();
  WriteGbLines(dir_ / "Sel.txt", "需要饮料\n需要打印\n");
  ASSERT_TRUE(Window().Load());

  Click(Window().CallButton());
  EXPECT_EQ(server.Next(), "CALL|127.0.0.1");
  EXPECT_EQ(messages_.Last(), "呼叫信息发送成功!");
  EXPECT_EQ(messages_.shown.back().title, "提示信息");

  // Ten after the first call the press is refused. The next step of 20 makes 30 since that call
  // and passes, which also shows that a refused press does not restart the interval.
  now_ += 10;
  Click(Window().CallButton());
  EXPECT_EQ(messages_.Last(), "请休息一下,再继续呼叫吧!");
  // A short wait is enough to show that nothing was sent, and it keeps the test quick.
  EXPECT_EQ(server.Next(200), std::nullopt);

  // The service menu: the second item sends its line index.
  now_ += 20;
  // The click has to happen inside the helper, because its timer picks the item while the popup is
  // open.
  EXPECT_TRUE(ChooseFromPopup(Window().ServiceMenu(), 1, [&] { Click(Window().ServiceButton()); }));
  EXPECT_EQ(server.Next(), "BUY|1|127.0.0.1");
  EXPECT_EQ(messages_.Last(), "呼叫信息发送成功!");

  // Opening the menu spends the limit even without a choice.
  now_ += 30;
  const std::size_t before = messages_.shown.size();
  EXPECT_TRUE(ChooseFromPopup(Window().ServiceMenu(), -1, [&] { Click(Window().ServiceButton()); }));
  EXPECT_EQ(messages_.shown.size(), before);
  // 29 after the menu was opened is still too early, while 30 was enough above; together they fix
  // the boundary.
  now_ += 29;
  Click(Window().CallButton());
  EXPECT_EQ(messages_.Last(), "请休息一下,再继续呼叫吧!");
  EXPECT_EQ(server.Next(200), std::nullopt);

  // Deleting the file lifts the limit at once.
  std::filesystem::remove(dir_ / "state/Data.Dat");
  Click(Window().CallButton());
  EXPECT_EQ(server.Next(), "CALL|127.0.0.1");
}

// No service file is written, so Load succeeds without creating a menu. The call press at the same
// clock time is then refused, which proves that the service press spent the limit.
TEST_F(MainWindowTest, ServiceButtonWithoutServicesOpensNothingButSpendsTheLimit) {
  WriteFolder();
  ASSERT_TRUE(Window().Load());
  EXPECT_EQ(Window().ServiceMenu().menu(), nullptr);
  Click(Window().ServiceButton());
  EXPECT_TRUE(messages_.shown.empty());
  Click(Window().CallButton());
  EXPECT_EQ(messages_.Last(), "请休息一下,再继续呼叫吧!");
}

// A server name that can't be resolved must not stop the start, but each send has to report the
// failure and give the limit back.
TEST_F(MainWindowTest, FailedSendIsReportedInsteadOfSuccess) {
  // The own address then comes from the interfaces: give every one of them a call number.
  std::string rules = "127.0.0.1=12号机\n";
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol) rules += a.toString().toStdString() + "=12号机\n";
  // The .invalid top-level domain is reserved and never resolves, so the look-up fails on any
  // properly set up network.
  for (const char* server : {"no-such-host.invalid"}) {
    TempDir dir;
    WriteGbLines(dir / "ServerIP.INI", std::string("[服务器]\n服务器IP=") + server + "\n");
    WriteGbLines(dir / "Client.INI", "[呼号设置]\n\n" + rules);
    FakeMessages messages;
    MainWindow window(dir.path(), RepeatLimit(dir / "Data.Dat"), messages);
    ASSERT_TRUE(window.Load()) << server << messages.Last();
    // Told at the start, and the client starts all the same.
    ASSERT_EQ(messages.shown.size(), 1u) << server;
    // Only the beginning is compared, because the resolver's own error text follows and differs
    // between systems.
    EXPECT_EQ(messages.shown[0].text.rfind(std::string("无法解析服务器地址 ") + server, 0), 0u)
        << messages.shown[0].text;
    EXPECT_EQ(messages.shown[0].title, "错误提示");
    // Drops the start-up message so that the count below covers the three sends alone.
    messages.shown.clear();
    window.OnCallClick();
    window.SendBuy(0);
    window.OnCallClick();  // the failed sends spent no repeat limit: no rest message
    ASSERT_EQ(messages.shown.size(), 3u) << server;
    for (const auto& s : messages.shown) {
      EXPECT_EQ(s.text.rfind("呼叫信息发送失败!\n", 0), 0u) << server << ": " << s.text;
      EXPECT_EQ(s.title, "错误提示") << server;
      EXPECT_EQ(s.icon, IMessages::Icon::kError) << server;
    }
  }
}

TEST_F(MainWindowTest, AServerNamedByItsHostNameIsLookedUpAndReached) {
  // A bare root without /etc/hosts has no name for the loopback address at all.
  bool named = false;
  for (const QHostAddress& a : QHostInfo::fromName("localhost").addresses())
    named = named || a == QHostAddress(QHostAddress::LocalHost);
  if (!named) GTEST_SKIP() << "this machine does not resolve localhost to 127.0.0.1";
  Receiver server;
  ASSERT_TRUE(server.Bound());
  WriteFolder("localhost");
  ASSERT_TRUE(Window().Load());
  EXPECT_TRUE(messages_.shown.empty()) << messages_.Last();
  // The route to a loopback server starts at the loopback address, so this is the address the call
  // number rule has to match.
  EXPECT_EQ(Window().Socket().LocalIP(), "127.0.0.1");
  Click(Window().CallButton());
  EXPECT_EQ(server.Next(), "CALL|127.0.0.1");
  EXPECT_EQ(messages_.Last(), "呼叫信息发送成功!");
}

TEST_F(MainWindowTest, QuitButtonUnloadsAndFreesThePort) {
  WriteFolder();
  ASSERT_TRUE(Window().Load());
  bool unloaded = false;
  Window().SetOnUnload([&] { unloaded = true; });
  // Shown first, so that the later check for invisibility proves that the button closed it.
  Window().show();
  Click(Window().QuitButton());
  EXPECT_TRUE(unloaded);
  EXPECT_FALSE(Window().isVisible());
  // The window object still exists here, so it must be closeEvent that released the port and not
  // the destructor. DontShareAddress makes the bind fail if the client still held it.
  QUdpSocket next;
  EXPECT_TRUE(next.bind(QHostAddress::AnyIPv4, cafe::ClientPort(), QAbstractSocket::DontShareAddress));
}

}  // namespace
}  // namespace cafe::client
