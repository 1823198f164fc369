/*
 * Turns text into numbers and numbers into whole numbers or text. NumberPrefix decides by shape
 * alone how much of the text is a number, and Parse then computes the value of that part. The
 * strict functions demand that the prefix cover the whole trimmed text, while LeadingNumber takes
 * whatever prefix there is.
 */
#include "platform/core/convert.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/error.h"

namespace cafe {
namespace {

// Only space and tab are blanks, so "5\n" is not a strict number.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of s (0 when none).
std::size_t NumberPrefix(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent counts only when a digit follows: "1e5" gives 3, but "1e" and "1e+" give 1,
    // leaving the "e" outside the number.
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

double Parse(std::string_view s) {
  std::string_view body = s;
  // from_chars accepts a leading minus but not a plus.
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  double value = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) throw errors::Overflow();
  return value;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

template <typename T>
T RoundTo(double value) {
  const double r = std::nearbyint(value);  // the default rounding mode: halves to even
  // The range is tested after rounding, so 32767.4 fits an int16 and 32767.5 becomes 32768 and
  // overflows. NaN needs the isfinite test because both comparisons are false for it. Casting an
  // out-of-range value would be undefined.
  if (!std::isfinite(r) || r < std::numeric_limits<T>::min() || r > std::numeric_limits<T>::max())
    throw errors::Overflow();
  return static_cast<T>(r);
}

}  // namespace

bool IsNumeric(std::string_view text) {
  const auto t = TrimBlanks(text);
  return !t.empty() && NumberPrefix(t) == t.size();
}

double StrictNumber(std::string_view text) {
  const auto t = TrimBlanks(text);
  if (t.empty() || NumberPrefix(t) != t.size()) throw errors::TypeMismatch();
  return Parse(t);
}

double LeadingNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  const std::size_t n = NumberPrefix(text);
  if (n == 0) return 0;
  // A number outside the range of double, such as 1e999, counts as 0 here instead of raising
  // overflow.
  try {
    return Parse(text.substr(0, n));
  } catch (const RuntimeError&) {
    return 0;
  }
}

std::int16_t ToInt16(double value) { return RoundTo<std::int16_t>(value); }
std::int32_t ToInt32(double value) { return RoundTo<std::int32_t>(value); }

std::string ShortestDecimal(double value) {
  // The shortest form of a double takes at most 24 characters, so the result always fits.
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ptr);
}

}  // namespace cafe
