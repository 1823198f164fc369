/*
 * Drives the command layer as a caller would, with strings only, and checks return numbers and
 * answers. The fixture makes a short tone file for each test and sends the audio to a fake sink,
 * so no sound hardware is needed. Because the device map belongs to the process, each test closes
 * everything at its end.
 */
#include "mci.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "test_wav.h"

namespace fs = std::filesystem;
using namespace cafe::media;

namespace {

// Keeps the last answer in answer_, which Send overwrites, so a test must look at it before
// sending anything else.
class MciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A char array, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/cafe_mci_XXXXXX";
    dir_ = mkdtemp(tmpl);
    // With sync=true the sink follows the clock, so a 0.3 second tone really takes that long and
    // "playing" can be observed. It must be set before the first open, which reads the variable.
    setenv("CAFE_AUDIO_SINK", "fakesink sync=true", 1);
    wav_ = dir_ / "short tone.wav";  // a blank in the name, as music files often have
    test::WriteToneWav(wav_, 0.3);
  }
  void TearDown() override {
    // Releases the pipelines before their files go and frees the alias for the next test.
    Send("close all");
    fs::remove_all(dir_);
  }
  int Send(const std::string& command) { return SendCommandString(command, answer_); }
  std::string Mode() {
    // The result is ignored on purpose: on failure the answer is empty, and tests compare against
    // that.
    Send("status NOWMUSIC mode");
    return answer_;
  }
  bool WaitForMode(const std::string& mode) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polling is what makes the change visible, since each status command reads the pipeline's
    // pending messages. The deadline turns a stuck pipeline into a failed test instead of a hang.
    while (Mode() != mode) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  fs::path dir_, wav_;
  std::string answer_;
};

}  // namespace

TEST_F(MciTest, TrackPlaysToItsEndAndReportsStopped) {
  ASSERT_EQ(Send("open " + wav_.string() + " type Waveaudio alias NOWMUSIC"), 0);
  EXPECT_EQ(Send("set NOWMUSIC time format milliseconds"), 0);
  EXPECT_EQ(Mode(), "stopped");  // opened, not yet played
  EXPECT_EQ(Send("play NOWMUSIC"), 0);
  EXPECT_EQ(answer_, "");
  EXPECT_EQ(Mode(), "playing");
  EXPECT_EQ(Send("setaudio NOWMUSIC volume to 500"), 0);
  ASSERT_TRUE(WaitForMode("stopped"));
  // Played again after its end, it starts over.
  EXPECT_EQ(Send("play NOWMUSIC"), 0);
  EXPECT_EQ(Mode(), "playing");
  ASSERT_TRUE(WaitForMode("stopped"));

  EXPECT_EQ(Send("close NOWMUSIC"), 0);
  EXPECT_EQ(Send("status NOWMUSIC mode"), mci::kInvalidDeviceName);
  // The answer is cleared at the start of each command, so the last "stopped" does not linger.
  EXPECT_EQ(answer_, "");
  EXPECT_EQ(Send("close NOWMUSIC"), mci::kInvalidDeviceName);
}

TEST_F(MciTest, OpenReadsKeywordsFromTheEnd) {
  // Any device type plays what GStreamer can play; style and case do not matter.
  EXPECT_EQ(Send("open " + wav_.string() + " type MPEGVideo alias NOWMUSIC style overlapped "), 0);
  // Verb and alias both differ in case from the open command, yet reach the same device.
  EXPECT_EQ(Send("PLAY nowmusic"), 0);
  EXPECT_EQ(Mode(), "playing");
  EXPECT_EQ(Send("open " + wav_.string() + " type mpegvideo2 alias NOWMUSIC"), mci::kDuplicateAlias);
  // The same file may be open twice under different aliases; the quotes are stripped from the
  // name.
  EXPECT_EQ(Send("open \"" + wav_.string() + "\" alias second"), 0);
  EXPECT_EQ(Send("status second ready"), 0);
  EXPECT_EQ(answer_, "true");
  EXPECT_EQ(Send("close all"), 0);
  EXPECT_EQ(Send("status second mode"), mci::kInvalidDeviceName);

  // Words of the file name that look like keywords stay part of it.
  const fs::path odd = dir_ / "my alias x.wav";
  fs::copy_file(wav_, odd);
  // Backward parsing stops at the second "alias", the one inside the file name.
  EXPECT_EQ(Send("open " + odd.string() + " type Waveaudio alias NOWMUSIC"), 0);
  EXPECT_EQ(Mode(), "stopped");
}

TEST_F(MciTest, FailuresAreReportedByNumber) {
  const fs::path text = dir_ / "notes.mp3";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // open.
  std::ofstream(text) << "this is no music at all\n";
  struct Case {
    std::string command;
    int error;
  } cases[] = {
      {"open " + text.string() + " type MPEGVideo alias NOWMUSIC", mci::kCannotPlayFile},
      {"open " + (dir_ / "gone.wav").string() + " type Waveaudio alias NOWMUSIC", mci::kFileNotFound},
      {"open " + wav_.string() + " type RealPlayer alias NOWMUSIC", mci::kInvalidDeviceName},
      {"open type Waveaudio alias NOWMUSIC", mci::kMissingParameter},
      {"play NOWMUSIC", mci::kInvalidDeviceName},
      {"", mci::kMissingCommandString},
      {"rewind NOWMUSIC", mci::kUnrecognizedCommand},
  };
  for (const auto& c : cases) EXPECT_EQ(Send(c.command), c.error) << c.command;
  EXPECT_EQ(Mode(), "");  // a failed open leaves no device

  ASSERT_EQ(Send("open " + wav_.string() + " type Waveaudio alias NOWMUSIC"), 0);
  // These need an open device, since the alias is looked up before the arguments are checked.
  // "volume 500" lacks "to" and has only four words, hence a missing parameter and not a wrong
  // keyword.
  const Case onDevice[] = {
      {"setaudio NOWMUSIC volume to 1001", mci::kOutOfRange},
      {"setaudio NOWMUSIC volume to loud", mci::kBadConstant},
      {"setaudio NOWMUSIC volume 500", mci::kMissingParameter},
      {"set NOWMUSIC time format frames", mci::kBadConstant},
      {"status NOWMUSIC length", mci::kUnrecognizedKeyword},
      {"play NOWMUSIC from 0", mci::kUnrecognizedKeyword},
  };
  for (const auto& c : onDevice) EXPECT_EQ(Send(c.command), c.error) << c.command;
  // None of the refused commands may have started the track.
  EXPECT_EQ(Mode(), "stopped");
}
