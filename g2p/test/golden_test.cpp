// Transcriptions of reviewed normalised inputs, each also held to the phone string grammar.
#include "fixture.h"
#include "phone_syntax.h"

namespace {

// Runs whole normalised texts through the transcription and compares the phone string with a
// stored one. The first table holds plain texts; the second puts a name marker at the start of the
// text, so that the escape codes written from it have to reach the rules. Separate tests cover
// mark numbers and very large marker counts. Apart from the exact comparison, results go through
// phoneStringFault, which must find nothing to report. The small helpers above the tables build
// the class and word marks of the input.
struct Golden {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters and
  // digits.
  const char* name;
  std::string input;
  // Four backslashes in the source are two in the string, which is the escaped form of one real
  // backslash: the raw output starts with \TS\. In the same way \\x8C4 stands for the byte 8C
  // followed by tone 4.
  const char* phones;  // escaped as the host prints bytes
};

// A class opens with 1E and its letter and closes with 1F. Several words can share one P class,
// which lets tone changes across words be tested.
std::string P(const std::string& words) { return "\x1EP" + words + "\x1F"; }
// Word marks decide where # appears in the result: two syllables in one W are joined by a hyphen,
// while the same syllables in two W are parted by #.
std::string W(const std::string& w) { return "\x10" + w + "\x11"; }
// The literal is split because D is a hex digit and would be taken into the \x1E escape. P and L
// are not, so their helpers need no split.
std::string D(const std::string& digits) { return "\x1E" "D\x10" + digits + "\x11\x1F"; }
std::string L(const std::string& latin) { return "\x1EL\x10" + latin + "\x11\x1F"; }

// Many rows come in groups that show a rule and its limit. In wo3 hen3 hao3 the first two third
// tones become second, giving 2, 2, 3; with a comma between hao3 and hao3 the phrase mark %
// appears and both stay 3. In the same way bu4 becomes bu2 before shi4 but keeps its tone before
// hao3, and yi1 becomes yi2 before ding4 but stays yi1 in di4yi1. When a rule changes, look at the
// whole group, since a row that should not move matters as much as one that should.
const Golden kGolden[] = {
    {"Greeting", P(W("ni3hao3") + W("shi4jie4")), "\\\\TS\\\\#ni2-hA3O3#S\\x8C4-jI4E4#"},
    {"ThirdToneTriple", P(W("zhan3lan3guan3")), "\\\\TS\\\\#ZA2n2-lA2n2-gw3A3n3#"},
    {"ThirdToneAcrossWords", P(W("mai3") + W("ma3")), "\\\\TS\\\\#mA2\\x8B2#mA3#"},
    {"BuBeforeFourth", P(W("bu4shi4") + W("bu4hao3")), "\\\\TS\\\\#bu2-S\\x8C4#bu4-hA3O3#"},
    {"NeutralTone", P(W("ma1ma5")), "\\\\TS\\\\#mA1-mA5#"},
    {"Umlaut", P(W("lv4se4") + W("nv3er2")), "\\\\TS\\\\#lv4-s\\x884#nv3-?e2R2#"},
    {"ZeroInitials", P(W("ai4") + W("er2zi5") + W("yue4") + W("wu3")), "\\\\TS\\\\#?A4\\x8B4#?e2R2-z\\x8D5#v4E4#u3#"},
    {"ApicalVowels", P(W("zi4si1") + W("zhi1chi2") + W("ri4")), "\\\\TS\\\\#z\\x8D4-s\\x8D1#Z\\x8C1-C\\x8C2#r\\x8C4#"},
    {"FinalsWithGlides", P(W("xiong2mao1") + W("guang3chang3") + W("qiu2")), "\\\\TS\\\\#xI2\\x962N2-mA1O1#gw2\\x832N2-C\\x833N3#qI2o2O2#"},
    {"CommaAndFullStop", P(W("jin1tian1")) + "\xA3\xAC" + P(W("tian1qi4") + W("hen3") + W("hao3")) + "\xA1\xA3", "\\\\TS\\\\#ji1n1-tI1E1n1#%tI1E1n1-qi4#he2n2#hA3O3#"},
    {"QuestionFullWidth", P(W("ni3") + W("hao3") + W("ma5")) + "\xA3\xBF", "\\\\TQ\\\\#ni2#hA3O3#mA5#"},
    {"QuestionAscii", P(W("shi4") + W("ma5")) + "?", "\\\\TQ\\\\#S\\x8C4#mA5#"},
    {"QuestionThenStatement", P(W("dui4") + W("ma5")) + "\xA3\xBF" + P(W("dui4")) + "\xA1\xA3", "\\\\TS\\\\#dw4\\x8A4\\x8B4#mA5#%dw4\\x8A4\\x8B4#"},
    {"Big5Punctuation", P(W("hao3")) + "\xA1\x41" + P(W("zou3")) + "\xA1\x43", "\\\\TS\\\\#hA3O3#%zo3O3#"},
    {"Exclamation", P(W("tai4") + W("hao3") + W("le5")) + "\xA3\xA1", "\\\\TS\\\\#tA4\\x8B4#hA3O3#l\\x885#"},
    {"Digit", D("7"), "\\\\TS\\\\#qi1#"},
    {"Teens", D("15"), "\\\\TS\\\\#S\\x8C2-u3#"},
    {"HundredsWithZero", D("208"), "\\\\TS\\\\#lI2\\x832N2-bA3\\x8B3-li2N2-bA1#"},
    {"TwoThousand", D("2000"), "\\\\TS\\\\#lI3\\x833N3-qI1E1n1#"},
    {"TenThousands", D("10086"), "\\\\TS\\\\#i2-w4A4n4-li2N2-bA1-S\\x8C2-lI4o4O4#"},
    {"HundredMillions", D("300000000"), "\\\\TS\\\\#sA1n1-i4#"},
    {"EmptyTenThousandGroup", D("100005000"), "\\\\TS\\\\#i2-i4-li2N2-u3-qI1E1n1#"},
    {"Decimal", D("3.14"), "\\\\TS\\\\#sA1n1-dI3E3n3-i1-s\\x8D4#"},
    {"LeadingZero", D("007"), "\\\\TS\\\\#li2N2-li2N2-qi1#"},
    {"Zero", D("0"), "\\\\TS\\\\#li2N2#"},
    {"ThirteenDigits", D("1234567890123"), "\\\\TS\\\\#i1-?e4R4-sA1n1-s\\x8D4-u3-lI4o4O4-qi1-bA1-jI3o3O3-li2N2-i1-?e4R4-sA1n1#"},
    {"NegativeNumber", D("-5"), "\\\\TS\\\\#fu4-u3#"},
    {"HyphenatedDigitGroups", D("2024-01-01"),
     "\\\\TS\\\\#lI3\\x833N3-qI1E1n1-li2N2-?e4R4-S\\x8C2-s\\x8D4#li2N2-i1#li2N2-i1#"},
    {"LatinCapitals", L("IBM"), "\\\\TS\\\\#?A4\\x8B4-bi4-?A2\\x8B2-mu5#"},
    {"LatinWord", L("ok"), "\\\\TS\\\\#?o1O1-kA4\\x8B4#"},
    {"LatinLettersAndDigits", L("mp3"), "\\\\TS\\\\#?A2\\x8B2-mu5-pi4-sA1n1#"},
    {"MixedChineseLatin", P(W("wo3") + W("you3")) + L("DVD"), "\\\\TS\\\\#w2o2#I3o3O3#di4-w1\\x8A1\\x8B1-di4#"},
    {"Address", "\x1E" "ad\x10li@a.cn\x11\x1F" "ad", "\\\\TS\\\\#?A2\\x8B2-l\\x885-?A4\\x8B4-?A4\\x8B4-t\\x884-?\\x8A1\\x8B1-dI3E3n3-xi1-?e1n1#"},
    {"PausePlace", P(W("wo3") + " \x11P " + W("lai2")), "\\\\TS\\\\#w3o3#[]lA2\\x8B2#"},
    {"LeadingPause", " \x11P " + P(W("ni3")), "\\\\TS\\\\#[]ni3#"},
    {"InlineQuoteAndPartOfSpeech", P(W("ta1") + " \x11\x22 " + W("shuo1") + " \x11@n "), "\\\\TS\\\\#tA1#Sw1o1#"},
    {"UnknownSyllableReadAsAPause", P(W("xyz3hao3")), "\\\\TS\\\\#[]hA3O3#"},
    {"StrayCharacterDropped", P(W("ni3")) + "\xC4\xE3", "\\\\TS\\\\#ni3#"},
    {"SeparatorsInsideWords", P(W("ni3 hao3") + W("zhong1-guo2") + W("xi1'an1")),
     "\\\\TS\\\\#ni2-hA3O3#Z\\x961N1-gw2o2#xi1-?A1n1#"},
    // Erhua in its three spellings: r before the tone, r after it, a neutral r/er syllable.
    {"ErhuaBeforeTheTone", P(W("huar4") + W("zher4")), "\\\\TS\\\\#hw4A4R4#Z\\x884R4#"},
    {"ErhuaAfterTheTone", P(W("wan2r") + W("hua4r")), "\\\\TS\\\\#w2A2R2#hw4A4R4#"},
    {"ErhuaAsANeutralSyllable", P(W("yi1dian3r5") + W("men2 er5")), "\\\\TS\\\\#i4-dI3E3R3#me2R2#"},
    {"VariantSpellings", P(W("tei1") + W("lue4") + W("lve4") + W("nue4") + W("nve4")),
     "\\\\TS\\\\#t\\x8A1\\x8B1#lv4E4#lv4E4#nv4E4#nv4E4#"},
    // Yi1 by the next tone, across words within a phrase; ordinal, final and counting yi1 kept.
    {"YiBeforeFourthAndOthers", P(W("yi1ding4") + W("yi1") + W("tian1") + W("yi1qi3")),
     "\\\\TS\\\\#i2-di4N4#i4#tI1E1n1#i4-qi3#"},
    {"YiKeptAsOrdinalAndFinal", P(W("di4yi1") + W("ming2")) + "\xA3\xAC" + P(W("tong3yi1")), "\\\\TS\\\\#di4-i1#mi2N2#%t\\x963N3-i1#"},
    {"YiReadDigitByDigit", D("0101"), "\\\\TS\\\\#li2N2-i1-li2N2-i1#"},
    {"HundredAndThousandLedByOne", D("1500"), "\\\\TS\\\\#i4-qI1E1n1-u2-bA3\\x8B3#"},
    {"BuAcrossWords", P(W("bu4") + W("qu4") + W("bu4") + W("lai2")), "\\\\TS\\\\#bu2#qv4#bu4#lA2\\x8B2#"},
    {"ThirdToneStoppedByAPhraseBreak", P(W("hao3")) + "\xA3\xAC" + P(W("hao3")), "\\\\TS\\\\#hA3O3#%hA3O3#"},
    {"ThirdToneChainAcrossWords", P(W("wo3") + W("hen3") + W("hao3")), "\\\\TS\\\\#w2o2#he2n2#hA3O3#"},
    {"PercentInsideTheNumber", "\x1E" "D\x10" "15%\x11\x1F", "\\\\TS\\\\#bA3\\x8B3-fe1n1-Z\\x8C1#S\\x8C2-u3#"},
    {"Percent", D("50") + "%", "\\\\TS\\\\#bA3\\x8B3-fe1n1-Z\\x8C1#u3-S\\x8C2#"},
    {"DecimalWithoutItsZero", D(".5"), "\\\\TS\\\\#li2N2-dI2E2n2-u3#"},
    {"HyphenInAnAddress", "\x1E" "ad\x10" "a-b\x11\x1F" "ad", "\\\\TS\\\\#?\\x8A1\\x8B1-g\\x834N4-bi4#"},
    // A mail header's date class, whole and as chunks that end inside it: names, day, year,
    // time and zone in Mandarin words, in the header's order.
    {"MailDate", "\x1E" "daMon, 14 Dec 2026 09:12:30 +0800\x1F" "da",
     "\\\\TS\\\\#xi1N1-qi1-i1#%S\\x8C2-s\\x8D4#r\\x8C4#S\\x8C2-?e4R4-v4E4#?e4R4-li2N2-?e4R4-lI4o4O4#nI2E2n2#jI2o2O2#dI3E3n3#S\\x8C2-?e4R4#fe1n1#sA1n1-S\\x8C2#mI3A3O3#d\\x961N1#bA1#qv1#"},
    {"MailDateWithZerosAndAWesternZone", "\x1E" "da Sat, 01 Jan 2000 00:00:05 -0530\x1F" "da",
     "\\\\TS\\\\#xi1N1-qi1-lI4o4O4#%i1#r\\x8C4#i1-v4E4#?e4R4-li2N2-li2N2-li2N2#nI2E2n2#li2N2#dI3E3n3#li2N2#fe1n1#li2N2-u2#mI3A3O3#xi1#u3#qv1#sA1n1-S\\x8C2#fe1n1#"},
    {"MailDateWithoutSecondsInUniversalTime", "\x1E" "da Sun, 9 Nov 1999 23:05 +0000 (UTC)\x1F" "da",
     "\\\\TS\\\\#xi1N1-qi1-r\\x8C4#%jI3o3O3#r\\x8C4#S\\x8C2-i1-v4E4#i1-jI2o2O2-jI2o2O2-jI3o3O3#nI2E2n2#?e4R4-S\\x8C2-sA1n1#dI3E3n3#li2N2-u3#fe1n1#li2N2-S\\x8C2-qv1#I1o1O1-ti4-xi1#"},
    {"MailDateDayCutByAChunk", "\x1E" "da14 \x1F",
     "\\\\TS\\\\#S\\x8C2-s\\x8D4#r\\x8C4#"},
    {"MailDateMonthCutByAChunk", "\x1E" "daDec \x1F",
     "\\\\TS\\\\#S\\x8C2-?e4R4-v4E4#"},
    {"MailDateZoneCutByAChunk", "\x1E" "da+0800\x1F" "da ",
     "\\\\TS\\\\#d\\x961N1#bA1#qv1#"},
    // Phone strings in a Western class (a mail's announcements): phones as they stand, the
    // syllable's tone after every phone of its final; a span that is no phone string is text.
    {"PhoneString", "\x1E/#fA1-jIEn4-ren2#\x1F", "\\\\TS\\\\#fA1-jI4E4n4-re2n2#"},
    {"PhoneStringWithWordMarksAndHighPhones", "\x1E/#m\x8A\x8B" "2-IoO2-*Zu3-ti2#\x1F",
     "\\\\TS\\\\#m\\x8A2\\x8B2-I2o2O2-*Zu3-ti2#"},
    // The mail's own spelling of medial i, "ei", "en" and "iou" is read as this module's.
    {"PhoneStringInTheMailsPhoneAssignment",
     "\x1E/#fA1-*j\x8B" "En4-*r\x8An2#\x1F\x1E/#meI2-\x8BO\x96" "2-*Zu3-ti2#\x1F"
     "\x1E/#\x8BvEn2-S\x8C" "3#\x1F",
     "\\\\TS\\\\#fA1-*jI4E4n4-*re2n2#m\\x8A2\\x8B2-I2o2O2-*Zu3-ti2#v2E2n2-S\\x8C3#"},
    {"PhoneStringTonedPerPhone", "\x1E/#jI4E4n4#\x1F", "\\\\TS\\\\#jI4E4n4#"},
    {"PhoneStringsBetweenWordsStopToneChanges",
     P(W("ni3hao3")) + "\x1E/#Zu3#\x1F\x1E/#fA1-*ren2#\x1F" + P(W("hao3")),
     "\\\\TS\\\\#ni2-hA3O3#Zu3#fA1-*re2n2#hA3O3#"},
    {"UnclosedPhoneStringIsWesternText", "\x1E/#jIEn4-ren2\x1F",
     "\\\\TS\\\\#jI4E4-?A4\\x8B4-i4-n4#re2n2#"},
    {"WesternTextBetweenHashesIsText", "\x1E/#ok #\x1F", "\\\\TS\\\\#?o1O1-kA4\\x8B4#"},
    {"SpellToggleAtTheChunkStart", "\x0F" "S " + D("110") + L("ab"), "\\\\TS\\\\#i1-i1-li2N2#?\\x8A1\\x8B1-bi4#"},
    {"PinyinInCapitals", P(W("ZHONG1GUO2")), "\\\\TS\\\\#Z\\x961N1-gw2o2#"},
    {"UmlautSpellings", P(W("lu:4") + W("n\xA8\xB9" "3")), "\\\\TS\\\\#lv4#nv3#"},
    {"CapitalisedSyllable", P(W("Wo3") + W("shi4")), "\\\\TS\\\\#w3o3#S\\x8C4#"},
    {"NeutralToneWithoutDigitOrWithZero", P(W("ma1ma") + W("hao3ma0")),
     "\\\\TS\\\\#mA1-mA5#hA3O3-mA5#"},
    {"PlainTextWithoutTags", "ni3hao3 shi4jie4", "\\\\TS\\\\#ni2-hA3O3#S\\x8C4-jI4E4#"},
    {"OnlyPunctuation", "\xA3\xAC", "\\\\TS\\\\##"},
};

// The base fixture opens a new object for each row, so no state is carried from one text to the
// next, and it checks the heap balance after each.
class GoldenTest : public G2pTest, public ::testing::WithParamInterface<Golden> {};

TEST_P(GoldenTest, TranscribesAsReviewed) {
  const Golden& g = GetParam();
  // A non-zero status comes back as "<number>", which matches no row, so a failed call shows its
  // status in the comparison below.
  std::string out = transcribe(g.input);
  // The output is escaped before comparing because phones above 7F are not printable; a mismatch
  // then shows text that can be read against the table.
  EXPECT_EQ(host::escapeBytes(out), g.phones);
  // Takes the raw bytes, not the escaped ones. It guards the table as well: a row whose expected
  // string was entered with bad syntax fails here even if the output agrees with it.
  EXPECT_EQ(phoneStringFault(out), "");
}

// The row's name replaces the running number in the test name, so one row can be run alone with a
// filter and stays findable when rows are added.
INSTANTIATE_TEST_SUITE_P(Mandarin, GoldenTest, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts under a normalisation-name marker at their start: the escape codes reach the rules.
struct Marked {
  const char* name;
  std::string input;
  // Written as the only entry of the string channel, so the name marker refers to it with offset
  // 0.
  const char* marker;
  const char* phones;
};

// The first two rows show what the marker changes. The same digits 110 are read one by one under
// "spell", as i1-i1-li2N2, and as a full number under "normal". The last row does the same for
// "address", where the 1 of 10 is read I1A1O1 instead of i1. The syllable row shows the limit:
// spelling leaves pinyin with its tones and its tone change.
const Marked kMarked[] = {
    {"SpelledDigits", D("110"), "spell", "\\\\TS\\\\#i1-i1-li2N2#"},
    {"NormalDigits", D("110"), "normal", "\\\\TS\\\\#i4-bA3\\x8B3-i1-S\\x8C2#"},
    {"SpelledSyllablesKeepTheirTones", P(W("ni3hao3")), "spell", "\\\\TS\\\\#ni2-hA3O3#"},
    {"AddressCode", "a@b.cn", "address",
     "\\\\TS\\\\#?\\x8A1\\x8B1-?A4\\x8B4-t\\x884-bi4-dI3E3n3-xi1-?e1n1#"},
    {"AddressCodeReadsOneAsYao", D("10"), "address", "\\\\TS\\\\#I1A1O1-li2N2#"},
};

// A suite of its own, because these rows have to replace the markers that chunk makes before the
// transcription can run.
class MarkedTest : public G2pTest, public ::testing::WithParamInterface<Marked> {};

TEST_P(MarkedTest, TranscribesAsReviewed) {
  const Marked& m = GetParam();
  LdrRecord* r = chunk(m.input);
  auto n = uint32_t(m.input.size());
  // The anchor comes first and covers all n bytes. The name marker stands at position 0, so the
  // mode is on from the first byte of the text.
  LdrMarker mk[2] = {{LDR_MK_ANCHOR, 0, n, 0, n, 0}, {LDR_MK_TN_NAME, 0, 0, 0, 0, 0}};
  ASSERT_EQ(host::putChannel(r, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(mk), sizeof mk)), 0u);
  // The NUL is appended as a character, as a name without its NUL inside the channel reads as no
  // name.
  ASSERT_EQ(host::putChannel(r, LDR_CH_MARKER_STRING, std::string(m.marker) + '\0'), 0u);
  // chunk counted only its own anchor. The counts per position must be made again after the
  // markers are replaced: here position 0 goes from one marker to two.
  ASSERT_EQ(ldr_UpdateChannel(r, LDR_CH_MARKER_COUNT), 0u);
  ASSERT_EQ(g2p_TranscribeTTS(object_, r), 0u);
  std::string out = bytes(r, LDR_CH_PHONE);
  EXPECT_EQ(host::escapeBytes(out), m.phones);
  EXPECT_EQ(phoneStringFault(out), "");
}

TEST_F(G2pTest, MarkNumbersStandInThePhoneString) {
  std::string text = P(W("ni3hao3") + W("shi4jie4"));
  LdrRecord* r = chunk(text);
  auto n = uint32_t(text.size());
  // Offset 11 is where the second word opens: two bytes of class mark, then nine bytes for the
  // first word with its marks. The value 42 is the number to be found in the output.
  LdrMarker mk[2] = {{LDR_MK_ANCHOR, 0, n, 0, n, 0}, {8, 0, 0, 11, 0, 42}};
  ASSERT_EQ(host::putChannel(r, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(mk), sizeof mk)), 0u);
  ASSERT_EQ(ldr_UpdateChannel(r, LDR_CH_MARKER_COUNT), 0u);
  ASSERT_EQ(g2p_TranscribeTTS(object_, r), 0u);
  std::string out = bytes(r, LDR_CH_PHONE);
  // The mark comes out as [42] after the # that ends the first word and before the first phone of
  // the second, so it parts no syllable.
  EXPECT_EQ(host::escapeBytes(out), "\\\\TS\\\\#ni2-hA3O3#[42]S\\x8C4-jI4E4#");
  EXPECT_EQ(phoneStringFault(out), "");
}

// Thousands of markers on one chunk (a host that marks every byte) keep their places and
// total, in time linear in their number; more than a position's 8-bit count can hold is refused.
TEST_F(G2pTest, ThousandsOfMarkersOnOneChunk) {
  std::string words;
  // Each pass adds 19 bytes, so the text is 573 bytes long with its class marks.
  for (int i = 0; i < 30; ++i) words += W("ni3hao3") + W("shi4jie4");
  std::string text = P(words);
  auto n = uint32_t(text.size());
  // With 60000 markers over 573 positions, a position gets at most 105, and the first one also the
  // anchor, well below the 255 that eight bits hold. The last row puts 300 markers on position 0,
  // which with the anchor makes 301 and cannot be counted.
  struct Row {
    unsigned count;
    unsigned places;  // markers spread over the first `places` positions
    bool fits;
  } rows[] = {{5000, n, true}, {60000, n, true}, {300, 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    LdrRecord* r = chunk(text);
    std::vector<LdrMarker> mk{{LDR_MK_ANCHOR, 0, n, 0, n, 0}};
    // Each thousandth marker is a mark number with values 0, 1, 2 and so on; the others are type
    // 2. That keeps the text growth small while the marker count is large.
    for (unsigned i = 0; i < row.count; ++i)
      mk.push_back({i % 1000 ? 2u : 8u, 0, 0, i * row.places / row.count, 0, i % 1000 ? 0 : i / 1000});
    ASSERT_EQ(host::putChannel(r, LDR_CH_MARKER,
                               std::string(reinterpret_cast<char*>(mk.data()), mk.size() * sizeof(LdrMarker))),
              0u);
    // The refusal comes from the count update, before any transcription, so this row ends here.
    if (!row.fits) {
      EXPECT_TRUE(lm_Failed(ldr_UpdateChannel(r, LDR_CH_MARKER_COUNT)));
      continue;
    }
    ASSERT_EQ(ldr_UpdateChannel(r, LDR_CH_MARKER_COUNT), 0u);
    ASSERT_EQ(g2p_TranscribeTTS(object_, r), 0u);
    // The one added is the anchor. No marker may be dropped or doubled while the text grows under
    // them.
    EXPECT_EQ(channel(r, LDR_CH_MARKER)->used, row.count + 1);
    EXPECT_EQ(phoneStringFault(bytes(r, LDR_CH_PHONE)), "") << host::escapeBytes(bytes(r, LDR_CH_PHONE));
    uint32_t total = 0;
    LdrChannel* counts = channel(r, LDR_CH_MARKER_COUNT);
    // Counts are single bytes, one for each position. Their sum is taken after the transcription
    // and must still equal the number of markers, so none was lost when positions moved.
    for (unsigned p = 0; p < counts->used; ++p) total += static_cast<uint8_t*>(counts->data)[p];
    EXPECT_EQ(total, row.count + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Mandarin, MarkedTest, ::testing::ValuesIn(kMarked),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
