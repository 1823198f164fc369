/*
 * Runs stage B over scripted input and compares the text and markers that come out with expected
 * ones. A table of cases goes through each input split and window size that eachShape() hands out,
 * so a case states one result that must hold for all of them. The other tests cover what the table
 * leaves out: input given back, oversized tokens, dry input, parameters, failed allocations and
 * stage states. The usual order is build(), script(), run(), then the comparison; one test drives
 * a bare scanner by hand instead.
 */
#include <algorithm>
#include <chrono>

#include "scan_harness.h"

namespace {

// Joining this with + keeps the next letter out of the hex escape: in a single literal "\x1BFy"
// the F would be read as a third hex digit.
const std::string E = "\x1B";

struct EscCase {
  const char* name;
  // Holds a length of its own, so a case can carry a NUL byte: "NulDropped" passes 3 bytes
  // explicitly, as a plain literal would stop at "a".
  std::string input;
  // Input that isn't empty gains a closing "\n", even when it was markup alone; empty input gives
  // empty text.
  std::string output;
  // A row holds marker id, output position, output length, value and string. In "Voice", {21, 1,
  // 0, 0, "anna"} sits after the "a" at position 1 and covers no text. Rows must stand in the
  // order the run reports them.
  std::vector<Mark> marks;
};

// Values out of range are either pulled to a limit or dropped. In "Clamps" a pitch of 0 becomes 1
// and a rate of 250 becomes 100, while a pause of 99999 stays. In "NumberTooLong" the 11 digits
// and 4294967296 yield no marker; 4294967295, the largest 32-bit value, does.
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

// Four characters of the build whose trail bytes are "\\", "|", "@" and "[".
std::string trailChar(int i) {
  // Both tables share the index, so a character put in here must have the same trail byte in its
  // own code page as its partner in the other row.
  static const char* big5[] = {"功", "四", "一", "加"};
  static const char* gb[] = {"俓", "億", "傽", "僛"};
  return codePage(em::kBig5 ? big5[i] : gb[i]);
}

// A scanner that looked at single bytes would take a trail byte for a delimiter. Positions count
// bytes, so they move by 2 per character: in "SpellBoundaryKeepsPairs" the boundaries lie at 3, 5
// and 7, and one at 4 or 6 would cut a pair.
std::vector<EscCase> doubleByteCases() {
  const std::string bs = trailChar(0), bar = trailChar(1), at = trailChar(2), br = trailChar(3);
  return {
      {"TrailBytesNextToEscapes", bs + E + "\\VOICE=" + bar + bs + "\\" + at + E + "N1" + br,
       bs + at + br + "\n",
       {{2, 0, 2, 0, ""}, {21, 2, 0, 0, bar + bs}, {2, 2, 2, 0, ""}, {28, 4, 0, 1, ""},
        {2, 4, 2, 0, ""}, {33, 6, 0, 0, ""}}},
      {"TrailBackslashInSkippedMarkup", E + "\\FOO=" + bs + "\\x", "x\n",
       {{2, 0, 1, 0, ""}, {33, 1, 0, 0, ""}}},
      {"SpellBoundaryKeepsPairs", E + "M0" + bs + at, E + "m0" + bs + at + "\n",
       {{13, 0, 0, 0, ""}, {33, 0, 0, 0, ""}, {33, 3, 0, 0, ""}, {2, 3, 4, 0, ""},
        {33, 5, 0, 0, ""}, {33, 7, 0, 0, ""}}},
  };
}

class DemuxEscTable : public ScanTest {};

TEST_F(DemuxEscTable, EveryCaseAtEveryPieceSizeAndWindow) {
  std::vector<EscCase> cases = escCases();
  for (EscCase& c : doubleByteCases()) cases.push_back(c);
  for (const EscCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Where the input is cut and how large the window is must not show in the result, hence one
    // expected text and one marker list for all shapes.
    eachShape(em::newScannerStageB, [&](size_t piece, uint32_t window) {
      script(c.input, piece);
      RunResult r = run(window);
      EXPECT_EQ(r.last, em::kStageEnd);
      EXPECT_EQ(r.text, c.output);
      EXPECT_EQ(r.marks, c.marks);
    });
  }
}

// The word after ESC "%" becomes a marker and the input read beyond it goes back to the host.
TEST_F(DemuxEscTable, TailWordGivesTheRestBack) {
  for (size_t piece : {size_t(1), size_t(7), size_t(0)}) {
    SCOPED_TRACE(piece);
    // These two live in the fixture and would otherwise carry over from the round before.
    givenBack.clear();
    giveBacks = 0;
    build(em::newScannerStageB);
    script("ab " + E + "%pp rest of text", piece);
    RunResult r = run(1024);
    EXPECT_EQ(r.last, em::kStageEnd);
    EXPECT_EQ(r.text, "ab \n\n");
    ASSERT_GE(r.marks.size(), 2u);
    EXPECT_EQ(r.marks[1], (Mark{29, 4, 0, 0, "pp"}));
    const std::string rest = " rest of text";
    EXPECT_EQ(giveBacks, 1);
    EXPECT_FALSE(givenBack.empty());
    // With small pieces only the part already read past the word comes back, so this asks for a
    // prefix of the rest; piece 0 must return the whole of it.
    EXPECT_EQ(rest.compare(0, givenBack.size(), givenBack), 0) << givenBack;
    if (piece == 0) {
      EXPECT_EQ(givenBack, rest);
    }
    em::deleteStage(stage);
    stage = nullptr;
  }
}

// A token longer than flex's buffer ends the text with a failure, quickly and without a leak.
TEST_F(DemuxEscTable, TokenLongerThanTheBufferFails) {
  for (size_t piece : {size_t(7), size_t(0)}) {
    build(em::newScannerStageB);
    // Blanks may stand between the backslash and the keyword, so the scanner can't settle this
    // token until it has seen past all 3000.
    script("x" + E + "\\" + std::string(3000, ' ') + "P\\ y", piece);
    auto t0 = std::chrono::steady_clock::now();
    RunResult r = run(1024, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(r.last, em::kFailed);
    // Together with the time limit this catches a scanner that keeps asking for more input when
    // its buffer can't take any.
    EXPECT_LT(r.steps, 10);
    em::deleteStage(stage);
    stage = nullptr;
  }
}

// A stage before that delivers nothing for a few pulls is pulled again, not given up on.
TEST_F(DemuxEscTable, EmptyPullsAreRetried) {
  build(em::newScannerStageB);
  up.pieces = {"a", "", "", "", "b", "", "", "c"};
  RunResult r = run(1024);
  EXPECT_EQ(r.last, em::kStageEnd);
  EXPECT_EQ(r.text, "abc\n");
}

// Scanner level: with nothing available the step answers -2 and the partial token survives.
TEST_F(DemuxEscTable, PendingInputKeepsThePartialToken) {
  em::scan::Scanner* s = em::scan::newDemuxEscScanner(alloc);
  ASSERT_NE(s, nullptr);
  up.pieces = {"a" + E + "\\VOI"};
  // Enough empty pulls inside the keyword that at least one step has to run dry and answer -2.
  for (int i = 0; i < 20; ++i) up.pieces.push_back("");
  up.pieces.push_back("CE=x\\b");
  em::UpstreamReader reader;
  reader.bind(nullptr, &up, 0, 0, 0xFFFF);
  s->TakeServices(table, tableUsers, em::kStageTableSize);
  s->BindInput(&reader, &pool, 1024);
  uint8_t out[256];
  std::string text;
  std::vector<int> results;
  for (int i = 0; i < 20; ++i) {
    // The window is new for each step but out is reused, so the produced bytes are copied to text
    // before the next step. Markers gather in list across the steps.
    em::scan::ScanWindow w;
    w.capacity = sizeof out;
    w.address = out;
    w.markers = &list;
    int r = s->Step(&w);
    results.push_back(r);
    if (r == 1) text.append(reinterpret_cast<char*>(out), w.produced);
    // -2 only means that input is pending, so the loop goes on; other negative results and the
    // stage end stop it.
    if (r == em::kStageEnd || (r < 0 && r != -2)) break;
  }
  EXPECT_EQ(results.back(), em::kStageEnd);
  EXPECT_NE(std::find(results.begin(), results.end(), -2), results.end());
  EXPECT_EQ(text, "ab\n");
  int voice = 0;
  for (em::Node* m = list.head(); m; m = m->next)
    if (em::markerId(m) == 21 && std::string(m->str) == "x") ++voice;
  // 0 would mean that the partial "\VOI" was lost, 2 that it was scanned twice.
  EXPECT_EQ(voice, 1);
  list.releaseAll();
  s->DropStaging();
  em::scan::deleteScanner(s);
}

// Parameter 134: spell (0) and sentence (2) are kept, anything else reads as sentence.
TEST_F(DemuxEscTable, ReadModeParameter) {
  build(em::newScannerStageB);
  struct { int32_t set, got; } rows[] = {{0, 0}, {2, 2}, {1, 2}, {3, 2}, {7, 2}};
  for (auto row : rows) {
    ASSERT_EQ(stage->SetParam(em::kParamReadMode, &row.set, 4), 0);
    // Starts at a value no row expects, so a GetParam that reports success without writing through
    // p is caught.
    int32_t v = -1;
    void* p = &v;
    uint32_t size = 4;
    ASSERT_EQ(stage->GetParam(em::kParamReadMode, &p, &size, nullptr, nullptr), 0);
    EXPECT_EQ(v, row.got) << row.set;
  }
  int32_t spell = 0;
  stage->SetParam(em::kParamReadMode, &spell, 4);
  script("ab", 0);
  RunResult r = run(1024);
  // In spell mode a boundary (33) precedes each character and one closes the text: 0, 1 and 2 for
  // "ab". The text span still covers both letters as one.
  EXPECT_EQ(r.marks, (std::vector<Mark>{{33, 0, 0, 0, ""}, {2, 0, 2, 0, ""}, {33, 1, 0, 0, ""},
                                        {33, 2, 0, 0, ""}}));
  EXPECT_EQ(stage->ResetParam(em::kParamReadMode), 0);
  int32_t v = -1;
  void* p = &v;
  uint32_t size = 4;
  stage->GetParam(em::kParamReadMode, &p, &size, nullptr, nullptr);
  EXPECT_EQ(v, 2);
}

// Every allocation failed in turn: the stage reports a failure or finishes, and frees everything.
TEST_F(DemuxEscTable, EveryAllocationFailedInTurn) {
  const std::string text = "a" + E + "\\VOICE=anna\\ b" + E + "\\DOMAIN=d\\" + E + "%w rest";
  for (size_t n = 1; n < 200; ++n) {
    SCOPED_TRACE(n);
    build(em::newScannerStageB);
    // Pieces of 3 bytes cut the keywords, the first as "VOI" and "CE=", so failures also hit while
    // a token is incomplete.
    script(text, 3);
    list.releaseAll();
    // Set after build(), so n counts the allocations of the run and not those that create the
    // stage. It goes back to 0 before the cleanup.
    coresvc_HeapFailAt(heap(), n);
    RunResult r = run(1024, 1000);
    coresvc_HeapFailAt(heap(), 0);
    EXPECT_TRUE(r.last == em::kStageEnd || r.last == em::kFailed) << r.last;
    em::deleteStage(stage);
    stage = nullptr;
    pool.releaseAll();
    // Checked after the stage is deleted and the pool emptied, so a buffer still held by someone
    // shows up here.
    EXPECT_EQ(pool.outstanding(), 0u);
  }
}

}  // namespace

namespace {

// The plain stage operations: chunk size clamp and reset, parameter 134 refused mid-text.
TEST_F(DemuxEscTable, StageOperations) {
  build(em::newScannerStageB);
  uint16_t size = 0;
  // A size above the limit is accepted and lowered, not refused: the call returns 0 and 65527 is
  // read back.
  EXPECT_EQ(stage->SetChunkSize(65535), 0);
  stage->GetChunkSize(&size);
  EXPECT_EQ(size, 65527);
  stage->ResetChunkSize();
  stage->GetChunkSize(&size);
  EXPECT_EQ(size, 1024);
  script("one two three", 0);
  em::PoolBuffer* slot[1] = {nullptr};
  uint32_t n = 1;
  em::MarkerList got;
  got.copySettings(list);
  ASSERT_EQ(stage->Process(nullptr, slot, &n, 1024, &got, 0), 0);
  EXPECT_EQ(stage->GetState(), em::kStateProcessing);
  int32_t spell = 0;
  // The same call succeeds after Abort() below, so the refusal comes from the processing state and
  // not from the value.
  EXPECT_EQ(stage->SetParam(em::kParamReadMode, &spell, 4), em::kNotAllowed);
  EXPECT_EQ(stage->Abort(), 0);
  EXPECT_EQ(stage->GetState(), em::kStateReady);
  EXPECT_EQ(stage->SetParam(em::kParamReadMode, &spell, 4), 0);
  got.releaseAll();
  // Process() left its output buffer in slot, and Abort() doesn't take it back; the test returns
  // it to the pool itself.
  pool.put(slot, 1);
}

}  // namespace
