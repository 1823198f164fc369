/*
 * Checks typed registry values against a store file in a temporary folder, and the autostart
 * entries that follow from Run values. The fixture points the environment at that folder before a
 * test body runs, so store and entries stay out of the user's own configuration. Typed calls are
 * used where the round trip matters, and raw store calls where exact bytes must be planted or
 * inspected. The later tests cover text expansion and how a program path becomes an Exec line.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/test_support.h"
#include "platform/registry/autostart.h"
#include "platform/registry/registry.h"
#include "platform/registry/regset.h"

namespace cafe {
namespace {

using testing::ReadBytes;
using testing::TempDir;

class RegistryTest : public ::testing::Test {
 protected:
  // The variables belong to the whole process and outlive a test, so they are set again here with
  // overwrite on. Each test has its own fixture object and so begins with a new folder and no
  // stored values.
  void SetUp() override {
    setenv("CAFE_REGISTRY_FILE", (dir_ / "registry.txt").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  TempDir dir_;
};

constexpr const char* kKey = "SOFTWARE\\Cafe\\Test";

TEST_F(RegistryTest, ValuesRoundTripByKind) {
  struct Case {
    RegVariant value;
    int selector;
    RegVariant expected;
  } cases[] = {
      {std::string("C:\\程序\\服务端.EXE"), 0, std::string("C:\\程序\\服务端.EXE")},
      {std::string(""), 0, std::string("")},
      {std::int32_t{-2}, 0, std::int32_t{-2}},
      {std::vector<std::uint8_t>{0, 1, 0xff}, 0, std::vector<std::uint8_t>{0, 1, 0xff}},
      {std::string("a"), 2, std::string("a")},  // the last character survives the read
  };
  // The cases share one value name, so each write also has to replace the type and bytes left by
  // the case before.
  for (const auto& c : cases) {
    ASSERT_TRUE(SetRegValue(kHkeyLocalMachine, kKey, "v", c.value, c.selector));
    EXPECT_EQ(GetRegValue(kHkeyLocalMachine, kKey, "v"), c.expected);
  }
  // An empty variant has no stored form, so the write is refused.
  EXPECT_FALSE(SetRegValue(kHkeyLocalMachine, kKey, "v", RegVariant{}, 0));
}

TEST_F(RegistryTest, StoredBytesAreCodePageTextWithOneNul) {
  ASSERT_TRUE(SetRegValue(kHkeyLocalMachine, kKey, "v", std::string("呼叫"), 0));
  auto raw = reg::Query(kHkeyLocalMachine, kKey, "v");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, reg::Type::Sz);
  // The length 5 is given because the literal holds a NUL: two characters of two bytes each, then
  // the terminator.
  EXPECT_EQ(std::string(raw->data.begin(), raw->data.end()), std::string("\xba\xf4\xbd\xd0\0", 5));
}

TEST_F(RegistryTest, ReadsOtherTypesAndDefaults) {
  // Read as little-endian these bytes give 0x02010000; swapping them gives the expected 0x0102.
  reg::Set(kHkeyLocalMachine, kKey, "be", {reg::Type::DwordBigEndian, {0, 0, 1, 2}});
  EXPECT_EQ(GetRegValue(kHkeyLocalMachine, kKey, "be"), RegVariant(std::int32_t{0x0102}));
  setenv("CAFE_REG_T", "x", 1);
  SetRegValue(kHkeyLocalMachine, kKey, "ex", std::string("%CAFE_REG_T%/%NOPE_UNSET%"), 1);
  EXPECT_EQ(GetRegValue(kHkeyLocalMachine, kKey, "ex"), RegVariant(std::string("x/%NOPE_UNSET%")));
  // Once the closing NUL is dropped, a lone lead byte is left, the conversion fails and the
  // caller's default comes back.
  reg::Set(kHkeyLocalMachine, kKey, "bad", {reg::Type::Sz, {0x81, 0}});  // half a character
  EXPECT_EQ(GetRegValue(kHkeyLocalMachine, kKey, "bad", std::string("d")), RegVariant(std::string("d")));
  EXPECT_EQ(GetRegValue(kHkeyLocalMachine, kKey, "missing", std::int32_t{7}), RegVariant(std::int32_t{7}));
  // With no default passed, a missing key yields the empty variant.
  EXPECT_EQ(GetRegValue(kHkeyLocalMachine, "NO\\SUCH", "v"), RegVariant{});
}

TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndDeleteReports) {
  SetRegValue(kHkeyLocalMachine, kKey, "Value", std::int32_t{1}, 0);
  EXPECT_EQ(GetRegValue("hkey_local_machine", "software\\cafe\\TEST", "VALUE"), RegVariant(std::int32_t{1}));
  EXPECT_TRUE(DeleteRegValue(kHkeyLocalMachine, "Software\\Cafe\\Test", "value"));
  EXPECT_FALSE(DeleteRegValue(kHkeyLocalMachine, kKey, "Value"));
  EXPECT_EQ(GetRegValue(kHkeyLocalMachine, kKey, "Value"), RegVariant{});
}

TEST_F(RegistryTest, UnwritableStoreFails) {
  // A plain file in the place of the parent folder blocks the write even for a privileged user,
  // which permission bits would not.
  testing::WriteBytes(dir_ / "file", "");
  setenv("CAFE_REGISTRY_FILE", (dir_ / "file" / "registry.txt").c_str(), 1);  // parent is a file
  EXPECT_FALSE(SetRegValue(kHkeyLocalMachine, kKey, "v", std::int32_t{1}, 0));
  EXPECT_EQ(GetRegValue(kHkeyLocalMachine, kKey, "v"), RegVariant{});
}

TEST(ExpandEnvText, Cases) {
  setenv("CAFE_A", "aa", 1);
  unsetenv("CAFE_UNSET");
  // The unset name followed by a set one shows that a closing percent sign is looked at again as a
  // possible opening one. Lone and doubled signs must come through unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"plain", "plain"}, {"%CAFE_A%", "aa"}, {"x%CAFE_A%y%CAFE_A%", "xaayaa"},
      {"%CAFE_UNSET%%CAFE_A%", "%CAFE_UNSET%aa"}, {"50%", "50%"}, {"%%", "%%"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(ExpandEnvText(in), out) << in;
  EXPECT_EQ(SwapLongBytes(0x11223344u), 0x44332211u);
}

TEST_F(RegistryTest, RunValueMirrorsAutostartEntry) {
  // The value names "<folder>/<name>.EXE"; the real executable is "<folder>/<name>".
  const auto exe = dir_ / "服务端";
  testing::WriteBytes(exe, "#!/bin/sh\n");
  const std::string value = (dir_.path() / "服务端.EXE").string();
  // Writing under the Run key has a second effect beyond the store: a desktop entry named after
  // the value.
  ASSERT_TRUE(SetRegValue(kHkeyLocalMachine, kRunKeyPath, "语音呼叫系统", value, 0));
  const auto entry = dir_.path() / "autostart" / "语音呼叫系统.desktop";
  const std::string text = ReadBytes(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // The entry must name the file that exists, without the .EXE ending the value carries.
  EXPECT_NE(text.find("Exec=\"" + exe.string() + "\"\n"), std::string::npos) << text;
  ASSERT_TRUE(DeleteRegValue(kHkeyLocalMachine, kRunKeyPath, "语音呼叫系统"));
  EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(RegistryTest, ExecLineQuotesAndFallsBackToRunningProgram) {
  const auto odd = dir_ / "a b$\"%";
  std::filesystem::create_directory(odd);
  testing::WriteBytes(odd / "prog", "");
  // Two layers of escaping meet here: the quoted argument puts a backslash before $ and the double
  // quote, and the desktop file's string rules double that backslash. A percent sign is doubled
  // because a single one would start a field code.
  EXPECT_EQ(autostart::ExecLine((odd / "prog.exe").string()),
            "\"" + dir_.path().string() + "/a b\\\\$\\\\\"%%/prog\"");
  // No such program in the folder: the running one, told which folder is its data folder.
  const std::string line = autostart::ExecLine((dir_.path() / "data" / "服务端.EXE").string());
  EXPECT_NE(line.find(" --folder \"" + (dir_.path() / "data").string() + "\""), std::string::npos) << line;
  // A desktop entry value takes one line, so a line break in it must be refused.
  EXPECT_FALSE(autostart::Write("x", "bad\nvalue"));
}

}  // namespace
}  // namespace cafe
