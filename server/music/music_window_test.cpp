// The music player attached to the real main window, as the server program attaches it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <thread>

#include "common/ini_ok.h"
#include "platform/core/codepage.h"
#include "platform/core/test_support.h"
#include "platform/media/test_wav.h"
#include "server/core/helpers.h"
#include "server/core/test_fakes.h"
#include "server/music/music_controls.h"
#include "server/windows/main_window.h"

namespace fs = std::filesystem;
using namespace cafe::server;

// Follows a track through the whole window: load, a button click, real playback, the queue tick, a
// volume step and unload. The steps build on each other, so a failure early on makes the later
// checks meaningless.
TEST(MusicWindowTest, PlayedTrackEndsAndTheTickMovesToTheNext) {
  static int argc = 1;
  static char name[] = "server_music_window_test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  setenv("CAFE_AUDIO_SINK", "fakesink sync=true", 1);

  cafe::testing::TempDir dir;
  fs::create_directories(dir / "Client");
  fs::create_directories(dir / "Music");
  cafe::media::test::WriteToneWav(dir / "Music" / "a.wav", 0.3);
  cafe::media::test::WriteToneWav(dir / "Music" / "b.wav", 0.3);
  // The text is converted from UTF-8 before it is written as raw bytes, with CR LF line ends.
  cafe::testing::WriteBytes(dir / "SysTem.ini",
                            cafe::FromUtf8("[系统设置]\r\n播报速度=5\r\n播报音量=100\r\n音乐音量=500\r\n"));
  cafe::server::testing::FakeClock clock;
  cafe::server::testing::FakeMessages messages;
  cafe::server::testing::SpeechRecord speech;
  MainWindow window(dir.path(), cafe::server::testing::FakeSpeechFactory(speech), messages, clock);
  // The window is the parent and deletes the controls, so there is no delete here. The buttons are
  // numbered from 1 but the array from 0, so MusicButton(1) is the play button.
  auto* music = new music::MusicControls(
      dir.path(), window.Server().Errors(), window.PlayList(), window.MusicVolumeLabel(),
      {window.MusicButton(1), window.MusicButton(2), window.MusicButton(3), window.MusicButton(4),
       window.MusicButton(5), window.MusicButton(6)},
      &window);
  // The steps must be set before Load, because the play list is filled by the player's OnLoad,
  // which the window reaches through them.
  window.Server().SetMusicSteps(music->Player());
  window.Load();
  ASSERT_EQ(window.PlayList()->count(), 2);
  EXPECT_EQ(window.PlayList()->currentRow(), 0);
  EXPECT_TRUE(window.PlayList()->isHidden());
  // The stored 500 of at most 1000 is shown as 50%.
  EXPECT_EQ(window.MusicVolumeLabel()->text(), QStringLiteral("音乐音量:50%"));

  // The alias belongs to the command layer and not to one AudioPlayer, so a second player can read
  // the mode of the first one's track.
  music::AudioPlayer device;  // the same "NOWMUSIC" device, seen from outside
  window.MusicButton(1)->click();
  EXPECT_EQ(device.GetMusicMode(), music::kModePlaying);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (device.GetMusicMode() != music::kModeStopped && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Waiting may also have ended at the time limit, so the mode is checked again before the tick
  // that depends on it.
  ASSERT_EQ(device.GetMusicMode(), music::kModeStopped);
  // The queue tick reaches the player's OnTick, which selects row 1 and plays it.
  window.Server().OnQueueTick();
  EXPECT_EQ(window.PlayList()->currentRow(), 1);
  EXPECT_EQ(device.GetMusicMode(), music::kModePlaying);

  window.MusicButton(6)->click();  // +
  // The click adds 100 to the stored 500 and writes the sum back to the file.
  EXPECT_EQ(cafe::GetIniValue(dir / "SysTem.ini", kSystemSection, "音乐音量"), "600");
  EXPECT_EQ(window.MusicVolumeLabel()->text(), QStringLiteral("音乐音量:60%"));
  // Unload closes the device while it plays.
  window.Server().Unload();
  EXPECT_EQ(device.GetMusicMode(), music::kModeOther);
}
