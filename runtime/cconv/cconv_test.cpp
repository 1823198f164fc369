/*
 * Checks the conversion from outside, mostly through convert(), which prepares buffer, size and
 * position list and collects what comes back. Fixed cases cover replacements, positions and the
 * buffer limits. The last test compares the unit-to-byte stage with iconv over all 65536 units,
 * after a short list of deliberate exceptions.
 */
#include "lm/cconv.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Result {
  uint32_t status;
  uint32_t size;
  std::string out;                 // up to the first NUL
  std::vector<int32_t> positions;  // two per unit
};

Result convert(const std::u16string& text, uint32_t room) {
  Result r;
  // The filler is not zero, so a missing NUL or an output that was not zeroed shows up in the
  // result.
  std::vector<char> buf(room, '\x55');
  // 12345 is neither -1 nor a position these short texts reach, so an element left unwritten
  // stands out.
  r.positions.assign(2 * text.size(), 12345);
  r.size = room;
  r.status = cconv_Convert(reinterpret_cast<const uint16_t*>(text.c_str()), &r.size,
                           room ? buf.data() : nullptr, r.positions.data());
  // strnlen keeps the read inside the buffer even if no NUL was written.
  if (room) r.out.assign(buf.data(), strnlen(buf.data(), room));
  return r;
}

struct Case {
  const char* name;
  std::u16string text;
  std::string out;
  uint32_t status;
};

TEST(Cconv, ConvertsTextCases) {
  const Case cases[] = {
      {"sharp s", u"Straße", "Strasse", 0},
      {"euro", u"\u20AC5", "EUR5", 0},
      {"old euro sign", u"\u20A0", "EUR", 0},
      {"e acute", u"\u00E9", "\x82", 0},
      {"E acute", u"\u00C9", "\x90", 0},
      {"controls become blank and stop", u"a\tb\x1E", "a b.", 0},
      {"quotes", u"\u201Cx\u201D", "\"x\"", 0},
      {"Chinese unit", u"a\u4E2Db", "ab", LM_CCONV_W_PARTIAL},
      {"byte without replacement", u"\u00B0", "", LM_CCONV_W_PARTIAL},
      {"empty", u"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = convert(c.text, 64);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // The size includes the NUL, so the empty text needs 1.
    EXPECT_EQ(r.size, c.out.size() + 1);
  }
}

TEST(Cconv, PositionListMarksWhereEachUnitWent) {
  Result r = convert(u"\u00DFa\u4E2D\u20AC!", 64);
  EXPECT_EQ(r.status, LM_CCONV_W_PARTIAL);
  EXPECT_EQ(r.out, "ssaEUR!");
  // The sharp s fills 0 and 1, "a" is at 2, the Chinese unit yields -1, "EUR" fills 3 to 5 and "!"
  // lands at 6.
  EXPECT_EQ(r.positions, (std::vector<int32_t>{0, 0, 2, 2, -1, -1, 3, 3, 6, 6}));
}

TEST(Cconv, BufferWithoutRoomForTheNulIsZeroedAndSizeAnswered) {
  // "Strasse" has 7 characters and needs 8 bytes. With 7, only the last "e" fails, yet the whole
  // buffer is cleared.
  Result r = convert(u"Stra\u00DFe", 7);
  EXPECT_EQ(r.status, LM_CCONV_E_BUFFER);
  EXPECT_EQ(r.size, 8u);
  EXPECT_EQ(r.out, "");  // zeroed from the first byte
  // Positions keep counting past the end of the buffer.
  EXPECT_EQ(r.positions[2 * 5], 6);

  Result exact = convert(u"Stra\u00DFe", 8);
  EXPECT_EQ(exact.status, 0u);
  EXPECT_EQ(exact.out, "Strasse");
}

TEST(Cconv, ReplacementThatNoLongerFitsStopsAllLaterCopies) {
  // "EUR" does not fit after "ab" in 5 bytes; the later "c" would, but is not copied.
  Result r = convert(u"ab\u20ACc", 5);
  EXPECT_EQ(r.status, LM_CCONV_E_BUFFER);
  // 2 for "ab", 3 for "EUR", 1 for "c" and 1 for the NUL.
  EXPECT_EQ(r.size, 7u);
}

TEST(Cconv, NullBufferAsksForTheSize) {
  const std::u16string text = u"\u00DF\u00DF";
  uint32_t size = 100;
  EXPECT_EQ(cconv_Convert(reinterpret_cast<const uint16_t*>(text.c_str()), &size, nullptr, nullptr),
            LM_CCONV_E_BUFFER);
  // The size of 100 passed in does not matter without a buffer: two "ss" and the NUL make 5.
  EXPECT_EQ(size, 5u);
}

// The system's Windows-1252 table, asked unit by unit.
std::optional<uint8_t> iconvByte(iconv_t cd, uint16_t unit) {
  // Low byte first, to match the UTF-16LE descriptor whatever the host's byte order.
  char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = 2, ol = sizeof out;
  // Resets the descriptor, so that a unit that failed before cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || op - out != 1) return std::nullopt;
  return static_cast<uint8_t>(out[0]);
}

TEST(Cconv, EveryUtf16UnitAgreesWithTheWindows1252Table) {
  iconv_t cd = iconv_open("WINDOWS-1252", "UTF-16LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Units the module maps beyond the published table.
  auto extra = [](uint16_t u) -> std::optional<uint8_t> {
    // Asked before iconv, so these answers win over the system table.
    switch (u) {
      case 0x80: case 0x81: case 0x8D: case 0x8E: case 0x8F: case 0x90: case 0x9D: case 0x9E:
        return static_cast<uint8_t>(u);
      case 0x20A0:
        return 0x80;
      default:
        return std::nullopt;
    }
  };
  int mismatches = 0;
  // The counter is wider than a unit because a 16-bit one would wrap at 0xFFFF and the loop would
  // not end.
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const uint16_t unit = static_cast<uint16_t>(u);
    std::optional<uint8_t> want = extra(unit);
    if (!want) want = iconvByte(cd, unit);
    uint8_t got = 0;
    const bool has = cconv_UnitToByte(unit, &got);
    if (has != want.has_value() || (has && got != *want)) {
      ADD_FAILURE() << std::hex << "unit U+" << u;
      // Gives up after the eleventh mismatch, so a broken table does not flood the log.
      if (++mismatches > 10) break;
    }
  }
  iconv_close(cd);
}

}  // namespace
