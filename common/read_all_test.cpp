/*
 * Checks the field helpers with tables of texts and expected results, including texts with too few
 * separators, part numbers out of range and multi-byte characters.
 */
#include "common/read_all.h"

#include <gtest/gtest.h>

namespace cafe {
namespace {

TEST(ReadAll, FieldTable) {
  struct Case {
    const char* text;
    int part;
    const char* part3;
    const char* part2;
  };
  // In the rows for part 3 the last column is a filler that is not compared, because ReadPart2 has
  // no third part.
  const Case cases[] = {
      {"a|b|c", 2, "b", "b|c"},
      {"a|b|c|d", 3, "c|d", ""},
      {"BUY|3|192.168.0.5", 3, "192.168.0.5", ""},
      {"BUY|3|192.168.0.5", 2, "3", "3|192.168.0.5"},
      {"CALL|192.168.0.5", 2, "", "192.168.0.5"},
      {"CALL|192.168.0.5", 1, "CALL", "CALL"},
      {"a|b", 3, "b", ""},
      {"x", 1, "", ""},
      {"x", 2, "", "x"},
      {"x", 3, "x", ""},
      {"亅|昞|c", 2, "昞", "昞|c"},
      {"a|b|c", 0, "", ""},
      {"a|b|c", 4, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " part " + std::to_string(c.part));
    EXPECT_EQ(ReadPart3(c.text, c.part), c.part3);
    if (c.part != 3) {
      EXPECT_EQ(ReadPart2(c.text, c.part), c.part2);
    }
  }
}

TEST(ReadAll, AfterLastDot) {
  // Covers a dot in the middle, none at all, one at the end and one at the start.
  const std::pair<const char*, const char*> cases[] = {
      {"192.168.0.21", "21"}, {"abc", ""}, {"a.", ""}, {".x", "x"}};
  for (auto [text, result] : cases) EXPECT_EQ(AfterLastDot(text), result) << text;
}

}  // namespace
}  // namespace cafe
