/*
 * Checks the INI helpers on files in a temporary directory: reading against bytes written by hand,
 * then writing, removing and reading back. Expected values are UTF-8 while the file bytes are GB,
 * so the conversion is tested as well.
 */
#include "common/ini_ok.h"

#include <gtest/gtest.h>

#include "platform/core/test_support.h"

namespace cafe {
namespace {

using cafe::testing::ReadBytes;
using cafe::testing::TempDir;
using cafe::testing::WriteBytes;

TEST(IniOk, GetIniValueCases) {
  TempDir dir;
  const auto file = dir / "Client.INI";
  // [呼号设置] in GB, rules with blanks, an empty value, a value equal to its key, and a
  // call number whose GB trail bytes are "|" and "\".
  WriteBytes(file,
             "[\xBA\xF4\xBA\xC5\xC9\xE8\xD6\xC3]\r\n\r\n"
             "192.168.0.5 =  5\xBA\xC5  \r\n"
             "192.168.0.6=\r\n"
             "192.168.0.7=   \r\n"
             "192.168.0.8=192.168.0.8\r\n"
             "192.168.0.9=\x81\x7C\x95\x5C\r\n");
  // An absent key, an empty value, a value of blanks and a value equal to its key must all read as
  // "".
  const std::pair<const char*, const char*> cases[] = {
      {"192.168.0.5", "5号"}, {"192.168.0.6", ""}, {"192.168.0.7", ""},
      {"192.168.0.8", ""},    {"192.168.0.9", "亅昞"}, {"10.9.9.9", ""}};
  for (auto [key, value] : cases) EXPECT_EQ(GetIniValue(file, "呼号设置", key), value) << key;
  EXPECT_EQ(GetIniValue(dir / "missing.ini", "呼号设置", "192.168.0.5"), "");
}

TEST(IniOk, SetIniValueWritesABlankForEmpty) {
  TempDir dir;
  const auto file = dir / "SysTem.ini";
  SetIniValue(file, "系统设置", "默认呼叫", "");
  // The blanks around the path must be dropped, so that this call adds to the file made above
  // instead of creating a second one.
  SetIniValue("  " + file.string() + " ", "系统设置", "播报速度", "5");
  EXPECT_EQ(ReadBytes(file),
            "[\xCF\xB5\xCD\xB3\xC9\xE8\xD6\xC3]\r\n\xC4\xAC\xC8\xCF\xBA\xF4\xBD\xD0= \r\n"
            "\xB2\xA5\xB1\xA8\xCB\xD9\xB6\xC8=5\r\n");
  EXPECT_EQ(GetIniValue(file, "系统设置", "默认呼叫"), "");
  EXPECT_EQ(GetIniValue(file, "系统设置", "播报速度"), "5");
  RemoveIniKey(file, "系统设置", "播报速度");
  EXPECT_EQ(GetIniValue(file, "系统设置", "播报速度"), "");
  RemoveIniSection(file, "系统设置");
  // Taking out the last section removes its header too, leaving no bytes.
  EXPECT_EQ(ReadBytes(file), "");
  RemoveIniKey(dir / "missing.ini", "a", "b");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
}

}  // namespace
}  // namespace cafe
