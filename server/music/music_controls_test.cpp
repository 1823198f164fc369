/*
 * Runs the music controls on real Qt widgets over a temporary folder, with a recording sender in
 * place of the audio layer. Loading fills the list and the label; the button clicks that follow
 * build on each other's selection and stored volume, so their order matters to the expected
 * commands.
 */
#include "server/music/music_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "common/ini_ok.h"
#include "platform/core/test_support.h"
#include "server/core/helpers.h"
#include "server/core/test_fakes.h"

namespace fs = std::filesystem;
using namespace cafe::server;
using namespace cafe::server::music;

TEST(MusicControlsTest, ButtonsDriveThePlayerOnTheWindowsControls) {
  // QApplication keeps references to argc and argv, so they are static and outlive this test.
  static int argc = 1;
  static char name[] = "server_music_test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);

  cafe::testing::TempDir dir;
  fs::create_directories(dir / "Music");
  // The name is built from raw bytes to show that the path survives the list box, whose visible
  // text is decoded.
  const std::string gbkName = "\xd2\xf4\xc0\xd6.wav";  // a GBK file name, not UTF-8
  for (auto n : {std::string("a.wav"), gbkName}) std::ofstream(dir / "Music" / n) << "x";
  cafe::SetIniValue(dir / "SysTem.ini", kSystemSection, "音乐音量", "900");

  cafe::server::testing::FakeClock clock;
  ErrorLog errors(dir.path(), clock);
  QWidget window;
  // The list and the label are declared after their parent, so they are destroyed first and leave
  // its child list before the window deletes its remaining children.
  QListWidget list(&window);
  QLabel label4(&window);
  std::array<QPushButton*, 6> buttons;
  for (auto& b : buttons) b = new QPushButton(&window);
  std::vector<std::string> sent;
  auto* controls = new MusicControls(dir.path(), errors, &list, &label4,
                                     {buttons[0], buttons[1], buttons[2], buttons[3], buttons[4], buttons[5]},
                                     &window, [&](const std::string& c, std::string& answer) {
                                       sent.push_back(c);
                                       answer.clear();
                                       return 0;
                                     });
  controls->Player().OnLoad();
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.currentRow(), 0);
  EXPECT_EQ(label4.text(), QStringLiteral("音乐音量:90%"));

  buttons[3]->click();  // next: the GBK-named file opens by its own bytes
  EXPECT_EQ(list.currentRow(), 1);
  const std::string base = (dir / "Music").string() + "/";
  // Loading sent nothing, so index 0 is the close and index 1 the open.
  EXPECT_EQ(sent.at(1), "open " + base + gbkName + " type Waveaudio alias NOWMUSIC");
  sent.clear();
  buttons[5]->click();  // +
  // The stored 900 plus 100 makes 1000, shown as 100%; the minus click then brings it back to 900.
  EXPECT_EQ(label4.text(), QStringLiteral("音乐音量:100%"));
  buttons[4]->click();  // -
  buttons[2]->click();  // previous
  buttons[1]->click();  // stop
  buttons[0]->click();  // play
  EXPECT_EQ(list.currentRow(), 0);
  // Previous goes from row 1 to row 0 and sends no volume, while play ends with the stored 900.
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "setaudio NOWMUSIC volume to 1000", "setaudio NOWMUSIC volume to 900",
                      "close NOWMUSIC", "open " + base + "a.wav type Waveaudio alias NOWMUSIC",
                      "set NOWMUSIC time format milliseconds", "play NOWMUSIC", "close NOWMUSIC",
                      "close NOWMUSIC", "open " + base + "a.wav type Waveaudio alias NOWMUSIC",
                      "set NOWMUSIC time format milliseconds", "play NOWMUSIC",
                      "setaudio NOWMUSIC volume to 900"}));
}
