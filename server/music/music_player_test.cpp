/*
 * Tests the play list, the music buttons and the load, tick and unload steps. Most tests use a
 * fixture whose sender records commands and gives a chosen mode as its answer, so they compare the
 * selection, the stored volume, the label and the exact commands. The last test plays short
 * generated tracks through the default command layer, to show that the end of a track is really
 * noticed.
 */
#include "server/music/music_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/ini_ok.h"
#include "platform/core/test_support.h"
#include "platform/media/test_wav.h"
#include "server/core/helpers.h"
#include "server/core/test_fakes.h"

namespace fs = std::filesystem;
using namespace cafe::server;
using namespace cafe::server::music;
using cafe::testing::TempDir;

namespace {

// Member order matters here: music_ refers to list_, player_ and errors_, and the callbacks write
// to sent_, label4_ and events_, so music_ is declared last and destroyed first.
class MusicTest : public ::testing::Test {
 protected:
  MusicTest()
      : errors_(dir_.path(), clock_),
        player_([this](const std::string& command, std::string& answer) {
          sent_.push_back(command);
          // Every command gets mode_ as its answer; only the status query makes use of it.
          answer = mode_;
          return 0;
        }),
        music_({dir_.path(), list_, player_, errors_,
                [this](const std::string& text) { label4_ = text; }, [this] { ++events_; }}) {}

  fs::path Ini() const { return dir_ / "SysTem.ini"; }
  std::string Stored() const { return cafe::GetIniValue(Ini(), kSystemSection, "音乐音量"); }
  void Store(const std::string& v) { cafe::SetIniValue(Ini(), kSystemSection, "音乐音量", v); }
  // The paths need not exist, since the recording sender opens no file.
  void Tracks(std::initializer_list<const char*> names) {
    for (auto n : names) list_.items.push_back(std::string("/m/") + n);
  }

  TempDir dir_;
  cafe::server::testing::FakeClock clock_;
  ErrorLog errors_;
  std::vector<std::string> sent_;
  std::string mode_ = "stopped";
  AudioPlayer player_;
  VectorPlayList list_;
  std::string label4_;
  int events_ = 0;
  MusicPlayer music_;
};

}  // namespace

TEST_F(MusicTest, FillListsFilesOfTheFolderInNameOrder) {
  const fs::path folder = dir_ / "Music";
  fs::create_directories(folder / "sub");
  for (auto name : {"b.mp3", "a.wav", ".hidden.ogg", "notes.txt"}) std::ofstream(folder / name) << "x";
  FillPlayList(folder.string(), list_, errors_, [this] { ++events_; });
  const std::string base = folder.string() + "/";
  // The order is by byte, so the dot of ".hidden.ogg" comes before "a". "notes.txt" is listed too,
  // because the file type is not checked here.
  EXPECT_EQ(list_.items, (std::vector<std::string>{base + ".hidden.ogg", base + "a.wav",
                                                   base + "b.mp3", base + "notes.txt"}));
  // One call for each file added; the subfolder "sub" does not count.
  EXPECT_EQ(events_, 4);

  VectorPlayList none;
  FillPlayList((dir_ / "gone").string(), none, errors_);
  FillPlayList("  ", none, errors_);
  EXPECT_TRUE(none.items.empty());
  // A missing or blank folder is an ordinary case and writes no error record.
  EXPECT_FALSE(fs::exists(dir_ / "HalvioLog.txt"));
}

TEST_F(MusicTest, LoadSelectsTheFirstTrackAndShowsTheVolume) {
  fs::create_directories(dir_ / "music");  // found without regard to case
  std::ofstream(dir_ / "music" / "a.wav") << "x";
  Store("550");
  music_.OnLoad();
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.current, 0);
  EXPECT_EQ(label4_, "音乐音量:55%");
  // Loading selects a track but sends no command; the device is first touched by play.
  EXPECT_TRUE(sent_.empty());

  // An empty folder: nothing selected, and play does nothing.
  VectorPlayList empty;
  // Both callbacks are empty functions here, which loading must accept.
  MusicPlayer other({dir_ / "elsewhere", empty, player_, errors_, {}, {}});
  other.OnLoad();
  EXPECT_EQ(empty.current, -1);
  for (auto step : {&MusicPlayer::OnPlay, &MusicPlayer::OnNext, &MusicPlayer::OnPrevious})
    (other.*step)();
  EXPECT_TRUE(sent_.empty());
}

TEST_F(MusicTest, PlayOpensTheSelectedTrackAtTheStoredVolume) {
  Tracks({"a.wav"});
  list_.items.push_back(" ");
  struct Case {
    const char* stored;  // nullptr: no key
    const char* volume;
  } cases[] = {{nullptr, "1000"}, {"550", "550"}, {"0", "1000"}, {"1001", "1000"}, {"12abc", "12"}};
  // The case without a key has to come first, because the later cases leave a stored value behind.
  for (auto c : cases) {
    if (c.stored) Store(c.stored);
    list_.current = 0;
    sent_.clear();
    music_.OnPlay();
    // The volume follows play on each click. A stored 0 or 1001 is out of range and becomes 1000,
    // and "12abc" counts as 12.
    EXPECT_EQ(sent_, (std::vector<std::string>{
                         "close NOWMUSIC", "open /m/a.wav type Waveaudio alias NOWMUSIC",
                         "set NOWMUSIC time format milliseconds", "play NOWMUSIC",
                         std::string("setaudio NOWMUSIC volume to ") + c.volume}))
        << (c.stored ? c.stored : "missing");
  }
  sent_.clear();
  list_.current = 1;  // a blank entry
  // Neither the blank entry nor the missing selection may send even the close, so a track that is
  // playing would go on.
  music_.OnPlay();
  list_.current = -1;
  music_.OnPlay();
  EXPECT_TRUE(sent_.empty());
  music_.OnStop();
  EXPECT_EQ(sent_, std::vector<std::string>{"close NOWMUSIC"});
}

TEST_F(MusicTest, PreviousAndNextWrapAndPlayWithoutTheStoredVolume) {
  Tracks({"a.wav", "b.wav", "c.wav"});
  struct Case {
    int from;
    bool next;
    int to;
  } cases[] = {{-1, true, 0}, {0, true, 1}, {2, true, 0}, {-1, false, 0},
               {0, false, 0}, {2, false, 1}};
  for (auto c : cases) {
    list_.current = c.from;
    sent_.clear();
    c.next ? music_.OnNext() : music_.OnPrevious();
    EXPECT_EQ(list_.current, c.to) << c.from << (c.next ? " next" : " previous");
    // Exactly four commands, close, open, set and play, show that no volume is sent; the assert
    // also protects the indexes used below.
    ASSERT_EQ(sent_.size(), 4u);
    EXPECT_EQ(sent_[1], "open " + list_.items[c.to] + " type Waveaudio alias NOWMUSIC");
    EXPECT_EQ(sent_[3], "play NOWMUSIC");
  }
}

TEST_F(MusicTest, VolumeStepsOfAHundredWithinOneToAThousand) {
  struct Case {
    const char* stored;  // nullptr: no key
    bool up;
    const char* after;   // stored afterwards; nullptr: still no key
    const char* label;
  } cases[] = {
      {"950", true, "950", "音乐音量:95%"},   {"900", true, "1000", "音乐音量:100%"},
      {"100", false, "100", "音乐音量:10%"},  {"150", false, "50", "音乐音量:5%"},
      {nullptr, true, "100", "音乐音量:10%"}, {nullptr, false, nullptr, "音乐音量:未知"},
      {"99999999999", false, "99999999999", "音乐音量:未知"},
  };
  for (auto c : cases) {
    // Each case starts without the ini file, so a null stored value really means a missing key.
    fs::remove(Ini());
    if (c.stored) Store(c.stored);
    sent_.clear();
    label4_.clear();
    c.up ? music_.OnVolumeUp() : music_.OnVolumeDown();
    const std::string id = std::string(c.stored ? c.stored : "missing") + (c.up ? " +" : " -");
    // A missing key reads as "", which is why a null after is compared with the empty string.
    EXPECT_EQ(Stored(), c.after ? c.after : "") << id;
    // A refused step leaves the stored text as it was: "950" up would be 1050. A missing key
    // counts as 0, so up stores 100 and down, at -100, stores nothing.
    const bool changed = c.after && (!c.stored || std::string(c.after) != c.stored);
    EXPECT_EQ(sent_, changed ? std::vector<std::string>{std::string("setaudio NOWMUSIC volume to ") + c.after}
                             : std::vector<std::string>{})
        << id;
    // The label is refreshed after a refused step as well, which is why it is cleared before each
    // click.
    EXPECT_EQ(label4_, c.label) << id;
  }
  EXPECT_FALSE(fs::exists(dir_ / "HalvioLog.txt"));
}

TEST_F(MusicTest, TickMovesOnOnlyAfterATrackEndedAndUnloadClosesWhilePlaying) {
  Tracks({"a.wav", "b.wav"});
  list_.current = 0;
  struct Case {
    const char* mode;
    int current;         // selection after the tick
    bool closedOnUnload;
  } cases[] = {{"playing", 0, true}, {"stopped", 1, false}, {"", 0, false}, {"paused", 0, false}};
  for (auto c : cases) {
    // The selection is reset for each case, because the "stopped" case moves it to 1.
    list_.current = 0;
    mode_ = c.mode;
    music_.OnTick();
    EXPECT_EQ(list_.current, c.current) << c.mode;
    sent_.clear();
    music_.OnUnload();
    // Unload always asks for the mode first, so the count is 2 with a close and 1 without.
    EXPECT_EQ(sent_.size(), c.closedOnUnload ? 2u : 1u) << c.mode;
    EXPECT_EQ(sent_.back(), c.closedOnUnload ? "close NOWMUSIC" : "status NOWMUSIC mode");
  }
}

// The real command-string layer with a fake audio sink: a short track plays to its end and
// the tick moves on to the next; after stop nothing advances.
TEST(MusicPlaybackTest, ShortTracksPlayToTheEndAndAdvance) {
  // The setting is for the whole process and stays in force after this test. With sync=true the
  // sink follows the clock, so a track takes its real time and can be seen playing.
  setenv("CAFE_AUDIO_SINK", "fakesink sync=true", 1);
  TempDir dir;
  fs::create_directories(dir / "Music");
  // The leading digits fix the play order, and the space puts a blank inside the path of the open
  // command.
  cafe::media::test::WriteToneWav(dir / "Music" / "1 first.wav", 0.3);
  cafe::media::test::WriteToneWav(dir / "Music" / "2 second.wav", 0.3);
  cafe::server::testing::FakeClock clock;
  ErrorLog errors(dir.path(), clock);
  AudioPlayer player;
  VectorPlayList list;
  MusicPlayer music({dir.path(), list, player, errors, {}, {}});
  music.OnLoad();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(player.GetMusicMode(), kModeOther);  // nothing open yet

  auto waitForEnd = [&] {
    // The limit turns a track that never ends into a failed test instead of an endless wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (player.GetMusicMode() != kModeStopped && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return player.GetMusicMode() == kModeStopped;
  };
  music.OnPlay();
  EXPECT_EQ(player.GetMusicMode(), kModePlaying);
  // The tick moves on only in the stopped mode, so going on without the end of the track would
  // prove nothing.
  ASSERT_TRUE(waitForEnd());
  music.OnTick();
  EXPECT_EQ(list.current, 1);
  EXPECT_EQ(player.GetMusicMode(), kModePlaying);
  ASSERT_TRUE(waitForEnd());
  music.OnTick();  // from the last track to the first
  EXPECT_EQ(list.current, 0);

  music.OnStop();
  // A closed device reports the other mode, not stopped. That difference keeps the next tick from
  // starting music after the user has stopped it.
  EXPECT_EQ(player.GetMusicMode(), kModeOther);
  music.OnTick();
  EXPECT_EQ(list.current, 0);
  EXPECT_EQ(player.GetMusicMode(), kModeOther);

  music.OnPlay();
  // The track has just begun, so unload finds it playing and closes it.
  music.OnUnload();
  EXPECT_EQ(player.GetMusicMode(), kModeOther);
}
