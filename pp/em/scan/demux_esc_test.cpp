#include <chrono>

#include "scan_harness.h"

namespace {

const std::string E = "\x1B";

struct EscCase {
  const char* name;
  std::string input;
  std::string output;
  std::vector<Mark> marks;
};

std::vector<EscCase> escCases() {
  return {
      {"PlainText", "abc", "abc\n", {{2, 0, 3, 0, ""}, {33, 3, 0, 0, ""}}},
      {"Number", E + "N0042 x", " x\n", {{28, 0, 0, 42, ""}, {2, 0, 2, 0, ""}, {33, 2, 0, 0, ""}}},
      {"NumberTooLong", E + "N12345678901" + E + "N4294967296" + E + "N4294967295", "\n",
       {{28, 0, 0, 4294967295u, ""}, {33, 0, 0, 0, ""}}},
      {"Voice", "a" + E + "\\VOICE=anna\\b", "ab\n",
       {{2, 0, 1, 0, ""}, {21, 1, 0, 0, "anna"}, {2, 1, 1, 0, ""}, {33, 2, 0, 0, ""}}},
      {"DomainBlankBeforeBackslash", E + "\\ DOMAIN = abc \\x", "x\n",
       {{8, 0, 0, 0, "abc"}, {2, 0, 1, 0, ""}, {33, 1, 0, 0, ""}}},
      {"DomainEnd", E + "\\DOMAIN\\", "\n", {{9, 0, 0, 0, ""}, {33, 0, 0, 0, ""}}},
      {"Prn", E + "\\PRN=a\\\\b\\c", "c\n",
       {{36, 0, 0, 0, E + "\\PRN=a\\b\\"}, {33, 0, 0, 0, ""}, {2, 0, 1, 0, ""}, {33, 1, 0, 0, ""}}},
      {"SpellOn", E + "\\TN=SPELL\\ab", E + "\\spell=on\\ab\n",
       {{13, 0, 0, 6, ""}, {33, 11, 0, 0, ""}, {2, 11, 2, 0, ""}, {33, 12, 0, 0, ""},
        {33, 13, 0, 0, ""}}},
      {"LoneEsc", "a" + E + "b", "a\x1C" "b\n", {{2, 0, 1, 0, ""}, {2, 2, 1, 0, ""}, {33, 3, 0, 0, ""}}},
      {"PosBlankAfterText", "ab" + E + "@N cd", "ab  cd\n",
       {{2, 0, 2, 0, ""}, {11, 2, 0, 'N', ""}, {2, 3, 3, 0, ""}, {33, 6, 0, 0, ""}}},
      {"ReadModeAndF", E + "M0x" + E + "Fy", E + "m0x" + E + "m2y\n",
       {{13, 0, 0, 0, ""}, {33, 0, 0, 0, ""}, {33, 3, 0, 0, ""}, {2, 3, 1, 0, ""},
        {13, 4, 0, 5, ""}, {13, 4, 0, 2, ""}, {35, 7, 0, 0, ""}, {2, 7, 1, 0, ""},
        {33, 8, 0, 0, ""}}},
      {"Clamps",
       E + "\\PITCH=0\\" + E + "\\RATE=250\\" + E + "\\RATE_WPM=5000\\" + E + "\\VOL=250\\" + E +
           "\\PAUSE=99999\\" + E + "H0" + E + "P3",
       "\n",
       {{18, 0, 0, 1, ""}, {15, 0, 0, 100, ""}, {16, 0, 0, 1000, ""}, {24, 0, 0, 100, ""},
        {12, 0, 0, 99999, ""}, {12, 0, 0, 1, ""}, {12, 0, 0, 300, ""}, {33, 0, 0, 0, ""}}},
      {"UnknownKeyword", E + "\\FOO=1\\x", "x\n", {{2, 0, 1, 0, ""}, {33, 1, 0, 0, ""}}},
      {"NumberWithUnitIsSkipped", E + "\\PAUSE=12ms\\x", "x\n", {{2, 0, 1, 0, ""}, {33, 1, 0, 0, ""}}},
      {"ChrAndMrk", E + "\\CHR=calm\\" + E + "\\MRK=7\\", "\n",
       {{34, 0, 0, 1, ""}, {28, 0, 0, 7, ""}, {33, 0, 0, 0, ""}}},
      {"NulDropped", std::string("a\0b", 3), "ab\n", {{2, 0, 2, 0, ""}, {33, 2, 0, 0, ""}}},
      {"Empty", "", "", {}},
  };
}

class DemuxEscTable : public ScanTest {};

TEST_F(DemuxEscTable, EveryCaseAtEveryPieceSizeAndWindow) {
  for (const EscCase& c : escCases()) {
    for (size_t piece : {size_t(1), size_t(7), size_t(0)}) {
      for (uint32_t window : {128u, 200u, 1024u}) {
        SCOPED_TRACE(std::string(c.name) + " piece " + std::to_string(piece) + " window " +
                     std::to_string(window));
        build(em::newScannerStageB);
        script(c.input, piece);
        RunResult r = run(window);
        EXPECT_EQ(r.last, em::kStageEnd);
        EXPECT_EQ(r.text, c.output);
        EXPECT_EQ(r.marks, c.marks);
        em::deleteStage(stage);
        stage = nullptr;
      }
    }
  }
}

}  // namespace
