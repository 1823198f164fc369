/*
 * Writes exact bytes to INI files, goes through the public functions, and compares the values
 * returned or the bytes left behind. Edits are checked against the whole file, so a changed line
 * end or a moved line fails too. Non-ASCII text is given as code-page bytes on the file's side and
 * as UTF-8 on the caller's, which covers conversion both ways.
 */
#include "platform/core/ini.h"

#include <gtest/gtest.h>

#include "platform/core/test_support.h"

namespace cafe::ini {
namespace {

using cafe::testing::ReadBytes;
using cafe::testing::TempDir;
using cafe::testing::WriteBytes;

class Ini : public ::testing::Test {
 protected:
  // The default "?" tells a missing key from one with an empty value.
  std::string Get(std::string_view section, std::string_view key, std::string_view def = "?") {
    return GetPrivateProfileString(section, key, def, file_);
  }
  // A failed ASSERT here ends only this helper; the calling test goes on and is still marked as
  // failed.
  void Set(std::string_view section, std::optional<std::string_view> key,
           std::optional<std::string_view> value) {
    std::string error;
    ASSERT_TRUE(WritePrivateProfileString(section, key, value, file_, &error)) << error;
  }
  TempDir dir_;
  // Must stay below dir_: members are initialised in order of declaration, and this path is built
  // from it.
  std::filesystem::path file_ = dir_ / "a.ini";
};

TEST_F(Ini, ReadsWithoutRegardToCaseAndBlanks) {
  WriteBytes(file_, "[Main]\r\n  Key1 =  one  \r\nkey2=\r\n[other]\r\nkey1=two\r\n");
  EXPECT_EQ(Get("main", "KEY1"), "one");
  EXPECT_EQ(Get(" MAIN ", "key2"), "");
  EXPECT_EQ(Get("Other", "key1"), "two");
  EXPECT_EQ(Get("main", "missing", " dflt "), " dflt");  // default trimmed at its end only
  EXPECT_EQ(Get("none", "key1"), "?");
  EXPECT_EQ(GetPrivateProfileString("main", "key1", "d", dir_ / "nofile.ini"), "d");
}

TEST_F(Ini, DropsOnePairOfQuotesAroundTheWholeValue) {
  // "nested" loses only its outer pair, and "lone" keeps its quote because a pair needs at least
  // two characters.
  WriteBytes(file_, "[q]\r\n"
                    "double=\"abc\"\r\n"
                    "single= 'a b' \r\n"
                    "inner=\" x \"\r\n"
                    "nested=\"\"x\"\"\r\n"
                    "open=\"abc\r\n"
                    "mixed=\"abc'\r\n"
                    "middle=a\"b\"c\r\n"
                    "lone=\"\r\n"
                    "empty=\"\"\r\n");
  struct Case {
    const char *key, *value;
  } cases[] = {
      {"double", "abc"}, {"single", "a b"},     {"inner", " x "},       {"nested", "\"x\""},
      {"open", "\"abc"}, {"mixed", "\"abc'"}, {"middle", "a\"b\"c"}, {"lone", "\""},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Get("q", c.key), c.value) << c.key;
}

TEST_F(Ini, DecodesBeforeLookingForBrackets) {
  // 0xA45D in Big5 ends with "]", 0x957C in GB ends with "|": neither splits the line.
  WriteBytes(file_, "[\xBA\xF4\xBA\xC5\xC9\xE8\xD6\xC3]\r\n192.168.0.5=\x81\x7C\x95\x5C\r\n");
  EXPECT_EQ(Get("呼号设置", "192.168.0.5"), "亅昞");
  const auto big5 = dir_ / "b.ini";
  WriteBytes(big5, "[\xA4\x5D]\r\nk=\xA4\x5D\r\n");
  EXPECT_EQ(GetPrivateProfileString("也", "k", "", big5, 255, 950), "也");
}

TEST_F(Ini, TruncatesToTheBufferWithoutSplittingACharacter) {
  WriteBytes(file_, "[s]\r\nlong=" + std::string(300, 'x') + "\r\nwide=a" +
                        std::string(254, '\xB0') + "\r\n");
  // The default buffer of 255 leaves room for 254 bytes.
  EXPECT_EQ(Get("s", "long"), std::string(254, 'x'));
  // "a" + 127 two-byte characters: 253 bytes fit, the next character would not.
  std::string expected = "a";
  for (int i = 0; i < 126; ++i) expected += "鞍";
  EXPECT_EQ(Get("s", "wide"), expected);
}

TEST_F(Ini, AnyLineEndEndsALine) {
  // A file saved with CR-only line ends, then one with every kind.
  WriteBytes(file_, "[a]\rx=1\ry=2\r");
  EXPECT_EQ(Get("a", "x"), "1");
  EXPECT_EQ(Get("a", "y"), "2");
  Set("a", "x", "10");
  // The replaced line keeps its own CR; only a line without a terminator, or a new one, gets CR
  // LF.
  EXPECT_EQ(ReadBytes(file_), "[a]\rx=10\ry=2\r");
  // After "[b]" the first CR ends the header, and the CR LF that follows ends an empty line. The
  // last line has no terminator and must still be read.
  WriteBytes(file_, "[a]\r\nx=1\ny=2\r[b]\r\r\nz=3");
  EXPECT_EQ(Get("a", "y"), "2");
  EXPECT_EQ(Get("b", "z"), "3");
  EXPECT_EQ(Get("a", "z"), "?");
}

TEST_F(Ini, WritesInPlaceKeepingOtherLines) {
  WriteBytes(file_, "; note\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2");
  // The caller's spelling replaces the old one, so "x" becomes "X" in the file.
  Set("A", "X", "10");        // replace, other lines untouched
  Set("a", "z", "3");         // new key after the section's last non-blank line
  Set("b", "w", "4");         // after a last line without terminator
  Set("新", "键", "值");       // new section at the end
  EXPECT_EQ(ReadBytes(file_),
            "; note\n[a]\r\nX=10\r\nz=3\r\n\r\n[b]\r\ny=2\r\nw=4\r\n"
            "[\xD0\xC2]\r\n\xBC\xFC=\xD6\xB5\r\n");
  EXPECT_EQ(Get("新", "键"), "值");
}

TEST_F(Ini, NullValueDeletesKeyNullKeyDeletesSection) {
  WriteBytes(file_, "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n[c]\r\n");
  Set("a", "X", std::nullopt);
  // Deleting what is not there succeeds and changes nothing, for a key as for a section.
  Set("a", "missing", std::nullopt);
  Set("B", std::nullopt, std::nullopt);
  EXPECT_EQ(ReadBytes(file_), "[a]\r\ny=2\r\n[c]\r\n");
  Set("none", std::nullopt, std::nullopt);
  EXPECT_EQ(ReadBytes(file_), "[a]\r\ny=2\r\n[c]\r\n");
}

TEST_F(Ini, CreatesTheFileAndReportsFailures) {
  Set("s", "k", "v");
  EXPECT_EQ(ReadBytes(file_), "[s]\r\nk=v\r\n");
  std::string error;
  // The file is created when missing, but its folder is not.
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir_ / "nodir" / "x.ini", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "한국", file_, &error));  // not in GB
  // The value failed to convert before anything was written, so the earlier contents remain.
  EXPECT_EQ(ReadBytes(file_), "[s]\r\nk=v\r\n");
}

}  // namespace
}  // namespace cafe::ini
