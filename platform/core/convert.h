// The two text-to-number conversions of the programs, and rounding to whole numbers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace cafe {

// Strict conversion: the whole text, blanks at both ends allowed, must be one decimal number
// (optional sign, digits, optional fraction and exponent). Empty or other text raises
// RuntimeError 13 (type mismatch).
double StrictNumber(std::string_view text);
// True when StrictNumber would accept the text.
bool IsNumeric(std::string_view text);

// Leading-number conversion: the decimal number at the start of the text after blanks;
// 0 when there is none. Never fails.
double LeadingNumber(std::string_view text);

// Rounding to a whole number, halves to even; RuntimeError 6 (overflow) when out of range.
std::int16_t ToInt16(double value);
std::int32_t ToInt32(double value);

// A number in its shortest decimal form: 55, 0.5, -3.25.
std::string ShortestDecimal(double value);

}  // namespace cafe
