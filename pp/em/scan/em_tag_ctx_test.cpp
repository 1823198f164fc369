/*
 * Runs stage A over scripted mail text and compares the tagged result with text put together from
 * the tag constants below. The table checks headers, quotes, included messages and line ends
 * across input splits and window sizes, looking at the text alone. Separate tests send a whole
 * mail through both stages, follow a marker through dropped input, and try very long header lines
 * and failed allocations. The expected strings rely on the exact newlines inside the constants, so
 * a change to one of them shifts many cases.
 */
#include <cstring>

#include "scan_harness.h"

namespace {

const std::string E = "\x1B";
const std::string MSG = E + "[message]\n", END_MSG = E + "[\\message]\n";
const std::string HDR = E + "[header]\n", END_HDR = E + "[\\header]\n";
const std::string END_FLD = E + "[\\field]\n";
// The value keeps the blank that followed the colon, so callers pass " Ann" and not "Ann". An
// empty header still gets its pair of tags, as "EmptySubject" shows.
std::string field(char id, const std::string& value) {
  return E + "[field id=" + id + "]" + value + END_FLD;
}
// Starts with its own "\n", so the tag begins a new line even when the text before it ended in a
// blank.
std::string citeOpen(const std::string& prefix) { return "\n" + E + "[cite id=\"" + prefix + "\"]\n"; }
const std::string CITE_END = "\n" + E + "[\\cite]\n";
// Takes the place of the line's "\n"; an empty body line yields the mark alone. A line of 60
// characters gets \x13 instead, as "LongLineMark" shows.
const std::string LE = " \x12\n";   // line-end mark of a short line

struct TagCase {
  const char* name;
  std::string input;
  std::string output;
};

// A dropped header leaves one \x1C if a kept one follows, even when it was folded over three
// lines, and nothing if the block ends there. Two cases sit just past the scanner's limits: a name
// of 40 characters, where 39 fit, ends the header block, and 25 letters before ">" exceed the 24
// allowed for a quote prefix. Neighbouring lines with the same prefix share one cite, which names
// the prefix once while the lines lose it.
std::vector<TagCase> tagCases() {
  return {
      {"Empty", "", ""},
      {"PlainBody", "Hello world\n", MSG + "Hello world" + LE + END_MSG},
      {"HeadersKeptDroppedAndMarked", "From: Ann\nX-Mailer: M\nSubject: Hi\n\nBody text\n",
       MSG + HDR + field('f', " Ann") + "\x1C" + field('s', " Hi") + END_HDR + "Body text" + LE +
           END_MSG},
      {"FoldedSubjectUnfolded", "Subject: Hello\n world\n\nbody\n",
       MSG + HDR + field('s', " Hello  world") + END_HDR + "body" + LE + END_MSG},
      {"EmptySubject", "Subject:\nFrom: a\n\nx\n",
       MSG + HDR + field('s', "") + field('f', " a") + END_HDR + "x" + LE + END_MSG},
      {"FoldedReceivedDropped",
       "Received: from a\n\tby b;\n\tSat, 1 Jan 2000\nDate: Sat, 1 Jan 2000 10:00:00 +0800\n\nx\n",
       MSG + HDR + "\x1C" + field('d', " Sat, 1 Jan 2000 10:00:00 +0800") + END_HDR + "x" + LE +
           END_MSG},
      {"NameAndMailto", "From: Ann <mailto:ann@example.com>\nTo: bob@example.com\n\nx\n",
       MSG + HDR + field('f', " Ann <mailto:ann@example.com>") + END_HDR + "x" + LE + END_MSG},
      {"QuotedPassage", "Hi\n> one\n> two\nbye\n",
       MSG + "Hi " + citeOpen(">") + " \x13\n one" + "   two" + " \x12" + CITE_END + "bye" + LE +
           END_MSG},
      {"NoQuoteForSmileyOrLongPrefix",
       "x\n:> not\n" + std::string(25, 'a') + "> long\n",
       MSG + "x" + LE + ":> not" + LE + std::string(25, 'a') + "> long" + LE + END_MSG},
      {"IncludedMessage",
       "Intro\n----- Begin Included Message -----\nFrom: Bob\nSubject: S\n\nin\n----- End Included Message -----\nout\n",
       MSG + "Intro" + LE + E + "[message t=inc]" + HDR + field('f', " Bob") + field('s', " S") +
           END_HDR + "in" + LE + E + "[\\message t=inc]" + "out" + LE + END_MSG},
      {"ForwardedMessage", "See below\n-----Forwarded message-----\nFrom: Bob\n\nfw\n",
       MSG + "See below" + LE + E + "[message t=fwd]" + HDR + field('f', " Bob") + END_HDR + "fw" +
           LE + END_MSG},
      {"LongHeaderNameEndsBlock",
       "From: a\n" + std::string(40, 'N') + ": v\n\nx\n",
       MSG + HDR + field('f', " a") + END_HDR + std::string(40, 'N') + ": v" + LE + LE + "x" + LE +
           END_MSG},
      {"QuotedHeaderBlock", "Hi\n> From: Bob\n> Subject: Re\n>\n> text\n",
       MSG + "Hi \x13\n" + citeOpen(">") + HDR + "\x1C" + field('f', " Bob") + "\x1C" +
           field('s', " Re") + END_HDR + CITE_END + citeOpen(">") + " \x13\n" + "  " + " text" +
           " \x12" + CITE_END + END_MSG},
      {"NamePrefix", "Hi\nBob> hello\nBob> again\nok\n",
       MSG + "Hi" + " " + citeOpen("Bob>") + " \x13\n" + " hello" + "  " + " again" + " \x12" +
           CITE_END + "ok" + LE + END_MSG},
      {"NestedPrefix", "x\n> > deep\n",
       MSG + "x" + " " + citeOpen("> >") + " \x13\n" + " deep" + " \x12" + CITE_END + END_MSG},
      {"SmileyLineIsNoQuote", "x\n>:-> grin\n", MSG + "x" + LE + ">:-> grin" + LE + END_MSG},
      {"MailboxFromLine", "From ann@example.com Sat Dec 19 10:00:00 2026\nFrom: Ann\n\nx\n",
       MSG + HDR + field('f', " Ann") + END_HDR + "x" + LE + END_MSG},
      {"CrLfLines", "Subject: Hi\r\n\r\nbody\r\n",
       MSG + HDR + field('s', " Hi") + END_HDR + "body" + LE + END_MSG},
      {"LongLineMark", std::string(60, 'w') + "\n", MSG + std::string(60, 'w') + " \x13\n" + END_MSG},
      {"EscapeSpanKeepsLines", "a " + E + "/x\ny" + E + "/ b\n",
       MSG + "a " + E + "/x" + LE + "y" + E + "/ b" + LE + END_MSG},
  };
}

class EmTagCtxTable : public ScanTest {};

TEST_F(EmTagCtxTable, EveryCaseAtEveryPieceSizeAndWindow) {
  for (const TagCase& c : tagCases()) {
    SCOPED_TRACE(c.name);
    // Stage A runs without stage B here, so the input is what B would hand over, and an escape in
    // it, as in "EscapeSpanKeepsLines", has to pass through unchanged.
    eachShape(em::newScannerStageA, [&](size_t piece, uint32_t window) {
      script(c.input, piece);
      RunResult r = run(window);
      EXPECT_EQ(r.last, em::kStageEnd);
      EXPECT_EQ(r.text, c.output);
    });
  }
}

// A whole message as a mail program writes it, in the build's code page, through stages B and A:
// a folded Received line and a folded To list dropped, a folded Subject unfolded, a quoted reply.
struct MailText {
  // subject1 and subject2 are the two halves of one folded Subject. to and cc both go into the
  // folded To list, so neither may turn up in the expected text.
  const char *from, *to, *cc, *subject1, *subject2, *greeting, *quote1, *quote2, *reply;
};
// The same mail is kept in both scripts because Big5 has no codes for many simplified characters;
// the build's code page decides which one is used.
const MailText kSimplified = {"王小明", "李大华", "陈静", "周末聚会", "的安排", "大华：",
                              "这个周末有空吗？", "我们去爬山吧。", "好的，也许没问题。"};
const MailText kTraditional = {"王小明", "李大華", "陳靜", "週末聚會", "的安排", "大華：",
                               "這個週末有空嗎？", "我們去爬山吧。", "好的，也許沒問題。"};

TEST_F(EmTagCtxTable, WholeMessageInTheBuildsCodePage) {
  const MailText& m = em::kBig5 ? kTraditional : kSimplified;
  auto cp = [](const char* utf8) { return codePage(utf8); };
  // Stands in both the Received and the Date header but only once in the expected text, so a
  // Received line that slipped through would show.
  const std::string date = "Sat, 19 Dec 2026 10:00:00 +0800";
  const std::string mail =
      "Received: from mail.example.com (mail.example.com [192.0.2.1])\n"
      "\tby mx.example.net; " + date + "\n"
      "From: " + cp(m.from) + " <xiaoming@example.com>\n"
      "To: " + cp(m.to) + " <dahua@example.net>,\n"
      "\t" + cp(m.cc) + " <jing@example.org>\n"
      "Subject: " + cp(m.subject1) + "\n"
      " " + cp(m.subject2) + "\n"
      "Date: " + date + "\n"
      "X-Mailer: Mail 7.2\n"
      "MIME-Version: 1.0\n"
      "\n" +
      cp(m.greeting) + "\n\n> " + cp(m.quote1) + "\n> " + cp(m.quote2) + "\n\n" + cp(m.reply) +
      "\n";
  // The line break in the Subject becomes a blank and the continuation keeps its own, hence two
  // blanks between the halves. The mail ends in one "\n", yet two line-end marks follow the reply:
  // stage B adds a "\n" at the end of the text, which stage A sees as one more empty line.
  const std::string expected =
      MSG + HDR + "\x1C" + field('f', " " + cp(m.from) + " <xiaoming@example.com>") + "\x1C" +
      field('s', " " + cp(m.subject1) + "  " + cp(m.subject2)) + field('d', " " + date) +
      END_HDR + cp(m.greeting) + " \x12\n" + citeOpen(">") + " \x13\n" + " " + cp(m.quote1) +
      "  " + " " + cp(m.quote2) + " \x12" + CITE_END + LE + cp(m.reply) + LE + LE + END_MSG;
  eachShape(em::newScannerStageA, [&](size_t piece, uint32_t window) {
    script(mail, piece);
    RunResult r = run(window);
    EXPECT_EQ(r.last, em::kStageEnd);
    EXPECT_EQ(r.text, expected);
  }, true);
}

// Markers of the stage before follow the text through dropped and tagged header lines and
// dropped bytes.
TEST_F(EmTagCtxTable, MarkersFollowTheirText) {
  static const char raw[] = "From: Ann\nX-Mailer: M\n\nab\0 cd\n";
  // The length comes from sizeof because the text contains a NUL; the 1 taken off is the literal's
  // own terminator.
  const std::string text(raw, sizeof raw - 1);
  // Position in the raw input, 27: 10 bytes for the From line, 12 for X-Mailer, 1 for the empty
  // line and 4 for "ab", the NUL and the blank.
  const uint32_t c = uint32_t(text.find("cd"));
  // Everything that must come out ahead of "cd", 62 bytes with the NUL and the X-Mailer line gone.
  // The marker therefore has to move from 27 to 62.
  const std::string out = MSG + HDR + field('f', " Ann") + END_HDR + "ab ";
  for (size_t piece : {size_t(1), size_t(7), size_t(0)}) {
    SCOPED_TRACE(piece);
    build(em::newScannerStageA);
    script(text, piece);
    up.markers = {{c, 22}};
    RunResult r = run(1024);
    ASSERT_EQ(r.marks.size(), 1u);
    EXPECT_EQ(r.marks[0].pos, out.size());
    // Ties the number to the text, so a wrong prefix in out can't pass unnoticed.
    EXPECT_EQ(r.text.substr(out.size(), 2), "cd");
    drop();
  }
}

// Four header lines at the full wrap width end, with no loop.
TEST_F(EmTagCtxTable, LongHeaderLinesFinish) {
  std::string text;
  // The two lines that begin with a tab continue X-A, so the first three form one folded header of
  // over 6000 bytes before X-D starts a new one.
  for (const char* n : {"X-A: ", "\t", "\t", "X-D: "}) text += n + std::string(2040, 'v') + "\n";
  text += "\nbody\n";
  build(em::newScannerStageA);
  script(text, 0);
  RunResult r = run(1024, 5000);
  // Either outcome will do, as the test is about coming to an end; the step count below is what
  // tells a loop from slow progress.
  EXPECT_TRUE(r.last == em::kStageEnd || r.last == em::kFailed) << r.last;
  EXPECT_LT(r.steps, 5000);
}

// Every allocation failed in turn: a failure or the whole text, and nothing left behind.
TEST_F(EmTagCtxTable, EveryAllocationFailedInTurn) {
  const std::string text = "From: Ann\nSubject: Hi\n\n> q\nbody " + E + "\\\\VOICE=v\\\\ x\n";
  for (size_t n = 1; n < 120; ++n) {
    SCOPED_TRACE(n);
    build(em::newScannerStageA, true);
    // Pieces of 5 bytes cut "Subject" after "Subje", so allocations also fail while a header name
    // is incomplete.
    script(text, 5);
    coresvc_HeapFailAt(heap(), n);
    RunResult r = run(1024, 1000);
    coresvc_HeapFailAt(heap(), 0);
    // Once n is larger than the number of allocations in the run, nothing fails and the normal end
    // is expected, so both results have to be allowed.
    EXPECT_TRUE(r.last == em::kStageEnd || r.last == em::kFailed) << r.last;
    drop();
    pool.releaseAll();
  }
}

}  // namespace
