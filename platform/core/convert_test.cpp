/*
 * Checks strict and leading-number conversion, rounding and the shortest decimal form. Strict
 * failures are checked by error number, because overflow raises the same exception type.
 */
#include "platform/core/convert.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"

namespace cafe {
namespace {

TEST(Convert, StrictNumber) {
  const std::pair<const char*, double> good[] = {
      {"5", 5}, {" 10 ", 10}, {"-3", -3}, {"+7", 7}, {"2.5", 2.5}, {".5", 0.5}, {"1e2", 100}};
  for (auto [text, value] : good) EXPECT_DOUBLE_EQ(StrictNumber(text), value) << text;
  // "0x10" fails because its number ends after the "0"; "inf" and "." have no digits at all.
  for (const char* bad : {"", "  ", "abc", "5a", "1 2", "--1", "0x10", "inf", "."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsNumeric(bad));
    try {
      StrictNumber(bad);
      ADD_FAILURE();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), 13);
    }
  }
}

TEST(Convert, LeadingNumber) {
  // "1e" keeps the 1 and drops the unfinished exponent; "1e999" is well formed but out of range,
  // so it gives 0.
  const std::pair<const char*, double> cases[] = {
      {"", 0}, {"abc", 0}, {"550", 550}, {"  42abc", 42}, {"-5x", -5},
      {"3.5分钟", 3.5}, {"1e3", 1000}, {"1e", 1}, {"1e999", 0}};
  for (auto [text, value] : cases) EXPECT_DOUBLE_EQ(LeadingNumber(text), value) << text;
}

TEST(Convert, RoundingAndRange) {
  // Halves go to the even neighbour: 2.5 down to 2, 3.5 up to 4.
  EXPECT_EQ(ToInt16(2.5), 2);
  EXPECT_EQ(ToInt16(3.5), 4);
  EXPECT_EQ(ToInt16(-1.5), -2);
  EXPECT_EQ(ToInt16(32767), 32767);
  EXPECT_THROW(ToInt16(32768), RuntimeError);
  EXPECT_THROW(ToInt32(3e9), RuntimeError);
  EXPECT_EQ(ShortestDecimal(55), "55");
  EXPECT_EQ(ShortestDecimal(0.5), "0.5");
}

}  // namespace
}  // namespace cafe
