// The three work slots: channel binding, spans, marker sums, write-back and their failures.
#include "driver.h"
#include "fixture.h"
#include "phone_syntax.h"
#include "rules_g2p_driverTestBase.h"
#include "rules_g2p_mainBase.h"
#include "rules_g2p_secondBase.h"

#include <cstring>

uint8_t g2p_test_AddMarker(rule_WorkContext* wc, int16_t* start, int16_t*, uint16_t) {
  wc->marker_counts[*start - 1] += 1;
  return 1;
}

namespace {

// Runs the cases of one fixture on the small base, or on the module's own.
class DriverTest : public G2pTest {
 protected:
  void useTestBase() { g2p_bases = {&g2p_driverTestBase, &g2p_driverTestBase}; }
  void TearDown() override {
    g2p_bases = saved_;
    G2pTest::TearDown();
  }
  std::string counts(LdrRecord* r) {
    std::string s;
    for (char c : bytes(r, LDR_CH_MARKER_COUNT)) s += char('0' + c);
    return s;
  }
  // A chunk whose markers (besides the anchor) stand at the given text positions.
  LdrRecord* marked(const std::string& text, const std::vector<uint32_t>& at) {
    LdrRecord* r = chunk(text);
    std::vector<LdrMarker> mk{{LDR_MK_ANCHOR, 0, uint32_t(text.size()), 0, uint32_t(text.size()), 0}};
    for (uint32_t p : at) mk.push_back({2, 0, 0, p, 0, 48});
    host::putChannel(r, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(mk.data()), mk.size() * 24));
    ldr_UpdateChannel(r, LDR_CH_MARKER_COUNT);
    return r;
  }

 private:
  G2pBases saved_ = g2p_bases;
};

TEST_F(DriverTest, BlankTextBecomesThePhoneChannelWithoutRules) {
  LdrRecord* r = chunk("    ");
  EXPECT_EQ(g2p_TranscribeTTS(object_, r), 0x00E02005u);
  EXPECT_EQ(bytes(r, LDR_CH_PHONE), "    ");
  EXPECT_FALSE(has(r, LDR_CH_TEXT));
  EXPECT_FALSE(has(r, 7));

  LdrRecord* none = record();
  EXPECT_EQ(g2p_TranscribeTTS(object_, none), 0x00E02005u);
  EXPECT_FALSE(has(none, LDR_CH_PHONE));
}

TEST_F(DriverTest, AnOlderPhoneChannelNeverStandsForTheResult) {
  LdrRecord* r = chunk("\x10" "ma1\x11");
  ASSERT_EQ(host::putChannel(r, LDR_CH_PHONE, "stale"), 0u);
  EXPECT_EQ(g2p_TranscribeTTS(object_, r), 0u);
  EXPECT_EQ(bytes(r, LDR_CH_PHONE), "\\TS\\#mA1#");
  EXPECT_FALSE(has(r, LDR_CH_TEXT));
}

TEST_F(DriverTest, ChannelFourteenNeedsChannelSeven) {
  LdrRecord* r = chunk("\x10" "ma1\x11");
  ASSERT_EQ(host::putChannel(r, 14, "x"), 0u);
  EXPECT_EQ(g2p_TranscribeTTS(object_, r), 0x80E0280Au);
}

TEST_F(DriverTest, ParallelTiersAreBoundAndWrittenBack) {
  useTestBase();
  LdrRecord* r = chunk("xabx");
  ASSERT_EQ(host::putChannel(r, 9, "old tier 9"), 0u);
  ASSERT_EQ(host::putChannel(r, LDR_CH_ANNOTATION, "1234"), 0u);
  ASSERT_EQ(g2p_TranscribeTTS(object_, r), 0u);
  EXPECT_EQ(bytes(r, LDR_CH_PHONE), "xcx");
  EXPECT_EQ(bytes(r, 9), "   ");      // the old content was discarded
  EXPECT_EQ(bytes(r, LDR_CH_ANNOTATION), "124");  // kept, and shifted with the text
  for (int32_t id : {7, 9, 10, 12, 16}) {
    EXPECT_EQ(channel(r, id)->used, 3u) << id;
    EXPECT_GE(channel(r, id)->capacity, 1628u) << id;
  }
}

TEST_F(DriverTest, MergedMarkersMoveAndCreatedMarkersFail) {
  useTestBase();
  LdrRecord* r = marked("xabx", {1, 2});
  ASSERT_EQ(counts(r), "1110");
  ASSERT_EQ(g2p_TranscribeTTS(object_, r), 0u);
  EXPECT_EQ(counts(r), "111");  // the count of "b" moved to the symbol after it, none was lost

  LdrRecord* grown = marked("x+x", {});
  EXPECT_EQ(g2p_TranscribeTTS(object_, grown), 0x80E02000u);
}

TEST_F(DriverTest, OverflowingPassFailsInsteadOfAnEmptySuccess) {
  useTestBase();
  EXPECT_EQ(transcribe("a" + std::string(740, 'g')), "<" + std::to_string(0x80E02000) + ">");
  EXPECT_EQ(transcribe(std::string(1400, 'x')), std::string(1400, 'x'));
}

TEST_F(DriverTest, LongChunkWithinTheTierIsTranscribed) {
  std::string text = "\x1EP";
  for (int i = 0; i < 90; ++i) text += "\x10" "zhong1guo2\x11\xA3\xAC";
  text += "\x1F";
  std::string out = transcribe(text);
  ASSERT_EQ(out.substr(0, 5), "\\TS\\#");
  size_t words = 0;
  for (size_t at = 0; (at = out.find("Z\x96" "1N1-gw2o2", at)) != std::string::npos; ++at) ++words;
  EXPECT_EQ(words, 90u);
  EXPECT_EQ(phoneStringFault(out), "");
}

TEST_F(DriverTest, TextLongerThanTheTierIsRefused) {
  std::string text;
  while (text.size() < 1500) text += "\x10" "ma1\x11";
  text.resize(1500);
  EXPECT_EQ(transcribe(text), "<" + std::to_string(0x80E02000) + ">");
}

// The limits g2p/README.md states: up to 1,496 bytes are taken; they are transcribed when no
// work tier passes 1,500 positions with the few the lexicon step needs free, which text that
// does not grow does up to 1,490 bytes and ordinary text of words and commas up to about
// 1,200 bytes; beyond, the chunk fails whole with 0x80E02000.
TEST_F(DriverTest, StatedLengthLimitsHold) {
  const char* words[] = {"zhong1guo2", "ren2min2", "ni3hao3", "shi4jie4", "xue2xiao4", "peng2you3"};
  auto ordinary = [&](size_t bytes) {
    std::string body;
    for (int i = 0; body.size() + 24 < bytes; ++i) {
      body += std::string("\x10") + words[i % 6] + "\x11";
      if (i % 5 == 4) body += "\xA3\xAC";
    }
    return "\x1EP" + body + "\x1F\xA1\xA3";
  };
  std::string ok = ordinary(1200);
  ASSERT_LE(ok.size(), 1200u);
  ASSERT_GT(ok.size(), 1170u);
  std::string out = transcribe(ok);
  EXPECT_EQ(phoneStringFault(out), "") << out.substr(0, 40);

  std::string blanks = "\x1EP\x10" "ma1\x11" + std::string(1477, ' ') + "\x10" "ma1\x11\x1F";
  ASSERT_EQ(blanks.size(), 1490u);
  EXPECT_EQ(transcribe(blanks), "\\TS\\#mA1#mA1#");

  std::string tooLong = ordinary(1495);
  EXPECT_EQ(transcribe(tooLong), "<" + std::to_string(0x80E02000) + ">");
}

// The rule sources declare the entries they call by the names of the runtime's module tables,
// through which the module dispatches: every declared entry is that table's entry.
TEST(ModuleTables, DeclaredEntriesAreTheRuntimeTables) {
  const struct {
    const rule_Base* compiled;
    const rule_Base* used;
  } bases[] = {{&g2p_mainBase, g2p_bases.main}, {&g2p_secondBase, g2p_bases.second}};
  for (const auto& b : bases) {
    ASSERT_EQ(b.compiled->entry_count, b.used->entry_count);
    EXPECT_EQ(std::memcmp(b.compiled->blob, b.used->blob, b.used->blob_size), 0);
    int declared = 0;
    for (unsigned n = 0; n < b.used->entry_count; ++n) {
      if (!b.compiled->entries[n].fn) continue;
      ++declared;
      EXPECT_EQ(b.compiled->entries[n].fn, b.used->entries[n].fn) << n;
    }
    EXPECT_GT(declared, 0);
  }
}

// A syllable the table does not know is read as a pause and logged; a pause place of the text is
// not.
TEST_F(DriverTest, UnknownSyllablesAreLoggedAsWarnings) {
  const std::string text = "\x1EP\x10" "xyz3hao3\x11\x10" "wo3\x11 \x11P \x10" "qqq2\x11\x1F";
  EXPECT_EQ(transcribe(text), "\\TS\\#[]hA2O2#w3o3#[]#[]#");
  std::vector<std::string> warnings;
  for (const std::string& line : lines)
    if (line.find(": warning: ") != std::string::npos) warnings.push_back(line);
  ASSERT_EQ(warnings.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_NE(warnings[0].find("unknown syllable \"x...\" read as a pause at byte 4"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("unknown syllable \"q...\""), std::string::npos) << warnings[1];

  lines.clear();
  EXPECT_EQ(transcribe("\x1EP\x10" "wo3\x11 \x11P \x10" "lai2\x11\x1F"), "\\TS\\#w3o3#[]lA2\x8B" "2#");
  for (const std::string& line : lines) EXPECT_EQ(line.find("unknown syllable"), std::string::npos) << line;
}

TEST_F(DriverTest, ConvertNotationRunsSetFive) {
  useTestBase();
  LdrRecord* r = record();
  ASSERT_EQ(host::putChannel(r, LDR_CH_PHONE, "#nan#"), 0u);
  ASSERT_EQ(g2p_ConvertNotation(object_, r), 0u);
  EXPECT_EQ(bytes(r, LDR_CH_PHONE), "#NaN#");
  EXPECT_EQ(bytes(r, 13), "     ");
  EXPECT_EQ(counts(r), "00000");

  LdrRecord* none = record();
  EXPECT_EQ(g2p_ConvertNotation(object_, none), 0x80E0280Au);
}

TEST_F(DriverTest, ConvertNotationWritesThePhonesInAscii) {
  LdrRecord* r = record();
  ASSERT_EQ(host::putChannel(r, LDR_CH_PHONE, "\\TS\\#S\x8C" "4-xI2\x96" "2N2#"), 0u);
  ASSERT_EQ(g2p_ConvertNotation(object_, r), 0u);
  EXPECT_EQ(bytes(r, LDR_CH_PHONE), "\\TS\\#Sir4-xI2uw2N2#");
}

TEST_F(DriverTest, TranscribeTextLeavesTheCleanedStringInChannelFourteen) {
  LdrRecord* r = record();
  std::u16string wide = u"ni3hao3, shi4jie4";
  ASSERT_EQ(host::putChannel(r, LDR_CH_WIDE_TEXT,
                             std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)),
            0u);
  ASSERT_EQ(host::putChannel(r, LDR_CH_ANNOTATION, std::string(wide.size(), ' ')), 0u);
  ASSERT_EQ(g2p_TranscribeText(object_, r), 0u);
  EXPECT_EQ(bytes(r, 14), "ni2-hA3O3|Sir4-jI4E4");
  for (int32_t id : {LDR_CH_WIDE_TEXT, LDR_CH_TEXT, LDR_CH_PHONE}) EXPECT_FALSE(has(r, id)) << id;
}

TEST_F(DriverTest, TranscribeTextReadsTheWideTextByItsUsedLength) {
  LdrRecord* r = record();
  std::u16string wide = u"ma1 garbage";
  ASSERT_EQ(host::putChannel(r, LDR_CH_WIDE_TEXT,
                             std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)),
            0u);
  channel(r, LDR_CH_WIDE_TEXT)->used = 3;
  ASSERT_EQ(g2p_TranscribeText(object_, r), 0u);  // without an annotation channel of its own
  EXPECT_EQ(bytes(r, 14), "mA1");
  EXPECT_EQ(bytes(r, LDR_CH_ANNOTATION).size(), 3u);
}

TEST_F(DriverTest, TranscribeTextTakesAnEmptyWideTextChannel) {
  LdrRecord* r = record();
  ASSERT_EQ(host::putChannel(r, LDR_CH_WIDE_TEXT, std::string()), 0u);  // a channel with no data block
  ASSERT_EQ(channel(r, LDR_CH_WIDE_TEXT)->data, nullptr);
  EXPECT_FALSE(lm_Failed(g2p_TranscribeText(object_, r)));
  EXPECT_EQ(bytes(r, 14), "");
}

TEST_F(DriverTest, TranscribeTextKeepsTheConversionWarning) {
  useTestBase();
  LdrRecord* r = record();
  std::u16string wide = u"n\u4E2Dx";
  ASSERT_EQ(host::putChannel(r, LDR_CH_WIDE_TEXT,
                             std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)),
            0u);
  ASSERT_EQ(host::putChannel(r, LDR_CH_ANNOTATION, "   "), 0u);
  EXPECT_EQ(g2p_TranscribeText(object_, r), 0x0320E004u);
  EXPECT_EQ(bytes(r, 14), "Mx");  // set 5 made "N", set 6 saw it before "x"
}

TEST_F(DriverTest, EveryFailedAllocationIsReportedAndLeaksNothing) {
  for (size_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    LdrRecord* r = chunk("\x10" "ni3hao3\x11");
    size_t before = coresvc_HeapAttempts(heap());
    coresvc_HeapFailAt(heap(), n);
    LmStatus s = g2p_TranscribeTTS(object_, r);
    coresvc_HeapFailAt(heap(), 0);
    bool allGranted = coresvc_HeapAttempts(heap()) - before < n;
    // A refused allocation either fails the call or is made good by a later one.
    if (s == 0) {
      EXPECT_EQ(bytes(r, LDR_CH_PHONE), "\\TS\\#ni2-hA3O3#");
    } else {
      EXPECT_GE(s, 0x80000000u);
    }
    if (allGranted) {
      EXPECT_EQ(s, 0u);
      break;
    }
  }
}

}  // namespace
