/*
 * Pins down the exact command strings an AudioPlayer sends, with a recording sender in place of
 * the command-string layer. Each test hands the recorder's sender to a player, calls its methods
 * and compares the recorded list, so the wording and the order of the commands both count. Answers
 * and error numbers are set on the recorder before the call that should meet them.
 */
#include "server/music/audio_player.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace cafe::server::music;

namespace {
// Records every command and answers from a table.
struct Recorder {
  std::vector<std::string> sent;
  std::map<std::string, int> errors;        // command prefix -> error number
  std::string modeAnswer = "stopped";
  // The lambda holds this, so the recorder must stay in place for as long as the player uses it.
  CommandSender Sender() {
    return [this](const std::string& command, std::string& answer) {
      sent.push_back(command);
      answer = command == "status NOWMUSIC mode" ? modeAnswer : "";
      // The command is already recorded at this point, so a failed command shows in sent as well.
      for (const auto& [prefix, error] : errors)
        if (command.starts_with(prefix)) return error;
      return 0;
    };
  }
};
}  // namespace

TEST(AudioPlayerTest, OpenSendsTheCommandOfTheFileEnding) {
  struct Case {
    const char* path;
    const char* open;  // nullptr: nothing is opened
  } cases[] = {
      {"/m/a.mid", "open /m/a.mid type Sequencer alias NOWMUSIC"},
      {"/m/a.RMI", "open /m/a.RMI type Sequencer alias NOWMUSIC"},
      {"/m/a.kar.midi", "open /m/a.kar.midi type Sequencer alias NOWMUSIC"},  // "IDI"
      {"/m/a.wav", "open /m/a.wav type Waveaudio alias NOWMUSIC"},
      {"/m/a.mp3", "open /m/a.mp3 type MPEGVideo alias NOWMUSIC style overlapped "},
      {"/m/my song.ogg", "open /m/my song.ogg type MPEGVideo alias NOWMUSIC style overlapped "},
      {"/m/a.wma", "open /m/a.wma type MPEGVideo alias NOWMUSIC style overlapped "},
      {"/m/a.wm", "open /m/a.wm type MPEGVideo2 alias NOWMUSIC style overlapped "},
      {"/m/a.asx", "open /m/a.asx type MPEGVideo2 alias NOWMUSIC style overlapped "},
      {"/m/a.wmp", "open /m/a.wmp type MPEGVideo2 alias NOWMUSIC style overlapped "},
      {"/m/a.rm", nullptr},
      {"/m/a.RAM", nullptr},
      {"/m/a.ra", nullptr},
      {"/m/a.mvb", nullptr},
  };
  for (const auto& c : cases) {
    Recorder r;
    AudioPlayer player(r.Sender());
    const bool opened = player.OpenMusic(c.path, 0);
    // The close is sent even by a fresh player. For a refused type it is the only command:
    // "/m/a.rm" gives just "close NOWMUSIC" and false.
    std::vector<std::string> expected = {"close NOWMUSIC"};
    if (c.open) expected.insert(expected.end(), {c.open, "set NOWMUSIC time format milliseconds"});
    EXPECT_EQ(r.sent, expected) << c.path;
    EXPECT_EQ(opened, c.open != nullptr) << c.path;
  }
  // Two characters are too few for a three-character ending, so the type falls back to MPEGVideo.
  EXPECT_EQ(MciDeviceType("ab"), "MPEGVideo");
}

TEST(AudioPlayerTest, AFailedOpenStillSetsTheTimeFormat) {
  Recorder r;
  r.errors["open "] = 296;
  r.errors["close "] = 263;  // no device open yet
  AudioPlayer player(r.Sender());
  // The failing close and open do not end the sequence; the result is false because of the open
  // alone.
  EXPECT_FALSE(player.OpenMusic("/m/notes.txt", 0));
  EXPECT_EQ(r.sent.back(), "set NOWMUSIC time format milliseconds");
  EXPECT_FALSE(player.CloseMusic());
}

TEST(AudioPlayerTest, OtherCommandsAndModeCodes) {
  Recorder r;
  AudioPlayer player(r.Sender());
  EXPECT_TRUE(player.PlayMusic());
  EXPECT_TRUE(player.SetMusicVolume(550));
  EXPECT_TRUE(player.CloseMusic());
  EXPECT_EQ(r.sent, (std::vector<std::string>{"play NOWMUSIC", "setaudio NOWMUSIC volume to 550",
                                              "close NOWMUSIC"}));
  struct Case {
    const char* answer;
    int mode;
  } modes[] = {{"playing", 3}, {"播放", 3}, {"stopped", 1}, {"停止", 1},
               {"paused", 2},  {"not ready", 2}, {"", 2}, {"Playing", 2}};
  // The answer is matched whole and with regard to case, so "Playing" gives 2 where "playing"
  // gives 3.
  for (auto c : modes) {
    r.modeAnswer = c.answer;
    EXPECT_EQ(player.GetMusicMode(), c.mode) << c.answer;
  }
}
