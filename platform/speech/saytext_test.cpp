/*
 * Drives the speech component through installing, registering, creating and speaking, with a
 * temporary program folder and system folder made afresh for each test. The environment steers
 * where things go: the system folder, a fake audio sink and, once a test sets it, the folder that
 * receives WAV files. Speak returns before the speech is made, so tests wait for numbered files to
 * appear and judge the speech by its length. Because one worker takes the texts in order, a file
 * with a higher number shows that the earlier texts are done with.
 */
#include "saytext.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <tuple>

#include "component.h"
#include "saytext_ids.h"

namespace fs = std::filesystem;
using namespace cafe::speech;

namespace {

struct WavInfo {
  bool riff = false;
  int rate = 0;
  double seconds = 0;
};

WavInfo ReadWav(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WavInfo info;
  if (data.size() < 44) return info;
  // Reads four bytes, lowest first. The casts to unsigned char keep bytes above 0x7F from being
  // sign-extended: 22 56 00 00 gives 0x5622, which is 22050.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
  };
  info.riff = data.compare(0, 4, "RIFF") == 0 && data.compare(8, 8, "WAVEfmt ") == 0 &&
              u32(40) == data.size() - 44;
  info.rate = static_cast<int>(u32(24));
  // Two bytes a sample and one channel are assumed: 44100 bytes after the 44-byte header at rate
  // 22050 make 1.0 second.
  if (info.rate > 0) info.seconds = (data.size() - 44) / 2.0 / info.rate;
  return info;
}

bool WaitFor(const fs::path& file, int seconds = 60) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class SayTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cafe_saytext_XXXXXX";
    dir_ = mkdtemp(tmpl);
    program_ = dir_ / "program";
    wav_ = dir_ / "wav";
    fs::create_directories(program_);
    fs::copy_file(SAYTEXT_DLL, program_ / kSayTextFile);
    setenv("CAFE_SYSTEM_DIR", (dir_ / "system").c_str(), 1);
    // sync=true makes the sink keep to the clock, so playing takes as long as real speech would
    // and the stop test has something to cut.
    setenv("CAFE_AUDIO_SINK", "fakesink sync=true", 1);
    unsetenv("SAYTEXT_WAV_DIR");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<ISayText> Installed() {
    std::string error;
    EXPECT_TRUE(InstallComponent(program_, error)) << error;
    auto say = CreateSayText(error);
    EXPECT_TRUE(say) << error;
    return say;
  }

  fs::path dir_, program_, wav_;
};

}  // namespace

TEST_F(SayTextTest, InstallCopiesAndRegistersOnce) {
  std::string error;
  ASSERT_TRUE(InstallComponent(program_, error)) << error;
  const fs::path installed = SystemFolder() / kSayTextFile;
  EXPECT_TRUE(fs::is_regular_file(installed));
  EXPECT_EQ(cafe::component::RegisteredLibrary(kSayTextClassId), installed);

  // An installed copy is kept: a changed program folder file is not copied again.
  std::ofstream(program_ / kSayTextFile, std::ios::app) << "x";
  ASSERT_TRUE(InstallComponent(program_, error)) << error;
  // One byte was appended to the program folder's file after the first install, so a difference of
  // exactly 1 shows that the installed copy is the old one.
  EXPECT_EQ(fs::file_size(installed) + 1, fs::file_size(program_ / kSayTextFile));

  // A copy left unregistered (say, by an earlier failed registration) is registered.
  fs::remove(cafe::component::RegistryFile());
  ASSERT_TRUE(InstallComponent(dir_ / "empty", error)) << error;
  EXPECT_EQ(cafe::component::RegisteredLibrary(kSayTextClassId), installed);
}

TEST_F(SayTextTest, AnUnsafeProgramFolderFileIsNotInstalled) {
  for (const auto& [name, fileMode, folderMode] :
       {std::tuple{"file writable by others", 0777, 0755}, {"folder writable by others", 0755, 0777}}) {
    // Both modes are set in each round, so the second round has a proper file again and the
    // refusal can come from the folder alone.
    chmod((program_ / kSayTextFile).c_str(), fileMode);
    chmod(program_.c_str(), folderMode);
    std::string error;
    EXPECT_FALSE(InstallComponent(program_, error)) << name;
    EXPECT_NE(error.find("writable by others"), std::string::npos) << name << ": " << error;
    EXPECT_FALSE(fs::exists(SystemFolder() / kSayTextFile)) << name;
    EXPECT_FALSE(cafe::component::RegisteredLibrary(kSayTextClassId)) << name;
  }
}

TEST_F(SayTextTest, NothingToInstallAndCreationFailures) {
  std::string error;
  EXPECT_TRUE(InstallComponent(dir_ / "empty", error)) << error;
  EXPECT_FALSE(fs::exists(SystemFolder() / kSayTextFile));
  // Not registered, and the test binary has no saytext.dll beside it.
  EXPECT_EQ(CreateSayText(error), nullptr);
  EXPECT_NE(error.find("not registered"), std::string::npos) << error;

  fs::create_directories(SystemFolder());
  std::ofstream(cafe::component::RegistryFile())
      << kSayTextClassId << "=" << (dir_ / "gone" / kSayTextFile).string() << "\n";
  // The record now exists but its file does not, and there is still no copy beside the binary, so
  // the error speaks of a file not found rather than of a missing registration.
  EXPECT_EQ(CreateSayText(error), nullptr);
  EXPECT_NE(error.find("not found"), std::string::npos) << error;
}

TEST_F(SayTextTest, VoiceListStartsWithMandarin) {
  auto say = Installed();
  ASSERT_TRUE(say);
  const int count = say->GetVoiceCount();
  ASSERT_GT(count, 1);
  EXPECT_EQ(say->GetVoiceName(1), "普通话 (Chinese Mandarin)");
  EXPECT_NE(say->GetVoiceName(count), "");
  EXPECT_EQ(say->GetVoiceName(0), "");
  EXPECT_EQ(say->GetVoiceName(count + 1), "");
}

TEST_F(SayTextTest, EachSpeakWritesTheNextWavFile) {
  auto say = Installed();
  ASSERT_TRUE(say);
  setenv("SAYTEXT_WAV_DIR", wav_.c_str(), 1);
  say->Speak("请注意.5号请到前台", 1, 100, 5, 0);
  say->Speak("好", 1, 100, 5, -1);  // no voice chosen: Mandarin
  ASSERT_TRUE(WaitFor(wav_ / "0002.wav"));
  const WavInfo first = ReadWav(wav_ / "0001.wav"), second = ReadWav(wav_ / "0002.wav");
  EXPECT_TRUE(first.riff);
  EXPECT_EQ(first.rate, 22050);
  EXPECT_GT(first.seconds, 1.0);
  EXPECT_LT(first.seconds, 8.0);
  EXPECT_GT(second.seconds, 0.1);
  EXPECT_LT(second.seconds, first.seconds / 2);

  // A fresh instance goes on with the numbering.
  say = Installed();
  say->Speak("好", 1, 100, 5, 0);
  EXPECT_TRUE(WaitFor(wav_ / "0003.wav"));
}

TEST_F(SayTextTest, StopCutsSpeechAtOnceAndDropsTheQueue) {
  auto say = Installed();
  ASSERT_TRUE(say);
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += "请注意.5号请到前台.";
  say->Speak(longText, 1, 100, 0, 0);  // about a minute, played through the fake sink
  // Speak reads the variable at the call, so the long text already posted is still played while
  // the later ones go to files.
  setenv("SAYTEXT_WAV_DIR", wav_.c_str(), 1);
  say->Speak("好", 1, 100, 5, 0);      // queued behind it
  // Gives the worker time to take the long text, so that the stop has to cut speech under way as
  // well as empty the queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  say->StopSpeaking();
  say->Speak("请注意.5号请到前台", 1, 100, 5, 0);
  // Well before the long text could have ended; the dropped "好" never became 0001.wav.
  ASSERT_TRUE(WaitFor(wav_ / "0001.wav", 30));
  EXPECT_GT(ReadWav(wav_ / "0001.wav").seconds, 1.0);
}

TEST_F(SayTextTest, PlayingWithoutAWorkingSinkFailsQuietly) {
  auto say = Installed();
  ASSERT_TRUE(say);
  setenv("CAFE_AUDIO_SINK", "nosuchsink", 1);
  say->Speak("请注意", 1, 100, 5, 0);
  setenv("SAYTEXT_WAV_DIR", wav_.c_str(), 1);
  say->Speak("好", 1, 100, 5, 0);
  // The first text was posted with no WAV folder, so 0001.wav can come from the second one alone
  // and shows that the worker went on after the failed playback.
  EXPECT_TRUE(WaitFor(wav_ / "0001.wav"));
}
