// What differs between the two code-page builds of the text normaliser. STDPP_GB (a compile
// definition of textnorm_core_<build>) picks the table; everything else is shared code.
#pragma once

#include <cstdint>

#ifndef STDPP_GB
#error "STDPP_GB must be 1 (GB, code page 936) or 0 (Big5, code page 950)"
#endif

struct StdppBuild {
  const char* codePage;        // engine parameter "typeofchar" and parameter 132
  const char* interfaceName;   // broker name of the module
  const char* iconvName;       // name of the code page for iconv
  uint8_t fullSpace[2];        // the fullwidth space
  uint8_t digitLead;           // fullwidth digits: lead byte and range of the trail byte
  uint8_t digitFirst;
  uint8_t digitLast;
  uint8_t digitBias;           // trail byte - bias = ASCII digit
  uint8_t symbolLeadFirst;     // lead bytes of the symbol rows of the character lexicon
  uint8_t symbolLeadLast;
  uint16_t candidateBytes;     // longest-match candidate of the word segmenter
  uint8_t degree[2][2];        // the two degree-type unit symbols
  const char* degreeAnnotation;   // their annotation: the hexadecimal code of the degree sign
};

#if STDPP_GB
inline constexpr StdppBuild kStdppBuild = {
    "windows-936", "pp/text_win936/mnc", "CP936",
    {0xA1, 0xA1},
    0xA3, 0xB0, 0xB9, 0x80,
    0xA1, 0xA3,
    14,
    {{0xA1, 0xE3}, {0xA1, 0xE6}}, "b6c8",
};
#else
inline constexpr StdppBuild kStdppBuild = {
    "windows-950", "pp/text_win950/mnc", "CP950",
    {0xA1, 0x40},
    0xA2, 0xAF, 0xB8, 0x7F,
    0xA1, 0xA2,
    16,
    {{0xA2, 0x4A}, {0xA2, 0x4B}}, "abd7",
};
#endif
