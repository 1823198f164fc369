// The client's windows on a real X server, without and with a window manager: they keep their
// design size when something outside resizes them, and the task list names them by their
// captions with an icon. Skipped where Xvfb, openbox or xdotool is missing. Run by ctest,
// which turns off ASan's strndup check that libxkbcommon-x11 trips at the X connection.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "client/windows/goods_window.h"
#include "client/windows/main_window.h"
#include "client/windows/test_support.h"
#include "skin/test_desktop.h"

namespace cafe::client {
namespace {

using skin::testing::Desktop;

class ClientDesktopTest : public skin::testing::DesktopTest<ClientDesktopTest> {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("QT_FONT_DPI", "96", 1);
    StartSuite("client_desktop_test", false);
  }
};

// A resize from outside (as xdotool or a window manager makes one) is put back, and the
// title and icon reach the window manager.
void ExpectKeptAndNamed(QWidget* window, const QString& caption, QSize design) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << caption.toStdString();
  const unsigned long id = window->winId();
  const std::string name = Desktop::Property(id, "_NET_WM_NAME");
  EXPECT_NE(name.find("\"" + caption.toStdString() + "\""), std::string::npos) << name;
  EXPECT_EQ(Desktop::Property(id, "_NET_WM_ICON").find("not found"), std::string::npos);
  skin::testing::Shell("xdotool windowsize " + std::to_string(id) + " 600 500");
  const std::string geometry = "Geometry: " + std::to_string(design.width()) + "x" +
                               std::to_string(design.height());
  std::string shown;
  const bool kept = skin::testing::WaitFor([&] {
    QApplication::processEvents();
    shown = skin::testing::Shell("xdotool getwindowgeometry " + std::to_string(id));
    return shown.find(geometry) != std::string::npos && window->size() == design;
  });
  EXPECT_TRUE(kept) << caption.toStdString() << ": " << shown;
}

// Without a window manager a resize from outside applies as asked; with one it goes through
// the window manager.
TEST_F(ClientDesktopTest, WindowsKeepTheirSizeAndShowTheirCaptions) {
  cafe::testing::TempDir dir;
  testing::WriteGbLines(dir / "ServerIP.INI", "[服务器]\n服务器IP=127.0.0.1\n");
  testing::WriteGbLines(dir / "Client.INI", "[呼号设置]\n\n127.0.0.1=5号\n");
  for (const bool withWindowManager : {false, true}) {
    SCOPED_TRACE(withWindowManager ? "openbox" : "no window manager");
    if (withWindowManager) {
      ASSERT_TRUE(desktop_->StartWindowManager());
    }
    testing::FakeMessages messages;
    MainWindow main(dir.path(), RepeatLimit(dir / "Data.Dat"), messages);
    ASSERT_TRUE(main.Load());
    main.show();
    ExpectKeptAndNamed(&main, QStringLiteral("Halvio 语音呼叫系统客户端"), QSize(274, 195));
    main.OnBuyClick();
    ASSERT_NE(main.Goods(), nullptr);
    ExpectKeptAndNamed(main.Goods(), QStringLiteral("购买商品"), QSize(336, 346));
  }
}

}  // namespace
}  // namespace cafe::client
