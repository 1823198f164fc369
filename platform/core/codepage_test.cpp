/*
 * Checks the code page conversions in both directions, their failures and the character length.
 * The samples favour double-byte characters whose trail byte is also an ASCII character, since
 * code that looks at single bytes would split those.
 */
#include "platform/core/codepage.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"

namespace cafe {
namespace {

struct RoundTrip {
  int codePage;
  std::string bytes;
  std::string utf8;
};

TEST(CodePage, RoundTripsByteExact) {
  // Each row is converted both ways, so every sample must have exactly one form on either side.
  const RoundTrip cases[] = {
      {936, "CALL|127.0.0.1", "CALL|127.0.0.1"},
      {936, "\xC4\xE3\xBA\xC3", "你好"},
      {936, "\x80", "€"},
      {936, "\x81\x7C|x", "亅|x"},      // trail byte 0x7C is "|"
      {936, "\x95\x5C", "昞"},           // trail byte 0x5C is "\"
      {950, "\xA4\x5C", "么"},
      {950, "\xA7\x41\xA6\x6E", "你好"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(ToUtf8(c.bytes, c.codePage), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8, c.codePage), c.bytes);
  }
}

TEST(CodePage, ReportsBadInput) {
  std::string out, error;
  // "ab" converts and 0xFF cannot start a character, so the offset reported is 2.
  EXPECT_FALSE(TryToUtf8("ab\xFF", out, &error, 936));
  EXPECT_NE(error.find("byte 2"), std::string::npos) << error;
  EXPECT_FALSE(TryToUtf8("\xC4", out, &error, 936));  // cut double-byte character
  EXPECT_FALSE(TryFromUtf8("한국", out, &error, 936));  // not in GB
  EXPECT_FALSE(TryFromUtf8("\xE4\xBD", out, &error, 936));  // broken UTF-8
  EXPECT_THROW(ToUtf8("\xFF", 936), RuntimeError);
  // 1252 has no converter name, so even plain ASCII is refused.
  EXPECT_FALSE(TryToUtf8("x", out, &error, 1252));
}

TEST(CodePage, CharLength) {
  // The literal is split because "\xE3b" would be read as one longer hex escape. The bytes are 61
  // C4 E3 62 C4, so position 3 is "b" and position 4 the lone lead byte.
  const std::string s = "a\xC4\xE3" "b\xC4";
  EXPECT_EQ(CodePageCharLength(s, 0), 1u);
  EXPECT_EQ(CodePageCharLength(s, 1), 2u);
  EXPECT_EQ(CodePageCharLength(s, 3), 1u);
  EXPECT_EQ(CodePageCharLength(s, 4), 1u);  // lead byte at the end stands alone
}

}  // namespace
}  // namespace cafe
