// The phone string grammar the voice font back end accepts, held a little stricter: only
// phones, tone digits right after a phone, boundary and emphasis marks, and "#[n]" numbers.
#pragma once

#include <cstring>
#include <string>

inline bool isPhone(unsigned char c) {
  static const char kPhones[] = "\x83" "AEe\x88\x8AiI\x8D\x8Co\x96Ouv\x8BlwrRmnNfhsxSgbdckpqtCZzj?#";
  return c != 0 && std::strchr(kPhones, c) != nullptr;
}

// Empty when `s` is a well-formed phone string, else why not.
inline std::string phoneStringFault(const std::string& s) {
  size_t i = 0;
  if (!s.empty() && s[0] == '\\') {
    if (s.size() < 4 || s[1] != 'T' || !std::strchr("MQSW", s[2]) || s[3] != '\\' || s[2] == 0)
      return "bad sentence-type tag";
    i = 4;
  }
  if (i >= s.size() || s[i] != '#') return "does not start with #";
  if (s.back() != '#') return "does not end with #";
  bool afterPhone = false;
  for (; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '#' && i + 1 < s.size() && s[i + 1] == '[') {
      size_t close = s.find(']', i + 2);
      if (close == std::string::npos || close - (i + 2) > 9) return "marker number without ]";
      for (size_t k = i + 2; k < close; ++k)
        if (s[k] < '0' || s[k] > '9') return "marker number is not a number";
      i = close;
      afterPhone = false;
      continue;
    }
    if (c == '#') {
      afterPhone = false;
    } else if (isPhone(c)) {
      afterPhone = true;
    } else if (c >= '1' && c <= '5') {
      if (!afterPhone) return "tone digit not after a phone at " + std::to_string(i);
      afterPhone = false;
    } else if (std::strchr("%*-\"'`", c) && c != 0) {
      afterPhone = false;
    } else {
      return "byte " + std::to_string(c) + " at " + std::to_string(i) + " is not part of a phone string";
    }
  }
  return "";
}
