// Normalisation of scanned segments by the readers of their text types, over the test lexicons.
#include <cstdio>

#include "fixture.h"
#include "stdpp/markers.h"

namespace read_test {
namespace {

using stdpp_test::cp;

std::string hex(const std::string& bytes) {
  std::string s;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    s += b;
  }
  return s;
}

class Readers : public Reader {};

TEST_F(Readers, ChineseWordsAndTheirAnnotation) {
  const Normalised n = normalise(cp("行人 大"), {{MK_TEXTTYPE, 0, TT_CHINESE}});
  // "行人" is 9 bytes of reading over 8 hexadecimal digits; "大" 3 over 4.
  EXPECT_EQ(n.text, "{xing2ren2}{da4~}");
  EXPECT_EQ(n.annot, "{" + hex(cp("行人")) + "~}{" + hex(cp("大")) + "}");
  EXPECT_EQ(n.all(), "4@0+17=0 8@0+0=35 3@0+11=0 3@11+6=0");
  // A marker on a word's first byte stands at the word's start, also after a blank.
  const Normalised m = normalise(cp("行人 大"), {{MK_TEXTTYPE, 0, TT_CHINESE}, {MK_QUOTE, 0}, {MK_QUOTE, 5}});
  EXPECT_EQ(m.all(), "4@0+17=0 8@0+0=35 3@0+11=0 11@0+0=0 3@11+6=0 11@11+0=0");
}

TEST_F(Readers, DictionaryWordsWinOverLongerLexiconWords) {
  dict[cp("一行")] = answer('>', "yi1hang2");
  dict[cp("天上")] = answer('+', "TS");
  const Normalised n = normalise(cp("一行人天上"), {{MK_TEXTTYPE, 0, TT_CHINESE}});
  // "一行人" is a lexicon word, but the dictionary's "一行" is marked first; a "+" word has
  // no brackets and its own text type.
  EXPECT_EQ(n.text, "{yi1hang2}{ren2}TS");
  EXPECT_EQ(n.annot, "{~~~~~~~~}{" + hex(cp("人")) + "}~~");
  EXPECT_EQ(n.all(), "4@0+18=0 8@0+0=35 3@0+10=0 3@10+6=0 8@16+4=33 3@16+2=0");
}

TEST_F(Readers, DigitRunsAndSymbols) {
  // Fullwidth digits at the segment's start make its marker a digit class.
  Normalised n = normalise(cp("１２大人"), {{MK_TEXTTYPE, 0, TT_CHINESE}});
  // "da4ren2" is one byte shorter than its 8 hexadecimal digits: padded.
  EXPECT_EQ(n.text, "{12}{da4ren2~}");
  EXPECT_EQ(n.annot, "{~~}{" + hex(cp("大人")) + "}");
  EXPECT_EQ(n.all(), "4@0+14=0 8@0+4=22 3@0+4=0 8@4+10=35 3@4+10=0");
  // Inside the segment the run gets a marker of its own; the degree sign is annotated as 度.
  n = normalise(cp("大人３℃"), {{MK_TEXTTYPE, 0, TT_CHINESE}});
  EXPECT_EQ(n.text, "{da4ren2~}{3}{she4shi4du4}");
  EXPECT_EQ(n.annot, "{" + hex(cp("大人")) + "}{~}{" + kStdppBuild.degreeAnnotation + "~~~~~~~}");
  EXPECT_EQ(n.all(), "4@0+26=0 8@0+0=35 3@0+10=0 8@10+3=22 3@10+3=0 3@13+13=0");
}

TEST_F(Readers, UnknownCharactersWriteNothingAndKeepTheirMarkers) {
  const Normalised n = normalise(cp("我大人"), {{MK_TEXTTYPE, 0, TT_CHINESE}, {MK_PAUSE, 1, 7}, {MK_QUOTE, 3}});
  EXPECT_EQ(n.text, "{da4ren2~}");
  // The pause lay on 我 (nothing written), the quote inside 大人 (after its 0x10).
  EXPECT_EQ(n.all(), "4@0+10=0 8@0+0=35 9@0+0=7 3@0+10=0 11@2+0=0");
}

TEST_F(Readers, SegmentsOfOtherTypes) {
  // A digit segment from the scanner has no reader: no text, its markers stay.
  Normalised n = normalise("12" + cp("大人"), {{MK_TEXTTYPE, 0, TT_DIGITS}, {MK_PAUSE, 1, 3},
                                               {MK_TEXTTYPE, 2, TT_CHINESE}});
  EXPECT_EQ(n.text, "{da4ren2~}");
  EXPECT_EQ(n.all(), "4@0+10=0 8@0+0=22 9@0+0=3 8@0+0=35 3@0+10=0");
  // Copied spans and TE blocks keep their bytes and their markers' offsets.
  n = normalise("a\x80z", {{MK_TEXTTYPE, 0, TT_RAW}, {MK_QUOTE, 2}});
  EXPECT_EQ(n.rawText, "a\x80z");
  EXPECT_EQ(n.rawAnnot, "a\x80z");
  EXPECT_EQ(n.all(), "4@0+3=0 8@0+0=33 11@2+0=0");
  // Western text: bytes from 0x80 up through the map.
  n = normalise("\xE9t\xE9\x80\xFC", {{MK_TEXTTYPE, 0, TT_WESTERN}});
  EXPECT_EQ(n.rawText, "\x82t\x82\x80\x81");
  EXPECT_EQ(n.rawAnnot, n.rawText);
}

TEST_F(Readers, LatinStretches) {
  struct Case {
    std::string text;
    uint32_t segOffset;  // a blank scanned before the segment
    std::string shown, annot, markers;
  } cases[] = {
      {"abc  ", 0, "{abc}  ", "{~~~} ~", "4@0+7=0 8@0+7=21 3@0+7=0"},
      {"12-34", 0, "{12-34}", "{~~~~~}", "4@0+7=0 8@0+7=22 3@0+7=0"},
      {"+", 1, " {+}", " {+}", "4@0+4=0 8@0+0=33 8@1+3=23 3@1+3=0"},
      {"3" + cp("℃"), 0, "{3she4shi4du4}", std::string("{~") + kStdppBuild.degreeAnnotation + "~~~~~~~}",
       "4@0+14=0 8@0+14=21 3@0+14=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<Mark> marks;
    if (c.segOffset) marks.push_back({MK_TEXTTYPE, 0, TT_RAW});
    marks.push_back({MK_TEXTTYPE, c.segOffset, TT_LATIN});
    const Normalised n = normalise(std::string(c.segOffset, ' ') + c.text, marks);
    EXPECT_EQ(n.text, c.shown);
    EXPECT_EQ(n.annot, c.annot);
    EXPECT_EQ(n.all(), c.markers);
  }
}

TEST_F(Readers, LatinLimits) {
  // The user dictionary is asked for stretches below 128 bytes.
  for (size_t len : {127u, 128u}) {
    asked.clear();
    normalise(std::string(len, 'a'), {{MK_TEXTTYPE, 0, TT_LATIN}});
    EXPECT_EQ(asked.size(), len < 128 ? 1u : 0u) << len;
  }
  // A word holds up to 63 bytes; a longer stretch is read in pieces, not dropped.
  for (size_t len : {62u, 63u, 64u, 130u}) {
    SCOPED_TRACE(len);
    const Normalised n = normalise(std::string(len, 'b'), {{MK_TEXTTYPE, 0, TT_LATIN}, {MK_QUOTE, uint32_t(len - 1)}});
    std::string want;
    for (size_t done = 0; done < len; done += 63) want += "{" + std::string(std::min<size_t>(63, len - done), 'b') + "}";
    EXPECT_EQ(n.text, want);
    const size_t words = (len + 62) / 63;
    EXPECT_EQ(n.markers.size(), 2 + words + 1);
    // The last byte's marker lies on that byte in the last word (each word adds its 0x10 0x11).
    EXPECT_EQ(n.markers.back(), "11@" + std::to_string(len + 2 * (words - 1)) + "+0=0");
  }
  // A dictionary answer must be below 64 bytes.
  dict["xyz"] = answer('>', std::string(57, 'q'));
  EXPECT_EQ(normalise("xyz", {{MK_TEXTTYPE, 0, TT_LATIN}}).text, "{" + std::string(57, 'q') + "}");
  dict["xyz"] = answer('>', std::string(58, 'q'));
  EXPECT_EQ(normalise("xyz", {{MK_TEXTTYPE, 0, TT_LATIN}}).text, "{xyz}");
  dict["xyz"] = answer('+', "Q");
  const Normalised n = normalise("xyz", {{MK_TEXTTYPE, 0, TT_LATIN}, {MK_QUOTE, 2}});
  EXPECT_EQ(n.text, "Q~");  // the marker one past the start is padded to
  EXPECT_EQ(n.all(), "4@0+2=0 8@0+0=33 3@0+1=0 11@1+0=0");
}

TEST_F(Readers, Addresses) {
  for (size_t len : {63u, 64u}) {
    const std::string a = "x@" + std::string(len - 2, 'y');
    const Normalised n = normalise(a, {{MK_TEXTTYPE, 0, TT_ADDRESS}, {MK_QUOTE, 5}});
    if (len == 63) {
      EXPECT_EQ(n.text, a);
      EXPECT_EQ(n.annot, std::string(63, '~'));
      EXPECT_EQ(n.all(), "4@0+63=0 8@0+0=17 3@0+63=0 11@5+0=0");
    } else {
      EXPECT_EQ(n.text, "~");
      EXPECT_EQ(n.all(), "4@0+1=0 8@0+0=17 11@0+0=0");
    }
  }
  dict["a@b"] = answer('>', "ab");
  const Normalised n = normalise("a@b", {{MK_TEXTTYPE, 0, TT_URL}, {MK_QUOTE, 2}});
  EXPECT_EQ(n.text, "ab");
  EXPECT_EQ(n.all(), "4@0+2=0 8@0+0=35 3@0+2=0 11@0+0=0");
}

TEST_F(Readers, ZhuyinTones) {
#if STDPP_GB
  // The tone marks ˉˊˇˋ˙, then the look-alike signs that are read as marks too.
  const std::string marks[] = {"\xA1\xA5", "\xA8\x40", "\xA1\xA6", "\xA8\x41", "\xA8\x42",
                               "\xA3\xAD", "\xA3\xAF", "\xA3\xDC", "\xA1\xE3",
                               "\xA8\xEB", "\xA8\xEC", "\xA8\xED", "\xA8\xEE", "\xA8\xEA"};
  const char digits[] = "12345124512345";
#else
  const std::string marks[] = {"\xA3\xBC", "\xA3\xBD", "\xA3\xBE", "\xA3\xBF", "\xA3\xBB"};
  const char digits[] = "12345";
#endif
  ctx->zhuyinLex = rd_ZhuyinLex;
  for (size_t i = 0; i < std::size(marks); ++i) {
    SCOPED_TRACE(i);
    const Normalised n = normalise(cp("ㄓㄨㄤ") + marks[i] + cp("ㄅㄚ"), {{MK_TEXTTYPE, 0, TT_ZHUYIN}});
    EXPECT_EQ(n.text, std::string("{zhuang") + digits[i] + "ba5}");
    EXPECT_EQ(n.annot, "{~~~~~~~~~~}");
  }
  // Four symbols without a mark are dropped together; markers go to their syllable's start.
  const Normalised n = normalise(cp("ㄅㄚㄅㄚㄇㄚ"), {{MK_TEXTTYPE, 0, TT_ZHUYIN}, {MK_QUOTE, 9}});
  EXPECT_EQ(n.text, "{ma5}");
  EXPECT_EQ(n.all(), "4@0+5=0 8@0+0=35 3@0+5=0 11@1+0=0");
}

TEST_F(Readers, SpellPass) {
  // 行 and 人 have spell keys; 大 has none and is spelled as itself.
  const Normalised n = normalise(cp("行人大"), {{MK_NAME, 0, 0, 0, "SPELL"}, {MK_TEXTTYPE, 0, TT_CHINESE},
                                                {MK_QUOTE, 4}});
  // 大's syllable is one byte shorter than its 4 hexadecimal digits: the text keeps its "~"
  // and the annotation the digit beyond the replaced stretch.
  EXPECT_EQ(n.text, "{xing2zou3de5xing2,da4ren2de5ren2,}{da4de5da4,~}");
  EXPECT_EQ(n.annot, "{" + std::string(33, '~') + "}{" + std::string(10, '~') + hex(cp("大")).substr(3) + "}");
  EXPECT_EQ(n.rawText.size(), n.rawAnnot.size());
  // The markers after a replaced syllable move with it; the chunk-start marker spans it all.
  EXPECT_EQ(n.all(), "4@0+48=0 28@0+0=SPELL 8@0+0=35 3@0+11=0 3@35+6=0 11@35+0=0");
  // Outside spell mode nothing changes.
  EXPECT_EQ(normalise(cp("行人"), {{MK_NAME, 0, 0, 0, "normal"}, {MK_TEXTTYPE, 0, TT_CHINESE}}).text,
            "{xing2ren2}");
}

TEST_F(Readers, SpellPassKeepsToItsRoom) {
  // Dictionary payloads need not be syllables: runs without a digit, or too long for the
  // pass's room, are left as they are; a syllable followed by letters is still spelled.
  const std::string longRun(36, 'q');
  struct Case {
    std::string payload, text;
  } cases[] = {
      {"abc", "{abc}"},
      {longRun + "1", "{" + longRun + "1}"},
      {"ni3hao", "{ni3de5ni3,hao}"},
      {"a1b", "{a1de5a1,b}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    dict[cp("天上")] = answer('>', c.payload);
    const Normalised n = normalise(cp("天上"), {{MK_NAME, 0, 0, 0, "spell"}, {MK_TEXTTYPE, 0, TT_CHINESE}});
    EXPECT_EQ(n.text, c.text);
    EXPECT_EQ(n.rawText.size(), n.rawAnnot.size());
  }
}

TEST_F(Readers, PronunciationMarkersAreOfferedAndFreed) {
  const Normalised n = normalise(cp("大人"), {{MK_TEXTTYPE, 0, TT_CHINESE}, {MK_PRON, 2, 0, 0, "\x1b\\pron=x\\"}});
  EXPECT_EQ(n.text, "{da4ren2~}");
  EXPECT_EQ(n.all(), "4@0+10=0 8@0+0=35 3@0+10=0");
  EXPECT_NE(std::find(asked.begin(), asked.end(), "\x1b\\pron=x\\"), asked.end());
}

}  // namespace
}  // namespace read_test
