/*
 * Converts UTF-16 text in one pass, looking up a byte for each unit and then a replacement string
 * for that byte. cconv_Convert drives both lookups and goes on counting after the buffer is full,
 * so a caller can ask for the size first and convert in a second call. Nothing is kept between
 * calls. The halves of a surrogate pair count as two units without a byte.
 */
#include "lm/cconv.h"

#include <cstring>

namespace {

// Windows-1252 places these characters in 0x80..0x9F; index = byte - 0x80.
constexpr uint16_t kHighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// C1 controls that pass through as the byte of the same value.
bool isPassThroughControl(uint16_t unit) {
  // Units 0x80, 0x8E and 0x9E share their byte with a character of kHighBlock, so unit 0x80 comes
  // out like the euro sign.
  switch (unit) {
    case 0x80: case 0x81: case 0x8D: case 0x8E: case 0x8F: case 0x90: case 0x9D: case 0x9E:
      return true;
    default:
      return false;
  }
}

// Indexed by the stage 1 byte. A null entry drops the unit and makes the result partial, while a
// blank is real output: tab, line feed and carriage return become one. Entries may be longer than
// one character, so output can outgrow the input.
const char* const kReplacement[256] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 00
    nullptr, " ", " ", nullptr, nullptr, " ", nullptr, ".",  // 08
    nullptr, ".", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 10
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ".", ".",  // 18
    " ", "!", "\x22", "#", "$", "%", "&", "'",  // 20
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30
    "8", "9", ":", ";", "<", "=", ">", "\x3F",  // 38
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50
    "X", "Y", "Z", "[", "\x5C", "]", "^", "_",  // 58
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70
    "x", "y", "z", "{", "|", "}", "~", nullptr,  // 78
    "EUR", nullptr, ",", "\x9F", "\x22", nullptr, nullptr, nullptr,  // 80
    "^", nullptr, "S", "<", "E", nullptr, nullptr, nullptr,  // 88
    nullptr, "`", "'", "\x22", "\x22", nullptr, "-", "-",  // 90
    "~", nullptr, "s", ">", "e", nullptr, nullptr, "\x98",  // 98
    " ", "\xAD", "\x9B", "\x9C", " ", "\x9D", "|", ".",  // A0
    nullptr, nullptr, "\xA6", "\xAE", "\xAA", "-", nullptr, nullptr,  // A8
    nullptr, nullptr, nullptr, nullptr, "'", nullptr, nullptr, nullptr,  // B0
    nullptr, nullptr, "\xA7", "\xAF", "\xAC", "\xAB", nullptr, "\xA8",  // B8
    "\x85", "\xA0", "\x83", "A", "\x8E", "\x8F", "\x92", "\x80",  // C0
    "\x8A", "\x90", "\x88", "\x89", "\x8D", "\xA1", "\x8C", "\x8B",  // C8
    "D", "\xA5", "\x95", "\xA2", "\x93", "O", "\x99", "x",  // D0
    "O", "\x97", "\xA3", "\x96", "\x9A", "Y", nullptr, "ss",  // D8
    "\x85", "\xA0", "\x83", "a", "\x84", "\x86", "\x91", "\x87",  // E0
    "\x8A", "\x82", "\x88", "\x89", "\x8D", "\xA1", "\x8C", "\x8B",  // E8
    "d", "\xA4", "\x95", "\xA2", "\x93", "o", "\x94", nullptr,  // F0
    "o", "\x97", "\xA3", "\x96", "\x81", "y", nullptr, "\x98",  // F8
};

}  // namespace

bool cconv_UnitToByte(uint16_t unit, uint8_t* byte) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF) || isPassThroughControl(unit)) {
    *byte = static_cast<uint8_t>(unit);
    return true;
  }
  if (unit == 0x20A0) {  // the old euro-currency sign shares the euro's byte
    *byte = 0x80;
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    // The index gives the byte: U+201C stands at 19, so it becomes 0x80 + 19 = 0x93. Zero marks a
    // byte without a character here.
    if (kHighBlock[i] != 0 && kHighBlock[i] == unit) {
      *byte = static_cast<uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

const char* cconv_Replacement(uint8_t byte) { return kReplacement[byte]; }

LmStatus cconv_Convert(const uint16_t* text, uint32_t* size, char* out, int32_t* positions) {
  const uint32_t room = *size;
  // A null buffer or zero room turns the call into a size query, which still ends in
  // LM_CCONV_E_BUFFER.
  bool fits = out != nullptr && room != 0;
  bool incomplete = false;
  uint32_t pos = 0;
  for (size_t i = 0; text[i] != 0; ++i) {
    uint8_t byte = 0;
    const char* rep = cconv_UnitToByte(text[i], &byte) ? kReplacement[byte] : nullptr;
    if (rep == nullptr) {
      incomplete = true;
      if (positions) positions[2 * i] = positions[2 * i + 1] = -1;
      continue;
    }
    const uint32_t len = static_cast<uint32_t>(std::strlen(rep));
    // The strict comparison keeps one byte for the NUL: 7 characters need a room of 8. Once fits
    // is false it stays false, so no later, shorter replacement is copied behind a gap.
    if (fits && pos + len < room)
      std::memcpy(out + pos, rep, len);
    else
      fits = false;
    // Written even when the copy failed, so positions describe the full output. The caller's array
    // needs two elements per unit.
    if (positions) positions[2 * i] = positions[2 * i + 1] = static_cast<int32_t>(pos);
    pos += len;
  }
  *size = pos + 1;
  if (fits) {
    // In bounds because fits implies pos < room.
    out[pos] = '\0';
    return incomplete ? LmStatus{LM_CCONV_W_PARTIAL} : 0;
  }
  // The buffer error takes precedence, so units without a replacement go unreported in this case.
  if (out != nullptr) std::memset(out, 0, room);
  return LM_CCONV_E_BUFFER;
}
