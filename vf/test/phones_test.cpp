// Phone strings: what is accepted, the per-entry features, the weights and the context rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "phones.h"

namespace {

// What one call of vf_ParsePhones leaves behind, with the vectors cut to the lengths it reported.
struct Parsed {
  bool ok = false;
  std::string cleaned;
  std::vector<uint8_t> counts;
  std::vector<VfEntry> entries;
};

// Runs the parser on copies, since it edits the text and the marker counts in place. Without
// params the entries are parsed with no weight settings, which is enough for the feature tests.
Parsed parse(const std::string& text, std::vector<uint8_t> counts = {},
             const VdbParams* params = nullptr) {
  Parsed r;
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // One count per text byte is needed; counts a test leaves out become zero.
  counts.resize(bytes.size(), 0);
  // The number of entries is known only after the call, so there is room for one more than the
  // text has bytes; the surplus is cut off below.
  r.entries.resize(bytes.size() + 1);
  // Goes in as the length of the text and comes back as the length of the cleaned text.
  uint16_t length = static_cast<uint16_t>(bytes.size());
  uint16_t n = 0;
  r.ok = vf_ParsePhones(bytes.data(), counts.data(), &length, params, r.entries.data(), &n) == 1;
  r.cleaned.assign(bytes.begin(), bytes.begin() + length);
  r.counts.assign(counts.begin(), counts.begin() + length);
  r.entries.resize(n);
  return r;
}

// One word per entry: symbol (a high byte as <XX>), tone, syllable end, syllable position,
// word position, boundary strength.
std::string features(const std::vector<VfEntry>& entries) {
  std::string out;
  for (const VfEntry& e : entries) {
    if (!out.empty()) out += ' ';
    char sym[8];
    // High bytes are printed in hex so that the expected strings stay readable ASCII.
    if (e.symbol >= 0x80)
      std::snprintf(sym, sizeof sym, "<%02X>", e.symbol);
    else
      std::snprintf(sym, sizeof sym, "%c", e.symbol);
    out += sym;
    // Five digits in this order. "i31353" is the phone i with tone 3, at a syllable end (1),
    // syllable position 3, word position 5 and boundary strength 3.
    for (int v : {e.tone, e.syllableEnd, e.syllablePos, e.wordPos, e.boundary})
      out += static_cast<char>('0' + v);
  }
  return out;
}

// One row of the table. For a refused text the features and the sentence type are placeholders
// that the test doesn't look at.
struct Case {
  const char* name;
  std::string text;
  bool accepted;
  const char* features;    // of every entry, when accepted
  uint8_t sentence;
};

// Boundary strength is 1 before "-", 2 before "#", and 3 before "#%" or at the end of the text.
// The first "#" reads 01310 and, when there are several, the last reads 01350. String literals are
// split after a byte such as \x8C because a hex escape would otherwise swallow the digit that
// follows.
const Case kCases[] = {
    {"Empty", "", false, "", 0},
    {"OnlyBoundary", "#", true, "#01310", VF_SENT_S},
    {"TwoBoundaries", "##", true, "#01310 #01350", VF_SENT_S},
    {"TagAndBoundary", "\\TQ\\#", true, "#01310", VF_SENT_Q},
    {"PhraseMarkOnly", "#%#", true, "#01310 #01350", VF_SENT_S},
    {"MarkerNumberOnly", "#[5]", true, "#01310", VF_SENT_S},
    {"NineDigitNumber", "#[123456789]#", true, "#01310 #01350", VF_SENT_S},
    {"TenDigitNumber", "#[1234567890]#", false, "", 0},
    {"NumberWithoutBracket", "#[12", false, "", 0},
    {"BadTag", "\\TX\\#ni3#", false, "", 0},
    {"ShortTag", "\\TQ", false, "", 0},
    {"NoBoundary", "ni3", false, "", 0},
    {"LeadingBlanks", "  #ni3#", true, "#01310 n00350 i31353 #01350", VF_SENT_S},
    // A reviewed transcription of the phonetic module ("ni3hao3 shi4jie4").
    {"TwoWords", "\\TS\\#ni2-hA3O3#S\x8C" "4-jI4E4#", true,
     "#01310 n00110 i21111 h00210 A30210 O31312 #01322 S00250 <8C>41251 j00250 I40250 "
     "E41353 #01350",
     VF_SENT_S},
    // "jin1tian1, tian1qi4 hen3 hao3.": a word before "%" has word position 4, the first word
    // after it 3.
    {"TwoPhrases", "\\TS\\#ji1n1-tI1E1n1#%tI1E1n1-qi4#he2n2#hA3O3#", true,
     "#01310 j00140 i10140 n11241 t00240 I10240 E10240 n11343 #01343 t00130 I10130 E10230 "
     "n11231 q00330 i41332 #01322 h00220 e20220 n21322 #01322 h00250 A30250 O31353 #01350",
     VF_SENT_S},
    {"WordBeforePhrase", "#mA3#%ni3#", true, "#01310 m00340 A31343 #01343 n00350 i31353 #01350",
     VF_SENT_S},
    {"WordAfterPhrase", "#mA3#%ni3#hA3#", true,
     "#01310 m00340 A31343 #01343 n00330 i31332 #01322 h00350 A31353 #01350", VF_SENT_S},
    {"PlusTone", "#mA+#", true, "#01310 m00350 A61353 #01350", VF_SENT_S},
    {"SingleWordW", "\\TW\\#ni3#", true, "#01310 n00350 i31353 #01350", VF_SENT_M},
    {"TwoWordsW", "\\TW\\#ni3#mA3#", true,
     "#01310 n00310 i31312 #01322 m00350 A31353 #01350", VF_SENT_W},
    {"TrailingBytesDropped", "#ni3#  x", true, "#01310 n00350 i31353 #01350", VF_SENT_S},
};

// GoogleTest finds this by argument type and shows the case name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PhoneStringTest : public ::testing::TestWithParam<Case> {};

TEST_P(PhoneStringTest, AcceptsAndFeatures) {
  const Case& c = GetParam();
  Parsed p = parse(c.text);
  ASSERT_EQ(p.ok, c.accepted);
  // A refused text promises nothing about the cleaned text or the entries, so the test stops here.
  if (!c.accepted) return;
  EXPECT_EQ(features(p.entries), c.features);
  for (const VfEntry& e : p.entries) EXPECT_EQ(e.sentenceType, c.sentence);
  // Whatever stood before the first "#" or after the last one has been removed, so an accepted
  // text begins and ends with it.
  EXPECT_EQ(p.cleaned.front(), '#');
  EXPECT_EQ(p.cleaned.back(), '#');
}

// The prefix makes this suite Table/PhoneStringTest, apart from the plain tests below that use
// PhoneStringTest as their suite name.
INSTANTIATE_TEST_SUITE_P(Table, PhoneStringTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Transcriptions of the phonetic module as reviewed for it: every one is accepted, every phone
// byte becomes an entry with the tone digit that follows it, and a syllable end is exactly a
// phone before "-", "#" or "%".
TEST(PhoneStringTest, ReviewedTranscriptionsOfThePhoneticModule) {
  const char* const reviewed[] = {
      "\\TS\\#ZA2n2-lA2n2-gw3A3n3#",
      "\\TS\\#bu2-S\x8C" "4#bu4-hA3O3#",
      "\\TS\\#lv4-s\x88" "4#nv3-?e2R2#",
      "\\TS\\#?A4\x8B" "4#?e2R2-z\x8D" "5#v4E4#u3#",
      "\\TS\\#xI2\x96" "2N2-mA1O1#gw2\x83" "2N2-C\x83" "3N3#qI2o2O2#",
      "\\TQ\\#ni2#hA3O3#mA5#",
      "\\TS\\#dw4\x8A" "4\x8B" "4#mA5#%dw4\x8A" "4\x8B" "4#",
      "\\TS\\#i2-w4A4n4-li2N2-bA1-S\x8C" "2-lI4o4O4#",
      "\\TS\\#w3o3#[]lA2\x8B" "2#",
      "\\TS\\#[]hA3O3#",
      "\\TS\\#hw4A4R4#Z\x88" "4R4#",
      "\\TS\\#di4-i1#mi2N2#%t\x96" "3N3-i1#",
      "\\TS\\##",
  };
  for (const char* text : reviewed) {
    std::string s;
    for (const char* p = text; *p; ++p) {
      if (p[0] == '\\' && p[1] == '\\') {
        s += '\\';
        ++p;
      } else if (p[0] == '\\' && p[1] == 'x') {
        s += static_cast<char>(std::stoi(std::string(p + 2, 2), nullptr, 16));
        p += 3;
      } else {
        s += *p;
      }
    }
    Parsed p = parse(s);
    ASSERT_TRUE(p.ok) << text;
    EXPECT_EQ(p.entries.front().sentenceType, s[2] == 'Q' ? VF_SENT_Q : VF_SENT_S) << text;
    size_t e = 0;
    for (size_t i = 0; i < p.cleaned.size(); ++i) {
      uint8_t c = static_cast<uint8_t>(p.cleaned[i]);
      // Digits, "-" and "%" have no phone code and make no entry, so e moves on only at phones.
      // The check after the loop makes sure that no entry is left over.
      if (vf_PhoneCode(c) == VDB_NO_PHONE) continue;
      ASSERT_LT(e, p.entries.size()) << text;
      const VfEntry& entry = p.entries[e++];
      EXPECT_EQ(entry.symbol, c) << text;
      EXPECT_EQ(entry.markerNumber, 0) << text;
      // The checks below look at the following byte. The text ends with "#", so once that symbol
      // is skipped there always is one.
      if (c == '#') continue;
      char next = p.cleaned[i + 1];
      // Only a digit directly behind the phone counts: in "ni2" the n has tone 0 and the i tone 2.
      EXPECT_EQ(entry.tone, next >= '1' && next <= '5' ? next - '0' : 0) << text << " at " << i;
      // Skips tone digits and stops at the next phone, "#" included, or at "-" or "%". In "ji1n1-"
      // the search from i stops at n, so i ends no syllable; from n it stops at "-", so n does.
      size_t j = i + 1;
      while (vf_PhoneCode(static_cast<uint8_t>(p.cleaned[j])) == VDB_NO_PHONE && !std::strchr("-%", p.cleaned[j])) ++j;
      EXPECT_EQ(entry.syllableEnd, std::strchr("-%#", p.cleaned[j]) ? 1 : 0) << text << " at " << i;
      // Phones inside a syllable have boundary strength 0 and those at its end a higher one.
      EXPECT_EQ(entry.boundary != 0, entry.syllableEnd == 1) << text << " at " << i;
    }
    EXPECT_EQ(e, p.entries.size()) << text;
  }
}

// A number goes to the entry before its bracket and is kept in 16 bits, so -3 becomes 65533 and
// 123456789 becomes 52501. Blanks before the digits and other bytes behind them are passed over,
// and empty brackets give 0.
TEST(PhoneStringTest, MarkerNumbersAreReadAndRemoved) {
  struct {
    std::string text;
    std::string cleaned;
    std::vector<uint16_t> numbers;
  } cases[] = {
      {"#[7]ni3#", "#ni3#", {7, 0, 0, 0}},
      {"#[]ni3#", "#ni3#", {0, 0, 0, 0}},
      {"#ni3#[12]mA3#[ 9x]", "#ni3#mA3#", {0, 0, 0, 12, 0, 0, 9}},
      {"#[-3]#", "##", {65533, 0}},
      {"#[123456789]#", "##", {static_cast<uint16_t>(123456789), 0}},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.text);
    ASSERT_TRUE(p.ok) << c.text;
    EXPECT_EQ(p.cleaned, c.cleaned);
    std::vector<uint16_t> got;
    for (const VfEntry& e : p.entries) got.push_back(e.markerNumber);
    EXPECT_EQ(got, c.numbers) << c.text;
  }
}

// In each case the counts add up to the same total before and after, so no marker gets lost with a
// removed byte. In the first case "#" gets 1 + 2 + 3 = 6 and the last "#" gets 5 + 6 + 7 = 18. In
// "#ni3-#" the text keeps all its bytes, but the entry for i collects 2 + 3 + 4 = 9.
TEST(PhoneStringTest, RemovedBytesPassTheirMarkerCountsOn) {
  struct {
    std::string text;
    std::vector<uint8_t> counts;
    std::string cleaned;
    std::vector<uint8_t> cleanedCounts;
    std::vector<uint8_t> entryCounts;
  } cases[] = {
      // Leading bytes to the byte behind them, trailing bytes to the byte before them.
      {"ab#x#cd", {1, 2, 3, 4, 5, 6, 7}, "#x#", {6, 4, 18}, {6, 4, 18}},
      // The tag's counts go to the byte that then stands first.
      {"\\TQ\\#", {1, 1, 1, 1, 2}, "#", {6}, {6}},
      // A number's brackets pass theirs to the next byte, or to the "#" at the end.
      {"#[5]", {1, 2, 3, 4}, "#", {10}, {10}},
      {"#[5]A#", {1, 2, 3, 4, 5, 6}, "#A#", {1, 14, 6}, {1, 14, 6}},
      // Non-phone bytes add theirs to the entry before them.
      {"#ni3-#", {0, 1, 2, 3, 4, 5}, "#ni3-#", {0, 1, 2, 3, 4, 5}, {0, 1, 9, 5}},
      {"#%#", {1, 2, 3}, "#%#", {1, 2, 3}, {3, 3}},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.text, c.counts);
    ASSERT_TRUE(p.ok) << c.text;
    EXPECT_EQ(p.cleaned, c.cleaned);
    EXPECT_EQ(p.counts, c.cleanedCounts) << c.text;
    std::vector<uint8_t> got;
    for (const VfEntry& e : p.entries) got.push_back(e.markerCount);
    EXPECT_EQ(got, c.entryCounts) << c.text;
  }
}

// One letter per entry of "# p A # b A #": P for the p and the b, X for the rest, boundaries
// included.
TEST(PhoneStringTest, PlosiveMarks) {
  Parsed p = parse("#pA1#bA2#");
  ASSERT_TRUE(p.ok);
  std::string marks;
  for (const VfEntry& e : p.entries) marks += static_cast<char>(e.plosive);
  EXPECT_EQ(marks, "XPXXPXX");
}

// Parameters with easy sums: with all factors at 1 the weights add up to 16400, the divisor behind
// the expected values below.
VdbParams defaults() {
  VdbParams p{};
  const uint32_t w[VDB_WEIGHTS] = {100, 600, 600, 600, 600, 600, 600, 200, 200, 300, 6000, 6000};
  for (unsigned k = 0; k < VDB_WEIGHTS; ++k) {
    p.weights[k] = w[k];
    p.factors[k] = 1;
  }
  p.selectors[9] = 6;
  p.joinWeight = 117;
  p.ruleUnit = 6000;
  // Rules that never apply: class 3 is "E", which no test string holds.
  for (auto& r : p.rules) {
    // A rule left at zero would match every pair, because class 0 sets no condition, and would
    // then overwrite weight 0.
    r[0] = 3;
    r[1] = 3;
  }
  return p;
}

std::vector<uint32_t> weightsOf(const VfEntry& e) { return {e.weights, e.weights + VDB_WEIGHTS}; }

// Each weight is scaled to thousandths of the sum and rounded down: 100 * 1000 / 16400 is 6, 600
// gives 36 and 6000 gives 365.
TEST(PhoneWeightsTest, DefaultsNormalised) {
  VdbParams params = defaults();
  Parsed p = parse("#ni3#", {}, &params);
  ASSERT_TRUE(p.ok);
  const std::vector<uint32_t> expected = {6, 36, 36, 36, 36, 36, 36, 12, 12, 18, 365, 365};
  for (size_t i = 0; i + 1 < p.entries.size(); ++i) {
    EXPECT_EQ(weightsOf(p.entries[i]), expected) << i;
    EXPECT_EQ(p.entries[i].joinWeight, 117u);
    EXPECT_EQ(p.entries[i].selectors[9], 6);
    EXPECT_EQ(p.entries[i].selectors[0], 0);
  }
  // The last entry starts no diphone: it carries no weights.
  EXPECT_EQ(weightsOf(p.entries.back()), std::vector<uint32_t>(VDB_WEIGHTS, 0));
}

TEST(PhoneWeightsTest, FactorsAndZeroSum) {
  VdbParams params = defaults();
  // The factor raises the divisor but not the weight's own numerator: weight 10 drops from 365 to
  // 267 and weight 0 from 6 to 4.
  params.factors[10] = 2;   // T = 16400 + 6000
  Parsed p = parse("#ni3#", {}, &params);
  EXPECT_EQ(p.entries[1].weights[10], 6000u * 1000 / 22400);
  EXPECT_EQ(p.entries[1].weights[0], 100u * 1000 / 22400);

  // With all factors at zero the sum is zero too, and the weights must come out as zero instead of
  // being divided by it.
  for (auto& f : params.factors) f = 0;
  p = parse("#ni3#", {}, &params);
  EXPECT_EQ(weightsOf(p.entries[1]), std::vector<uint32_t>(VDB_WEIGHTS, 0));
}

// A rule holds the classes of the pair's left and right phone, of the phone before and the phone
// after the pair, then the weight index and a code. Code 0 sets five rule units (5 * 6000 =
// 30000), code 1 sets 0, and any other code sets that many units, so 3 gives 18000. These values
// replace the scaled weight and are not scaled themselves; 36 and 365 in the table mean that the
// rule did not apply.
TEST(PhoneWeightsTest, ContextRulesOverride) {
  struct Rule {
    uint8_t r[6];
  };
  struct {
    const char* name;
    std::vector<Rule> rules;
    unsigned entry;
    unsigned index;
    uint32_t weight;
  } cases[] = {
      {"CodeZeroIsFiveUnits", {{{4, 11, 0, 0, 10, 0}}}, 1, 10, 30000},
      {"CodeOneClears", {{{4, 11, 0, 0, 3, 1}}}, 1, 3, 0},
      {"OtherCodesAreUnits", {{{4, 11, 0, 0, 2, 3}}}, 1, 2, 18000},
      {"LaterRuleWins", {{{4, 11, 0, 0, 10, 0}}, {{4, 0, 0, 0, 10, 4}}}, 1, 10, 24000},
      {"RightClassMustHold", {{{4, 13, 0, 0, 10, 0}}}, 1, 10, 365},
      {"BeforeFirstIsBoundary", {{{0, 4, 2, 0, 1, 1}}}, 0, 1, 0},
      {"BeforeFirstNotInClass", {{{0, 4, 3, 0, 1, 1}}}, 0, 1, 36},
      {"AfterLastIsBoundary", {{{11, 0, 0, 2, 11, 2}}}, 2, 11, 12000},
      {"AfterLastNotInClass", {{{11, 0, 0, 7, 11, 2}}}, 2, 11, 365},
      {"BeforeAndAfterPhones", {{{4, 11, 17, 13, 5, 2}}}, 1, 5, 36},
      {"VowelClassesOnInnerEntry", {{{11, 0, 15, 2, 6, 2}}}, 2, 6, 12000},
  };
  // Each case starts from fresh defaults and fills the first rule slots; the remaining slots keep
  // the rules that never apply.
  for (const auto& c : cases) {
    VdbParams params = defaults();
    for (size_t k = 0; k < c.rules.size(); ++k)
      std::copy(c.rules[k].r, c.rules[k].r + 6, params.rules[k]);
    Parsed p = parse("#ni3#", {}, &params);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.entries[c.entry].weights[c.index], c.weight) << c.name;
  }
}

// Bytes 0 and 1 are the two phones of the diphone, bytes 4 and 5 the phones on either side of it,
// with "-" where the string has ended. For entry 2 the pair is i and h, between n and A.
TEST(TargetVectorTest, DiphonesAtTheEdgesAndInside) {
  Parsed p = parse("\\TQ\\#ni2-hA3O3#", {});
  ASSERT_TRUE(p.ok);
  uint8_t v[VF_TARGET_SIZE];
  vf_TargetVector(p.entries.data(), static_cast<uint16_t>(p.entries.size()), 0, v);
  EXPECT_EQ(std::vector<uint8_t>(v, v + VF_TARGET_SIZE),
            (std::vector<uint8_t>{'#', 'n', 0, 0, '-', 'i', 3, 1, 0, 1, 1, 5, 1, 0, 0}));
  vf_TargetVector(p.entries.data(), static_cast<uint16_t>(p.entries.size()), 2, v);
  EXPECT_EQ(std::vector<uint8_t>(v, v + VF_TARGET_SIZE),
            (std::vector<uint8_t>{'i', 'h', 0, 1, 'n', 'A', 1, 2, 1, 2, 5, 5, 1, 2, 0}));
  // The last entry starts no diphone, so the last pair begins one entry earlier.
  uint16_t last = static_cast<uint16_t>(p.entries.size() - 2);
  vf_TargetVector(p.entries.data(), static_cast<uint16_t>(p.entries.size()), last, v);
  EXPECT_EQ(std::vector<uint8_t>(v, v + VF_TARGET_SIZE),
            (std::vector<uint8_t>{'O', '#', 0, 3, 'A', '-', 3, 3, 2, 0, 5, 5, 1, 3, 0}));
}

// Tone digits, "%" and "-" must stay without a code, because the parser tests tell phones from
// marks by it; "#" does have one and counts as a phone.
TEST(PhoneCodeTest, InventoryOrder) {
  EXPECT_EQ(vf_PhoneCode(0x83), 0);
  EXPECT_EQ(vf_PhoneCode('A'), 1);
  EXPECT_EQ(vf_PhoneCode(0x8B), 15);
  EXPECT_EQ(vf_PhoneCode('j'), 39);
  EXPECT_EQ(vf_PhoneCode('#'), 41);
  for (int b : {0, int{'1'}, int{'%'}, int{'-'}, 0x97, 0xFF}) EXPECT_EQ(vf_PhoneCode(b), VDB_NO_PHONE) << b;
}

}  // namespace
