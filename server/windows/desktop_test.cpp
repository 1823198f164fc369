// The main window on a real X server under a window manager, where minimised is a state the
// window manager keeps (WM_STATE Iconic): a request while a switch is off and the tray's
// "显示界面" bring the window back to the normal state. Skipped where Xvfb, openbox or xdotool
// is missing. Run by ctest, which turns off ASan's strndup check that libxkbcommon-x11 trips
// at the X connection.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/codepage.h"
#include "platform/core/test_support.h"
#include "server/core/test_fakes.h"
#include "server/windows/main_window.h"
#include "skin/test_desktop.h"
#include "skin/vistaform.h"

namespace cafe::server {
namespace {

using namespace cafe::server::testing;
using skin::testing::Desktop;
using skin::testing::WaitFor;

class ServerDesktopTest : public skin::testing::DesktopTest<ServerDesktopTest> {
 protected:
  static void SetUpTestSuite() { StartSuite("server_desktop_test", true); }
};

// WM_STATE as the window manager keeps it: "Normal", "Iconic", or "" while withdrawn.
std::string WindowState(QWidget& window) {
  const std::string p = Desktop::Property(window.winId(), "WM_STATE");
  for (const char* state : {"Normal", "Iconic"})
    if (p.find(std::string("window state: ") + state) != std::string::npos) return state;
  return "";
}

bool Settles(QWidget& window, const std::string& state) {
  return WaitFor([&] {
    QApplication::processEvents();
    return WindowState(window) == state;
  });
}

TEST_F(ServerDesktopTest, ShowRuleBringsTheWindowBackFromIconic) {
  cafe::testing::TempDir dir;
  std::filesystem::create_directory(dir / "Client");
  cafe::testing::WriteBytes(dir / "Client" / "Client.INI", FromUtf8("[呼号设置]\r\n127.0.0.1=5号\r\n"));
  cafe::testing::WriteBytes(dir / "SysTem.ini", FromUtf8("[系统设置]\r\n播报速度=5\r\n播报音量=100\r\n"));
  FakeClock clock;
  FakeMessages messages;
  SpeechRecord speech;
  MainWindow window(dir.path(), FakeSpeechFactory(speech), messages, clock);
  window.Load();
  window.Command(1)->click();  // call switch off
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(Settles(window, "Normal"));
  EXPECT_NE(Desktop::Property(window.winId(), "_NET_WM_NAME").find("\"Halvio 语音呼叫系统服务端\""),
            std::string::npos);

  struct Trigger {
    const char* name;
    std::function<void()> run;
  } triggers[] = {
      {"call", [&] { window.Server().OnDatagram("CALL|127.0.0.1", "127.0.0.1"); }},
      {"tray 2", [&] { emit window.TitleBar()->Execute(2); }},
  };
  for (const Trigger& trigger : triggers) {
    // Minimised only once Qt has seen the window mapped again.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << trigger.name;
    QTest::qWait(200);
    window.showMinimized();
    ASSERT_TRUE(Settles(window, "Iconic")) << trigger.name;
    trigger.run();
    EXPECT_TRUE(Settles(window, "Normal")) << trigger.name << ": " << WindowState(window);
    EXPECT_FALSE(window.isMinimized()) << trigger.name;
  }
}

}  // namespace
}  // namespace cafe::server
