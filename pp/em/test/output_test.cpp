// Stage E over a stage D that hands out fixed pieces: cuts, inline sequences, anchors, text
// classes across chunks, the word limit and the markers the host never gets.
#include "fake_stage.h"
#include "harness.h"
#include "output_stage.h"

namespace {

using Piece = FakeNormaliser::Piece;

// Drives a real output stage against a scripted stage D and checks what a host would receive. A
// test loads d.pieces, sets options on e and calls pull, which copies one chunk's text, annotation
// and markers and then gives the buffers and nodes back. Marks in a piece are placed relative to
// that piece, while the markers that come out count from the start of the whole text. Stage and
// fake both keep state between pulls, so a test that starts another text calls e.Abort and rewinds
// d.next and d.delivered.
class OutputTest : public EmTest {
 protected:
  void SetUp() override {
    pool.init(alloc);
    table[em::kStAlloc] = em::kHostServices[em::kSvcAlloc];
    table[em::kStRealloc] = em::kHostServices[em::kSvcRealloc];
    table[em::kStFree] = em::kHostServices[em::kSvcFree];
    table[em::kStNodeAlloc] = em::kHostServices[em::kSvcNodeAlloc];
    table[em::kStChainRelease] = em::kHostServices[em::kSvcChainRelease];
    for (uint32_t i = 1; i <= 6; ++i) words[i] = &user;
    table[em::kStUpstream] = &d;
    table[em::kStPool] = &pool;
    ASSERT_EQ(e.Open(table, words, em::kStageTableSize), 0);
  }
  void TearDown() override {
    // The stage is aborted while the pool still exists, and the base fixture is torn down last,
    // after both.
    e.Abort();
    pool.releaseAll();
    EmTest::TearDown();
  }

  struct Chunk {
    std::string text, annot;
    // pull releases the nodes before it returns, so only copies can outlive it; a kept next would
    // point into freed nodes.
    std::vector<em::Node> marks;   // copies, next cleared
    int result = 0;
  };
  Chunk pull(uint32_t size = 1024) {
    Chunk c;
    em::MarkerList list;
    configure(list, em::kMaskController);
    em::PoolBuffer* slots[2] = {};
    uint32_t count = 2;
    c.result = e.Process(nullptr, slots, &count, size, &list, 0);
    if (c.result == 0 && slots[0]) {
      c.text.assign(reinterpret_cast<char*>(slots[0]->data()), slots[0]->length);
      c.annot.assign(reinterpret_cast<char*>(slots[1]->data()), slots[1]->length);
    }
    for (em::Node* n = list.head(); n; n = n->next) {
      c.marks.push_back(*n);
      c.marks.back().next = nullptr;
    }
    list.releaseAll();
    // Text and annotation have been copied out by now, so the slots go back on success and failure
    // alike.
    pool.put(slots, 2);
    return c;
  }
  // Every chunk of the text until the end.
  std::vector<Chunk> pullAll(uint32_t size = 1024) {
    std::vector<Chunk> all;
    // The bound keeps a stage that never ends its text from hanging the test. The closing result
    // is dropped, so a test that checks it has to pull once more.
    for (int i = 0; i < 50; ++i) {
      Chunk c = pull(size);
      if (c.result != 0) break;
      all.push_back(c);
    }
    return all;
  }
  static int count(const Chunk& c, int id) {
    int n = 0;
    for (const em::Node& m : c.marks) n += em::markerId(&m) == id;
    return n;
  }

  em::BufferPool pool;
  const void* table[em::kStageTableSize] = {};
  void* words[em::kStageTableSize] = {};
  FakeNormaliser d;
  em::OutputStage e;
};

TEST_F(OutputTest, ChunkSizeGivesStageDFourFifthsAndRefusesWhatItCannotKeep) {
  EXPECT_EQ(e.SetChunkSize(1), -3);
  EXPECT_EQ(e.SetChunkSize(2000), -3);   // stage D takes at most 1024
  EXPECT_EQ(e.SetChunkSize(1000), 0);
  // 1000 * 4 / 5 = 800. For 2000 the share would be 1600, above the 1024 limit, and the whole call
  // is refused.
  EXPECT_EQ(d.chunk, 800);
  uint16_t s = 0;
  e.GetChunkSize(&s);
  // The getter reports the size that was set, not stage D's share of it.
  EXPECT_EQ(s, 1000);
  d.pieces = {{"abc", {}}};
  pull(1000);
  EXPECT_EQ(d.lastMaximum, 800u);
}

TEST_F(OutputTest, EveryChunkGetsAnAnchorOverItsTextAndTheTextEnds) {
  d.pieces = {{"first piece ", {}}, {"second", {}}};
  std::vector<Chunk> all = pullAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "first piece ");
  EXPECT_EQ(all[1].text, "second");
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_FALSE(all[i].marks.empty());
    const em::Node& a = all[i].marks[0];
    EXPECT_EQ(a.type, 1u);
    EXPECT_EQ(uint32_t(a.value), 36u * 256 + 1);
    // "first piece " has 12 bytes, so the second anchor stands at 12: positions do not restart
    // with a chunk.
    EXPECT_EQ(a.outPos, i == 0 ? 0u : 12u);
    EXPECT_EQ(a.outLen, all[i].text.size());
  }
  EXPECT_EQ(pull().result, -11);
}

TEST_F(OutputTest, HostMaskDecidesWhetherIdOneMarkersReachTheHost) {
  // The two masks differ only in bit 1 (0xFFFF - 0xFFFD = 2), the bit that governs id 1.
  for (uint32_t mask : {0xFFFDu, 0xFFFFu}) {
    e.SetMarkerMask(mask);
    d.pieces = {{"word", {{1, 1, 0}}}};
    d.next = 0;
    Chunk c = pull();
    EXPECT_EQ(count(c, 1), mask == 0xFFFF ? 1 : 0);
    e.Abort();
  }
}

TEST_F(OutputTest, InlineSequencesGoIntoTheTextWithTildesInTheAnnotation) {
  struct Case {
    int id;
    uintptr_t value;
    uint32_t pos;
    std::string expect;
  };
  // Id 11 adds five bytes, a blank on either side of 0x11, @ and x, while id 19 adds two and no
  // blanks. Id 5 stands at 4, just behind the last letter, so its sequence must still come out at
  // the end of the text.
  const Case cases[] = {
      {11, 'x', 2, "ab \x11@x cd"},
      {12, 0, 2, "ab \x11P cd"},
      {19, 0, 2, "ab\x11\"cd"},
      {22, '+', 2, "ab \x11/+cd"},
      {5, 0, 4, "abcd\x11[\\addr]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    e.Abort();
    d.pieces = {{"abcd", {{c.pos, c.id, c.value}}}};
    d.next = 0;
    d.delivered = 0;
    Chunk got = pull();
    EXPECT_EQ(got.text, c.expect);
    EXPECT_EQ(got.annot.size(), got.text.size());
    // Only inserted bytes carry a tilde, the four letters of "abcd" do not: for id 11 that is 9 -
    // 4 = 5.
    EXPECT_EQ(std::count(got.annot.begin(), got.annot.end(), '~'), long(c.expect.size() - 4));
    EXPECT_EQ(count(got, c.id), c.id == 12 ? 1 : 0);   // only the pause marker reaches the host
  }
}

TEST_F(OutputTest, AnAddressThatSpansTwoChunksIsReopenedInTheSecond) {
  // Value 1 opens the address and value 0 closes it. The first chunk ends without a closing
  // sequence, and the second repeats the opening one.
  d.pieces = {{"mail ", {{0, 5, 1}}}, {"box", {{3, 5, 0}}}};
  std::vector<Chunk> all = pullAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "\x11[addr] mail ");
  EXPECT_EQ(all[1].text, "\x11[addr] box\x11[\\addr]");
}

TEST_F(OutputTest, AnOpenTextClassIsClosedAtTheChunkEndAndReopenedAtTheNext) {
  d.pieces = {{"ab \x1Eur cd", {}}, {"ef\x1Fur gh", {}}};
  std::vector<Chunk> all = pullAll();
  ASSERT_EQ(all.size(), 2u);
  // The closing byte added at the cut is a bare 0x1F, without the class letters that follow it
  // inside a piece; the reopening repeats 0x1E together with "ur".
  EXPECT_EQ(all[0].text, "ab \x1Eur cd\x1F");
  EXPECT_EQ(all[1].text, "\x1Eur" "ef\x1Fur gh");
  // The piece has 9 bytes and the added 0x1F makes 10, so positions count the text as the host
  // gets it, not as stage D delivered it.
  EXPECT_EQ(all[1].marks[0].outPos, uint32_t(all[0].text.size()));
}

TEST_F(OutputTest, MarkersThatStartAChunkCutTheText) {
  // A letter marker at the start becomes "A" and its letter; a string marker ends the text.
  d.pieces = {{"xyz", {{0, 6, 'B'}}}};
  std::vector<Chunk> all = pullAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "AB");
  EXPECT_EQ(all[0].annot, "~~");
  EXPECT_EQ(all[1].text, "xyz");
  // "AB" took positions 0 and 1 although stage D never sent those letters.
  EXPECT_EQ(all[1].marks[0].outPos, 2u);

  e.Abort();
  d.pieces = {{"hello world", {{6, 29, 0, "gone"}}}};
  d.next = 0;
  d.delivered = 0;
  // The controller ends the text after the chunk with the end signal.
  all = {pull(), pull()};
  // Braced initialisers are evaluated from left to right, so all[0] is the earlier pull.
  EXPECT_EQ(all[0].text, "hello ");
  EXPECT_EQ(all[1].text, "gone");
  ASSERT_FALSE(all[1].marks.empty());
  // A plain anchor carries 36 * 256 + 1 here; the value 2 is the end signal.
  EXPECT_EQ(uint32_t(all[1].marks[0].value), 2u);
  EXPECT_EQ(count(all[1], 29), 0);
}

TEST_F(OutputTest, SpellModeSetInOneChunkPrefixesTheNext) {
  d.pieces = {{"ab", {{0, 13, 6}}}, {"cd", {}}};
  std::vector<Chunk> all = pullAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "ab");
  // The marker stands at 0 of the first piece, yet "ab" goes out without a prefix; the mode only
  // shows from the following chunk on.
  EXPECT_EQ(all[1].text, "\x0FS cd");
  EXPECT_EQ(count(all[0], 13), 0);
}

TEST_F(OutputTest, AtMost250MarkersStandInOneWord) {
  Piece p;
  p.text = "aa " + std::string(300, 'w') + " end";
  // The long word fills positions 3 to 302 and these markers stand at 3 to 253, so it holds 251,
  // one more than allowed.
  for (uint32_t i = 0; i < 251; ++i) p.marks.push_back({3 + i, 23, 1});
  p.marks.push_back({304, 23, 2});   // on the "e" of the last word
  d.pieces = {p};
  std::vector<Chunk> all = pullAll();
  ASSERT_GE(all.size(), 2u);
  // The cut falls in front of the crowded word, which then starts a chunk of its own.
  EXPECT_EQ(all[0].text, "aa ");
  EXPECT_EQ(count(all[0], 23), 0);
  std::string joined;
  size_t marks = 0;
  for (const Chunk& c : all) {
    int n = count(c, 23);
    EXPECT_LE(n, 250);
    marks += size_t(n);
    // A chunk that is a lone blank is left out, so that it cannot split the run of letters
    // searched for below.
    if (c.text != " ") joined += c.text;
  }
  EXPECT_EQ(marks, 252u);
  bool seen = false;
  for (const Chunk& c : all)
    for (const em::Node& m : c.marks)
      if (em::markerId(&m) == 23 && em::markerReadValue(&m) == 2) {
        seen = true;
        // Marker positions are absolute; subtracting the anchor's gives the index in this chunk. A
        // marker in front of the anchor would wrap to a huge number and fail the bound check
        // before the text is indexed.
        uint32_t at = m.outPos - c.marks[0].outPos;
        ASSERT_LT(at, c.text.size());
        EXPECT_EQ(c.text[at], 'e');
      }
  EXPECT_TRUE(seen);
  EXPECT_NE(joined.find(std::string(300, 'w') + " end"), std::string::npos);
}

TEST_F(OutputTest, RandomPiecesAndMarkersNeverBreakTheChunkLimitsOrLeak) {
  // A fixed-seed run of mail-like pieces with every kind of marker the stage acts on.
  SeededRandom next{12345};
  const int ids[] = {1, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13, 19, 20, 21, 22, 23, 25, 26, 27, 29, 31, 33, 34, 35, 36};
  const char alphabet[] = "ab cd\x1E\x1Fur te\x0F";
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    e.Abort();
    d.pieces.clear();
    d.next = 0;
    d.delivered = 0;
    // Sizes run from 20 to 1019, whose four fifths are at most 815, so SetChunkSize has to accept
    // each one.
    const uint16_t size = uint16_t(20 + next(1000));
    ASSERT_EQ(e.SetChunkSize(size), 0);
    for (int k = 0, pieces = 1 + int(next(5)); k < pieces; ++k) {
      Piece p;
      const uint32_t len = next(size * 4 / 5 + 1);
      // The minus 1 keeps the literal's terminating NUL out of the text.
      for (uint32_t i = 0; i < len; ++i) p.text += alphabet[next(sizeof alphabet - 1)];
      // About one piece in eight may get up to 300 extra markers, enough to reach the limit of 250
      // in a word; the others stay near a third of their length.
      for (uint32_t m = 0, marks = next(len / 3 + 300 * (next(8) == 0) + 1); m < marks; ++m) {
        const int id = ids[next(sizeof ids / sizeof ids[0])];
        // An empty piece offers no position to draw, so its markers all stand at 0.
        const uint32_t pos = len ? next(len) : 0;
        static const char* strings[] = {"v", "spell", ""};
        const uintptr_t values[] = {0, 1, 2, 3, 5, 6, '+', '~', 0xFF, 'Q'};
        if (em::markerIdIsString(id)) p.marks.push_back({pos, id, 0, strings[next(3)]});
        else p.marks.push_back({pos, id, values[next(10)]});
      }
      d.pieces.push_back(p);
    }
    int chunks = 0;
    for (; chunks < 500; ++chunks) {
      Chunk c = pull(size);
      if (c.result != 0) {
        EXPECT_EQ(c.result, -11);
        break;
      }
      EXPECT_LE(c.text.size(), size);
      EXPECT_EQ(c.annot.size(), c.text.size());
      // The first marker need not be an anchor, so the length is compared only when it is one.
      if (!c.marks.empty() && c.marks[0].type == 1) {
        EXPECT_LE(c.marks[0].outLen, c.text.size());
      }
    }
    EXPECT_LT(chunks, 500);
  }
}

}  // namespace
