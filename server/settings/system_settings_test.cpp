/*
 * Runs load and save of the system settings against real files in a temporary folder, with a fake
 * speech component and a registry redirected into the same folder. The usual path is to write the
 * input files, load a SystemSettings, change Values() directly, save, and compare the files, the
 * registry and the SpeechState. Several tests then build a second object on the same folder,
 * because a load is what shows how the saved values read back. FakeClock and the record behind the
 * fake speech component belong to the fixture, so each test starts with new ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/ini_ok.h"
#include "platform/core/codepage.h"
#include "platform/core/test_support.h"
#include "platform/registry/autostart.h"
#include "platform/registry/regset.h"
#include "server/core/test_fakes.h"
#include "server/settings/system_settings.h"

namespace cafe::server {
namespace {

using cafe::testing::ReadBytes;
using cafe::testing::TempDir;
using cafe::testing::WriteBytes;

class SystemSettingsTest : public ::testing::Test {
 protected:
  // Both variables must be set before the first registry call, so that registry values and the
  // autostart entry land in this test's folder and not in the user's own configuration. The final
  // 1 overwrites a value left by an earlier test.
  void SetUp() override {
    setenv("CAFE_REGISTRY_FILE", (dir_ / "registry.txt").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    std::filesystem::create_directories(data_ / "Client");
  }
  std::string Ini(const char* key) { return GetIniValue(data_ / "SysTem.ini", "系统设置", key); }
  // The trailing spaces in Sel.txt, the blanks around the advertisement and its second line are
  // there on purpose: the tests check which of them survive a load.
  void WriteGoodFiles() {
    WriteBytes(data_ / "SysTem.ini",
               FromUtf8("[系统设置]\r\n广告播报=开启\r\n广告间隔=60分钟\r\n播 报 者=1\r\n播报速度=4\r\n"
                        "播报音量=70\r\n默认呼叫=号需要帮助\r\n"));
    WriteBytes(data_ / "Client/Sel.txt", FromUtf8("需要饮料  \r\n加钟\r\n"));
    WriteBytes(data_ / "Ad.txt", FromUtf8("  今日特价  \r\n第二行\r\n"));
  }

  // The declaration order matters: data_ is built from dir_, errors_ from data_ and clock_,
  // speech_ from record_, and members are initialized in the order they are declared.
  TempDir dir_;
  std::filesystem::path data_ = dir_ / "data";
  testing::FakeClock clock_;
  ErrorLog errors_{data_, clock_};
  testing::SpeechRecord record_;
  SpeechComponent speech_{testing::FakeSpeechFactory(record_)};
};

TEST_F(SystemSettingsTest, LoadShowsStoredValues) {
  WriteGoodFiles();
  SystemSettings s(data_, "服务端", errors_, speech_);
  s.Load();
  const SettingsValues& v = s.Values();
  EXPECT_FALSE(v.startWithLogin);
  EXPECT_EQ(v.adText, "今日特价");
  // Service lines are kept exactly as stored, trailing spaces included, while the advertisement
  // text above is trimmed and cut to its first line.
  EXPECT_EQ(v.services, (std::vector<std::string>{"需要饮料  ", "加钟"}));
  EXPECT_EQ(v.voices, record_.voices);
  EXPECT_EQ(v.voiceIndex, 1);
  EXPECT_EQ(v.speed, "4");
  EXPECT_EQ(v.volume, "7");
  EXPECT_EQ(v.defaultCall, "号需要帮助");
  // Load reports errors through the log alone, so the missing log file is the proof that it ran to
  // its end.
  EXPECT_FALSE(std::filesystem::exists(data_ / "HalvioLog.txt"));
}

TEST_F(SystemSettingsTest, RoundTripWritesFilesRegistryAndSpeechState) {
  WriteGoodFiles();
  SystemSettings s(data_, "服务端", errors_, speech_);
  s.Load();
  SettingsValues& v = s.Values();
  // The fields are assigned without MarkSet; that is enough here because the complete load has
  // already marked them all.
  v.startWithLogin = true;
  v.adInterval = "45";  // typed without a unit: minutes
  v.volume = "3";
  v.defaultCall = "  号机器要结账 ";
  std::string typed = "需要饮料";
  // The stored item has two trailing spaces and the typed one has none, yet they count as the
  // same.
  EXPECT_EQ(s.AddService(typed).text, "已经存在该服务内容了!");
  EXPECT_EQ(typed, "");
  typed = " 送水 ";
  EXPECT_EQ(s.AddService(typed).text, "添加服务内容成功!");
  std::string blank = "  ";
  EXPECT_EQ(s.AddService(blank).text, "请输入服务内容!");
  // Removes the loaded 需要饮料, which leaves 加钟 and the newly added 送水, stored without its blanks.
  s.RemoveService(0);
  v.adText = " 新广告 ";
  SpeechState state;
  SettingsMessage failure;
  ASSERT_TRUE(s.Save(state, failure)) << failure.text;

  EXPECT_EQ(Ini("广告间隔"), "45");
  // The shown 3 is stored as 30, and the speech state gets the same 30.
  EXPECT_EQ(Ini("播报音量"), "30");
  EXPECT_EQ(Ini("默认呼叫"), "号机器要结账");
  EXPECT_EQ(Ini("播 报 者"), "1");
  EXPECT_EQ(ReadBytes(data_ / "Client/Sel.txt"), FromUtf8("加钟\r\n送水\r\n"));
  // The advertisement keeps its outer spaces in the file, unlike the call text, which is trimmed
  // before it is written.
  EXPECT_EQ(ReadBytes(data_ / "Ad.txt"), FromUtf8(" 新广告 \r\n"));
  EXPECT_EQ(state.volume, 30);
  EXPECT_EQ(state.speed, 4);
  EXPECT_EQ(state.voice, "1");
  EXPECT_EQ(state.defaultCallText, "号机器要结账");
  // The start value ends up as an autostart entry file, and the entry names the data folder as an
  // argument.
  const std::string entry = ReadBytes(autostart::EntryFile(kRunValueName));
  EXPECT_NE(entry.find("--folder \"" + data_.string() + "\""), std::string::npos) << entry;

  // Opened again: the start value is seen; switched off and with empty lists, files go.
  SystemSettings again(data_, "服务端", errors_, speech_);
  again.Load();
  EXPECT_TRUE(again.Values().startWithLogin);
  EXPECT_EQ(again.Values().volume, "3");
  again.Values().startWithLogin = false;
  again.Values().services.clear();
  again.Values().adText = "   ";
  ASSERT_TRUE(again.Save(state, failure));
  EXPECT_FALSE(std::filesystem::exists(data_ / "Client/Sel.txt"));
  EXPECT_FALSE(std::filesystem::exists(data_ / "Ad.txt"));
  EXPECT_FALSE(std::filesystem::exists(autostart::EntryFile(kRunValueName)));
  // A default-constructed RegVariant is what a read of a missing value returns, so this confirms
  // the deletion.
  EXPECT_EQ(GetRegValue(kHkeyLocalMachine, kRunKeyPath, kRunValueName), RegVariant{});
}

TEST_F(SystemSettingsTest, FailedLoadWritesBackOnlyWhatWasRead) {
  WriteGoodFiles();
  // The registry value, Ad.txt and Sel.txt are read before the voices, so those fields are marked;
  // switch, interval, voice, speed and volume are not.
  record_.failCreation = true;  // no speech component: the load stops at the voice list
  SystemSettings s(data_, "服务端", errors_, speech_);
  s.Load();
  EXPECT_NE(ReadBytes(data_ / "HalvioLog.txt").find(FromUtf8("错误位置:系统设置载入")), std::string::npos);
  EXPECT_EQ(s.Values().defaultCall, "号需要帮助");
  SpeechState state;
  state.defaultCallText = "号需要帮助";
  SettingsMessage failure;
  ASSERT_TRUE(s.Save(state, failure));
  EXPECT_EQ(Ini("默认呼叫"), "号需要帮助");  // not the design text
  // SettingsValues holds an empty volume at this point; the stored 70 survives because the field
  // was never marked.
  EXPECT_EQ(Ini("播报音量"), "70");
  EXPECT_EQ(Ini("广告播报"), "开启");
  EXPECT_EQ(state.defaultCallText, "号需要帮助");
  EXPECT_EQ(ReadBytes(data_ / "Client/Sel.txt"), FromUtf8("需要饮料  \r\n加钟\r\n"));

  // A stored volume the strict conversion refuses stops the load, but the call text is read.
  record_.failCreation = false;
  // The speed is read before the volume, so it is loaded and marked before "abc" ends the load.
  WriteBytes(data_ / "SysTem.ini", FromUtf8("[系统设置]\r\n播报速度=3\r\n播报音量=abc\r\n默认呼叫=号好\r\n"));
  SystemSettings t(data_, "服务端", errors_, speech_);
  t.Load();
  EXPECT_EQ(t.Values().speed, "3");
  EXPECT_EQ(t.Values().defaultCall, "号好");
  t.Values().speed = "6";
  t.MarkSet(SettingsField::kSpeed);
  ASSERT_TRUE(t.Save(state, failure));
  // The changed speed is saved although the volume next to it could not be read; its text stays in
  // the file untouched.
  EXPECT_EQ(Ini("播报音量"), "abc");
  EXPECT_EQ(Ini("默认呼叫"), "号好");
  EXPECT_EQ(Ini("播报速度"), "6");
}

// What the call text box shows after the load, and what a save without edits stores.
TEST_F(SystemSettingsTest, DefaultCallTextIsShownAndSavedWhateverTheNumbers) {
  struct Case {
    const char* ini;  // SysTem.ini, nullptr for none (a first install)
    const char* shown;
    const char* stored;  // 默认呼叫 as read back after the save
    const char *speed, *volume;  // shown
  } cases[] = {
      {nullptr, kDesignCallText, kDesignCallText, "5", "10"},
      {"[系统设置]\r\n播报速度=2\r\n", kDesignCallText, kDesignCallText, "2", "10"},
      {"[系统设置]\r\n默认呼叫= \r\n播报速度=4\r\n播报音量=70\r\n", "", "", "4", "7"},
      {"[系统设置]\r\n默认呼叫=\"号请到前台\"\r\n播报音量=70\r\n", "号请到前台", "号请到前台", "5", "7"},
  };
  // The cases cover a missing file, a missing key, a blank key and a quoted value. The first two
  // show and then store the design text, the blank one stays empty, and the quotes are gone once
  // the value is read. Speed and volume come from the running state where the file has none: 5,
  // and 100 shown as "10".
  for (const Case& c : cases) {
    // A save creates the file, so the one from the previous case has to go before the case without
    // a file can mean a first install.
    std::filesystem::remove(data_ / "SysTem.ini");
    if (c.ini) WriteBytes(data_ / "SysTem.ini", FromUtf8(c.ini));
    // Made anew for each case, since Save writes the call text, speed and volume into it.
    SpeechState state;  // the main window's, with its first-install speed 5 and volume 100
    SystemSettings s(data_, "服务端", errors_, speech_);
    s.Load(&state);
    EXPECT_EQ(s.Values().defaultCall, c.shown) << c.shown;
    EXPECT_EQ(s.Values().speed, c.speed) << c.shown;
    EXPECT_EQ(s.Values().volume, c.volume) << c.shown;
    SettingsMessage failure;
    ASSERT_TRUE(s.Save(state, failure)) << failure.text;
    EXPECT_EQ(Ini("默认呼叫"), c.stored);
    EXPECT_EQ(state.defaultCallText, c.stored);
  }
}

TEST_F(SystemSettingsTest, RefusedSavesChangeNothing) {
  WriteGoodFiles();
  SystemSettings s(data_, "服务端", errors_, speech_);
  s.Load();
  SpeechState state;
  SettingsMessage failure;
  // None of these has a leading number above 0, which is what the check asks for. The stored
  // interval is still 60分钟 because the refusal comes before the first write.
  for (const char* interval : {"0", "-30分钟", "abc"}) {
    s.Values().adInterval = interval;
    EXPECT_FALSE(s.Save(state, failure)) << interval;
    EXPECT_EQ(failure.title, "错误");
    EXPECT_EQ(Ini("广告间隔"), "60分钟");
  }
  s.Values().adInterval = "关闭广告";
  // A Client folder that cannot be made: the save reports it and can be tried again.
  std::filesystem::remove_all(data_ / "Client");
  // A plain file now stands where the folder is needed, so Sel.txt cannot be written and the save
  // fails after the ini keys are done.
  WriteBytes(data_ / "Client", "not a folder");
  EXPECT_FALSE(s.Save(state, failure));
  EXPECT_FALSE(failure.text.empty());
  std::filesystem::remove(data_ / "Client");
  // The same object is saved again without a new load: the services are still in Values(), so
  // Sel.txt comes back with its old content.
  EXPECT_TRUE(s.Save(state, failure)) << failure.text;  // the missing folder is created
  EXPECT_EQ(ReadBytes(data_ / "Client/Sel.txt"), FromUtf8("需要饮料  \r\n加钟\r\n"));
  EXPECT_EQ(Ini("广告间隔"), "关闭广告");
}

}  // namespace
}  // namespace cafe::server
