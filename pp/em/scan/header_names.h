// Mail header names as stage A knows them.
#pragma once

#include <cstddef>

namespace em::scan {

// Header tokens.
enum HeaderToken : int {
  kHdrUnknown = 0,
  kHdrFrom = 257,
  kHdrDate = 258,
  kHdrSubject = 259,
  kHdrTo = 260,
  kHdrCc = 261,
  kHdrNotAName = 264,
  kHdrOther = 265,
  kHdrSender = 268,
  kHdrNewsgroups = 269,
};

// The token of a header name given with its colon (blanks before it already skipped).
int headerToken(const char* name, size_t len);

// The header fields the scanner keeps.
constexpr bool headerKept(int token) {
  return token == kHdrFrom || token == kHdrDate || token == kHdrSubject || token == kHdrSender;
}

}  // namespace em::scan
