/*
 * Runs the real main window against a fake clock, message box and speech component, with its
 * settings in a temporary folder. Each test gets a new window and folder, while one QApplication
 * serves them all. Tests that need the loaded server call Load first, then act through buttons,
 * tray signals or real UDP sockets on the loopback, and check the widgets, the server's state and
 * what the fakes recorded. Log text shows up only after the event loop has run or FlushLog was
 * called.
 */
#include "server/windows/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QUdpSocket>
#include <functional>

#include "common/endpoints.h"
#include "platform/core/codepage.h"
#include "platform/core/test_support.h"
#include "server/core/test_fakes.h"
#include "skin/vistaform.h"

namespace cafe::server {
namespace {

using namespace cafe::server::testing;
using cafe::testing::WriteBytes;

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so both must live as long as it does. It is
    // never deleted and lasts until the process ends.
    static int argc = 1;
    static char name[] = "server_windows_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // The members, window_ included, are built before this body runs. The files are therefore ready
  // for Load, but not yet for the window's constructor.
  MainWindowTest() {
    std::filesystem::create_directory(dir_ / "Client");
    WriteBytes(dir_ / "Client" / "Client.INI", FromUtf8("[呼号设置]\r\n127.0.0.1=5号\r\n127.0.0.2=6号\r\n127.0.0.3=7号\r\n"));
    WriteBytes(dir_ / "SysTem.ini", FromUtf8("[系统设置]\r\n播报速度=5\r\n播报音量=100\r\n"));
  }

  // The block must hold text: the colour is read from its first fragment, and an empty block has
  // none.
  QColor ColourAt(int block) {
    const QTextBlock b = window_.CallLogBox()->document()->findBlockByNumber(block);
    return b.begin().fragment().charFormat().foreground().color();
  }

  // The order matters. The window keeps using the folder and the fakes up to its destructor, which
  // unloads the server, so they are declared before it and destroyed after it.
  cafe::testing::TempDir dir_;
  FakeClock clock_;
  FakeMessages messages_;
  SpeechRecord speech_;
  MainWindow window_{dir_.path(), FakeSpeechFactory(speech_), messages_, clock_};
};

TEST_F(MainWindowTest, CallLogInsertsPlainColouredTextOncePerEventLoopTurn) {
  window_.AppendLine("丢弃", ColourForCode(2), 9);
  window_.ClearLog();  // also drops what had not reached the box yet
  // The buffer is empty again, so this line queues a second flush beside the one from the dropped
  // line. The first flush writes both entries and the second has nothing to do.
  window_.AppendLine("<b>5号</b> &amp;", ColourForCode(3), 9);
  window_.AppendLine("第一行\r\n第二行", ColourForCode(5), 9);
  // The event loop has not run yet, so the lines are still waiting in the buffer.
  EXPECT_TRUE(window_.CallLogBox()->toPlainText().isEmpty());
  QApplication::processEvents();
  EXPECT_EQ(window_.CallLogBox()->toPlainText().toStdString(),
            "<b>5号</b> &amp;\n第一行\n第二行\n");
  EXPECT_EQ(ColourAt(0), QColor(156, 88, 0));
  // The second entry holds a CR LF and fills blocks 1 and 2; both must carry its colour, while
  // block 0 keeps that of the first entry.
  EXPECT_EQ(ColourAt(1), QColor(50, 100, 0));
  EXPECT_EQ(ColourAt(2), QColor(50, 100, 0));
  const QTextBlock first = window_.CallLogBox()->document()->firstBlock();
  EXPECT_EQ(first.begin().fragment().charFormat().fontPointSize(), 9);
  window_.ClearLog();
  EXPECT_TRUE(window_.CallLogBox()->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, DatagramsArriveAndThePortIsExclusive) {
  window_.Load();
  ASSERT_TRUE(window_.Server().Queue().empty());
  QUdpSocket second;
  // Even a socket that offers to share the address is refused, because the window holds the port
  // for itself.
  EXPECT_FALSE(second.bind(QHostAddress::AnyIPv4, cafe::ServerPort(), QAbstractSocket::ShareAddress |
                                                                   QAbstractSocket::ReuseAddressHint));
  for (const char* from : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
    QUdpSocket sender;
    // Each sender binds to the address it names in its request, so the source of the datagram and
    // its text agree. Port 0 lets the system pick a free one.
    ASSERT_TRUE(sender.bind(QHostAddress(QString::fromLatin1(from)), 0));
    sender.writeDatagram(QByteArray("CALL|") + from, QHostAddress::LocalHost, cafe::ServerPort());
  }
  // The macro runs the event loop while it waits, which the window's socket needs to deliver the
  // datagrams.
  QTRY_COMPARE_WITH_TIMEOUT(window_.Server().Queue().size(), std::size_t{3}, 5000);
  EXPECT_EQ(window_.Server().Queue().front(), "CALL|127.0.0.1");
  QTRY_COMPARE_WITH_TIMEOUT(window_.CallLogBox()->document()->blockCount(), 4, 5000);  // three lines and the end
  window_.Server().Unload();
  // Unload has to release the port, so the bind refused above now succeeds on the same socket.
  EXPECT_TRUE(second.bind(QHostAddress::AnyIPv4, cafe::ServerPort()));
}

TEST_F(MainWindowTest, APortHeldByAnotherProgramIsToldInABoxAndTheLog) {
  QUdpSocket other;
  // The port is taken before Load, so it is the window's own bind that fails.
  ASSERT_TRUE(other.bind(QHostAddress::AnyIPv4, cafe::ServerPort(), QAbstractSocket::DontShareAddress));
  window_.Load();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].rfind("错误提示: 端口 " + std::to_string(cafe::ServerPort()) + " 无法绑定", 0), 0u)
      << messages_.shown[0];
  // Writes the waiting lines directly, without depending on a turn of the event loop.
  window_.FlushLog();
  EXPECT_NE(window_.CallLogBox()->toPlainText().toStdString().find("无法绑定, 收不到客户端的请求"),
            std::string::npos);
  EXPECT_EQ(ColourAt(0), QColor(255, 0, 0));
}

TEST_F(MainWindowTest, SwitchButtonsAndExit) {
  window_.Load();
  EXPECT_EQ(window_.Command(1)->text(), QStringLiteral("语音播报(关)"));
  window_.Command(1)->click();
  EXPECT_EQ(window_.Command(1)->text(), QStringLiteral("语音播报(开)"));
  // The caption now reads 开 although the switch is off: it does not show the current state. The
  // same click turns both.
  EXPECT_FALSE(window_.Server().CallSwitchOn());
  window_.Command(5)->click();
  EXPECT_EQ(window_.Command(5)->text(), QStringLiteral("服务播报(开)"));
  // The fake box now answers no, so each exit attempt is counted in asked and the window stays.
  messages_.answer = false;
  window_.Command(4)->click();
  EXPECT_EQ(messages_.asked.size(), 1u);
  window_.show();
  window_.close();  // the plain frame's close asks too
  EXPECT_EQ(messages_.asked.size(), 2u);
  EXPECT_TRUE(window_.isVisible());
}

TEST_F(MainWindowTest, SkinnedTitleBarCarriesTheTrayMenu) {
  window_.Load();
  window_.show();
  skin::VistaForm* bar = window_.TitleBar();
  EXPECT_EQ(bar->Caption(), QStringLiteral("Halvio 语音呼叫系统服务端"));
  EXPECT_EQ(bar->Style(), 1);
  EXPECT_EQ(bar->ForeColor(), 0xFFFFFFu);
  EXPECT_TRUE(bar->ShowSystemTrayIcon());
  EXPECT_FALSE(bar->ShowMinimiseButton());
  EXPECT_FALSE(bar->ShowMaximiseButton());
  EXPECT_TRUE(bar->DisplayIcon());
  EXPECT_FALSE(bar->Icon().isNull());
  ASSERT_NE(bar->trayMenu(), nullptr);
  const auto& items = bar->trayMenu()->items();
  // The command numbers used below follow the place in the menu counted from 1: hide is 1, show is
  // 2, the separator takes 3 and exit is 4.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].caption, QStringLiteral("隐藏界面"));
  EXPECT_EQ(items[1].caption, QStringLiteral("显示界面"));
  EXPECT_TRUE(items[2].separator);
  EXPECT_EQ(items[3].caption, QStringLiteral("退出程序"));
  EXPECT_TRUE(items[3].isDefault);
  emit bar->Execute(1);
  EXPECT_FALSE(window_.isVisible());
  emit bar->Execute(2);
  EXPECT_TRUE(window_.isVisible());
  messages_.answer = false;
  emit bar->Execute(4);
  EXPECT_EQ(messages_.asked.size(), 1u);
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(window_.Command(4)->BCOL(), 13160660u);
  EXPECT_EQ(window_.MusicButton(1)->Caption(), QStringLiteral("播放音乐"));
}

// The tray's "显示界面" and a request while a switch is off bring the window up from hidden
// and from minimised (where the close glyph leaves it without a tray).
TEST_F(MainWindowTest, ShowRuleRestoresAHiddenOrMinimisedWindow) {
  window_.Load();
  window_.Command(1)->click();  // call switch off
  struct Start {
    const char* name;
    void (QWidget::*put)();
  } starts[] = {{"hidden", &QWidget::hide}, {"minimised", &QWidget::showMinimized}};
  struct Trigger {
    const char* name;
    std::function<void()> run;
  } triggers[] = {
      {"tray 2", [&] { emit window_.TitleBar()->Execute(2); }},
      {"call", [&] { window_.Server().OnDatagram("CALL|127.0.0.1", "127.0.0.1"); }},
  };
  // Two starting states and two triggers give four runs. Each begins with show, so that the state
  // left by the run before does not matter.
  for (const Start& start : starts) {
    for (const Trigger& trigger : triggers) {
      window_.show();
      (window_.*start.put)();
      // Makes sure the window really is out of sight, as otherwise the checks after the trigger
      // would pass without it doing anything.
      ASSERT_TRUE(!window_.isVisible() || window_.isMinimized()) << start.name;
      trigger.run();
      EXPECT_TRUE(window_.isVisible()) << start.name << " / " << trigger.name;
      EXPECT_FALSE(window_.isMinimized()) << start.name << " / " << trigger.name;
    }
  }
}

TEST_F(MainWindowTest, ResizeRestoresTheDesignSize) {
  window_.Load();
  window_.show();
  window_.resize(600, 100);
  // Lets any resize event still waiting reach the window, whose handler restores the size.
  QApplication::processEvents();
  EXPECT_EQ(window_.size(), QSize(kMainWidth, kMainHeight));
}

TEST_F(MainWindowTest, ManualAnnouncementStopsTheTimersAndHides) {
  window_.Load();
  window_.show();
  bool opened = false;
  window_.openManualAnnouncement = [&] { opened = true; };
  // The timer has to be running here, or the check after the click would prove nothing.
  ASSERT_TRUE(window_.Server().Timer1().IsRunning());
  window_.Command(2)->click();
  EXPECT_TRUE(opened);
  EXPECT_FALSE(window_.Server().Timer1().IsRunning());
  EXPECT_FALSE(window_.isVisible());
}

}  // namespace
}  // namespace cafe::server
