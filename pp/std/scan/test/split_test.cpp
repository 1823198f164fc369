// However the input is cut into pieces, and wherever the host has no input for a while, the
// scans hand over the same texts and markers as for the whole input. Also: allocation failures,
// Stop in the middle of an escape, and the edges of the input callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coresvc/host.h"
#include "harness.h"

// Scans fixed texts once as a whole and then again cut into pieces, paused, or with failing and
// empty reads, and expects the same lines each time. The whole run is the reference, so these
// tests compare the scanner with itself; what the lines should contain is checked elsewhere by
// literal strings. The helpers feedOf, scanAll and show build a feed, drain a new scanner over it
// and print the result. The later tests cover reuse of a context after a reset, the length limit
// of one scan, and heap failures counted from a chosen moment.
#define ESC "\033"

namespace {

using scan_test::Feed;
using scan_test::HostMarker;
using scan_test::Scanner;
using stdpp_test::cp;

// The texts are UTF-8 and go through cp before they are cut, so a cut can fall between the two
// bytes of a character as well as inside an escape. Some end in an unfinished escape on purpose,
// to meet the end of input there in every cut.
const char* const kTexts[] = {
    "Hello world. This is a test! And more?",
    ESC "\\PAUSE=5|00\\after",
    "中文句子。第二句，你好我是人。",
    "ab" ESC "\\ PAUSE = 500ms\\cd" ESC "P3" ESC "H250 ef",
    "mail me at (john.doe@example.com), or visit http://example.com/a/b.html today.",
    "x@y.org.. then text",
    ESC "/Western text. Next sentence!  And\nmore." ESC "/back 中文",
    ESC "\\TN=spell\\abc" ESC "\\TN=normal\\ 你好",
    ESC "\\PRN=zhong1 wen2\\中文" ESC "\\prn=\\x",
    ESC "[TE]raw \x01 block\n" ESC "[\\TE]后面。",
    ESC "/+raw span. kept" ESC "/+ and " ESC "/>raw  line\nspan" ESC "/>.",
    "ㄅㄆㄇ 注音 ㄈ",
    "１２３４５ 全角大字",
    ESC "\\VOICE=anna\\" ESC "\\DOMAIN=med\\text" ESC "\\DOMAIN\\" ESC "\\DOMAIN=\\",
    ESC "\\MRK=4294967295\\" ESC "N4294967296" ESC "\\MRK=99999999999\\done",
    ESC "\\RATE=999\\" ESC "\\PITCH=0\\" ESC "\\VOL=50\\" ESC "\\RATE_WPM=7\\slow",
    ESC "\\CHR=CALM\\" ESC "\\chr=whisper\\" ESC "\\ART=F\\" ESC "AP" ESC "\\POS=N\\" ESC "@a",
    "one\n\ntwo\n\n\nthree",
    "first" ESC "\\P\\second" ESC "Ethird" ESC "C fourth.",
    ESC "\\WB\\中文" ESC "\\WB\\ 山水",
    "unknown" ESC "\\NOPE=1 2 3\\" ESC "Qafter" ESC "\\ \\",
    "word." ESC "M3 terminator\nline two\n" ESC "M2 sentence. end",
    "a.b.c... e.g. i.e.? ok!!",
    "\r\nCRLF\r\nlines\r\n\r\nhere",
    ESC "\\AUDIO=\"file&quot;name&backslash;.wav\"\\after" ESC "\\AUDIO=\"x\"y\\z",
    "tabs\tand  spaces\t\there",
    "中 文\n字",
    "mixed中文and English字母123大字",
    ESC "R5" ESC "I3" ESC "V9" ESC "S2" ESC "SF4" ESC "W1" ESC "B2" ESC "T7" ESC "Tb" ESC "TD" "x" ESC,
    "end in escape " ESC "\\PAUSE=1",
};

// The feed is taken by value because scanning moves its position; callers can run the same base
// feed again. If waits is given, it receives the number of times the scanner reported that no
// input was there yet.
std::vector<std::string> scanAll(Feed f, unsigned* waits = nullptr, int16_t readMode = 1) {
  Scanner s(f, readMode);
  return s.all(waits);
}

Feed feedOf(const std::string& text) {
  Feed f;
  f.text = text;
  return f;
}

std::string show(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

TEST(ScannerSplit, EveryPieceSizeGivesTheWholeRun) {
  for (const char* t : kTexts) {
    std::string text = cp(t);
    SCOPED_TRACE(t);
    const auto whole = scanAll(feedOf(text));
    ASSERT_FALSE(whole.empty());
    // Pieces as long as the text or longer are all read like the whole text.
    for (uint32_t size = 1; size <= text.size(); ++size) {
      Feed f = feedOf(text);
      f.piece = size;
      auto pieces = scanAll(f);
      // The loop stops at the first size that differs, so a broken text gives one failure instead
      // of one for nearly every size.
      if (pieces != whole) {
        ADD_FAILURE() << "piece size " << size << "\n" << show(pieces) << "whole:\n" << show(whole);
        break;
      }
    }
  }
}

TEST(ScannerSplit, NoInputNowAtEveryBoundaryGivesTheWholeRun) {
  for (const char* t : kTexts) {
    std::string text = cp(t);
    SCOPED_TRACE(t);
    const auto whole = scanAll(feedOf(text));
    for (uint32_t at = 0; at <= text.size(); ++at) {
      Feed f = feedOf(text);
      f.pauses = {at};
      unsigned waits = 0;
      auto paused = scanAll(f, &waits);
      // A pause before the last byte or earlier must be seen exactly once. The final round puts it
      // at text.size(), behind the last byte, where no wait is expected.
      EXPECT_EQ(waits, at < text.size() ? 1u : 0u) << "pause at " << at;
      if (paused != whole) {
        ADD_FAILURE() << "pause at " << at << "\n" << show(paused) << "whole:\n" << show(whole);
        break;
      }
    }
  }
}

// Read failures and 0-byte pieces are no end of input: nothing is cut and nothing lost.
TEST(ScannerSplit, FailuresAndEmptyPiecesDoNotEndTheInput) {
  for (const char* t : kTexts) {
    std::string text = cp(t);
    SCOPED_TRACE(t);
    const auto whole = scanAll(feedOf(text));
    Feed f = feedOf(text);
    f.piece = 3;
    f.emptyPieces = true;
    // Failures at offsets 1, 6, 11 and so on fall at changing places relative to the 3-byte
    // pieces, so that the disturbances meet in different orders.
    for (uint32_t at = 1; at < text.size(); at += 5) f.failures.insert(at);
    EXPECT_EQ(show(scanAll(f)), show(whole));
  }
}

TEST(ScannerSplit, HostMarkersLandAtTheSamePlacesInEveryCut) {
  std::string text = cp("ab 中文字。cd" ESC "\\PAUSE=3\\ef gh");
  // In the code page the text has 28 bytes. Offset 4 is the second byte of the first Chinese
  // character, 5 the start of the next, 12 lies inside "cd", 16 inside the word PAUSE, 27 inside
  // "gh" and 28 is the end. The third number of each marker is its value, by which it is found
  // again below.
  std::vector<HostMarker> markers = {{0, 0x8002, 1}, {4, 8, 2}, {5, 8, 3}, {12, 32, 4},
                                     {16, 8, 5}, {27, 8, 6}, {uint32_t(text.size()), 8, 7}};
  Feed base = feedOf(text);
  base.markers = markers;
  const auto whole = scanAll(base);
  // Every host marker is delivered once, wrapped.
  std::string all = show(whole);
  for (unsigned v = 1; v <= 7; ++v) {
    std::string value = "=" + std::to_string(v);
    // The character after the digit is checked too, so that "=1" is not taken for found in a
    // longer number such as "=17".
    EXPECT_TRUE(all.find(value + " ") != std::string::npos ||
                all.find(value + "\n") != std::string::npos)
        << v << "\n" << all;
  }
  for (uint32_t size = 1; size <= text.size(); ++size) {
    Feed f = base;
    f.piece = size;
    ASSERT_EQ(show(scanAll(f)), all) << "piece size " << size;
  }
}

TEST(ScannerSplit, TrailingSubstituteBytesAreDropped) {
  Feed f = feedOf("ABC\x1A\x1A");
  auto lines = scanAll(f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 6), "0|ABC|");
  // A piece of 0x1A only is no end of input either.
  Feed g = feedOf("AB\x1A\x1A" "CD");
  // With pieces of 2 bytes the second piece is nothing but 0x1A and becomes empty once these are
  // dropped. The scanner must read on, and "AB" and "CD" still come out as one text.
  g.piece = 2;
  EXPECT_EQ(scanAll(g)[0].substr(0, 7), "0|ABCD|");
}

TEST(ScannerSplit, AfterTheEndTheCallbackIsNotAskedAgain) {
  Feed f = feedOf("ab");
  Scanner s(f);
  s.all();
  // The feed is filled again behind the scanner's back. Its position staying at 0 proves that
  // nothing was read: once the end was seen, a new text needs a reset of the context.
  f.text = "more";
  f.pos = 0;
  std::string line;
  EXPECT_EQ(s.scanOnce(&line), 0);
  EXPECT_EQ(line.substr(0, 3), "0||");
  EXPECT_EQ(f.pos, 0u);
}

TEST(ScannerSplit, StopInTheMiddleOfAnEscapeThenANewText) {
  for (const char* first : {"ab" ESC "\\VOICE=x", "ab" ESC "\\AUDIO=\"x", "ab" ESC "/+raw",
                            "ab" ESC "[TE]te", "ab" ESC}) {
    SCOPED_TRACE(first);
    Feed f = feedOf(first);
    f.pauses = {uint32_t(f.text.size())};
    f.text += "!";   // never read: the pause comes first
    Scanner s(f);
    EXPECT_EQ(s.scanOnce(nullptr), SCN_NO_INPUT);
    // The reset has to drop the pending "ab", the half-read escape and its start condition. The
    // expected line shows this: it holds "cd" alone, with source and output counted from 0 again.
    scn_ResetContext(s.ctx(), 1);
    f.text = "cd";
    f.pos = 0;
    auto lines = s.all();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0|cd|4@0+2/0+2=3 8@0+2/0+2=21");
  }
}

TEST(ScannerSplit, LongSentenceIsCutAtTheLimit) {
  std::string text;
  while (text.size() < 3 * SCN_SCAN_LIMIT) text += cp("中文，");
  text += cp("。");
  const auto whole = scanAll(feedOf(text));
  ASSERT_GE(whole.size(), 3u);
  size_t got = 0;
  for (const auto& l : whole) {
    size_t a = l.find('|'), b = l.find('|', a + 1);
    std::string shown = l.substr(a + 1, b - a - 1);
    // The limit counts code page bytes, so the shown UTF-8 text is converted back before it is
    // measured; a Chinese character takes 3 bytes in one and 2 in the other.
    EXPECT_LE(stdpp_test::convert(shown, "UTF-8", STDPP_ICONV).size(), SCN_SCAN_LIMIT);
    got += stdpp_test::convert(shown, "UTF-8", STDPP_ICONV).size();
  }
  // Equal totals show that the cuts neither lost nor repeated text.
  EXPECT_EQ(got, text.size());
  // One Chinese run longer than the limit is cut at a character boundary.
  std::string run;
  while (run.size() < 2 * SCN_SCAN_LIMIT + 10) run += cp("中");
  size_t total = 0;
  for (const auto& l : scanAll(feedOf(run))) {
    size_t a = l.find('|'), b = l.find('|', a + 1);
    total += stdpp_test::convert(l.substr(a + 1, b - a - 1), "UTF-8", STDPP_ICONV).size();
  }
  EXPECT_EQ(total, run.size());
}

TEST(ScannerSplit, NulInASpanIsCountedAsABlank) {
  // The NUL is added as a char because a string literal would end there. The source has 9 bytes, 3
  // for each of the two span escapes and 3 between them, and the output has 3.
  Feed f = feedOf(std::string(ESC "/+a") + '\0' + "b" ESC "/+");
  auto lines = scanAll(f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0|a b|4@0+9/0+3=3 8@0+9/0+3=33");
}

// Every allocation failed in turn: no crash and nothing left allocated.
TEST(ScannerSplit, EveryAllocationFailedInTurn) {
  std::string text = cp("ab" ESC "\\VOICE=anna\\中文。" ESC "\\TN=spell\\x" ESC "/+raw" ESC "/+" +
                        std::string(3000, 'w') + " end.");
  size_t attempts = 0;
  std::vector<std::string> clean;
  {
    Feed f = feedOf(text);
    f.piece = 100;
    Scanner s(f);
    // Attempts are counted from here so that the allocations made while the scanner was created
    // stay out of the range tried below.
    size_t before = coresvc_HeapAttempts(s.heap());
    clean = s.all();
    attempts = coresvc_HeapAttempts(s.heap()) - before;
  }
  // Guards the loop below: with too few attempts it would prove next to nothing.
  ASSERT_GT(attempts, 10u);
  for (size_t n = 1; n <= attempts; ++n) {
    Feed f = feedOf(text);
    f.piece = 100;
    Scanner s(f);
    s.failAt(n);
    auto lines = s.all();
    EXPECT_FALSE(lines.empty());
    // The context is freed before the heap is examined, so whatever is still live then has leaked.
    scn_FreeContext(&s.ctx_);
    EXPECT_EQ(s.live(), 0u) << "failing attempt " << n;
  }
  // Creation fails cleanly too.
  for (size_t n = 1; n < 20; ++n) {
    Feed f = feedOf("x");
    Scanner s(f);
    // The scanner's own context goes first; from then on the live count concerns just the context
    // created below.
    scn_FreeContext(&s.ctx_);
    s.failAt(n);
    ScannerContext* c = scn_CreateContext(s.rsrc1_, s.rsrc2_, &s.spec_, &f);
    // Success means that n lies beyond the allocations that creation makes, so there is nothing
    // further to fail and the loop ends.
    if (c) {
      scn_FreeContext(&c);
      EXPECT_EQ(s.live(), 0u);
      break;
    }
    EXPECT_EQ(s.live(), 0u) << "failing attempt " << n;
  }
}

}  // namespace
