// The upstream reader: end-of-file bytes, line wrapping that keeps double-byte characters
// whole, the final line feed and stage D's control-byte map.
#include "fake_stage.h"
#include "harness.h"

namespace {

// Reads scripted upstream pieces through a reader into one pooled buffer and compares the bytes
// and markers that arrive. Tests work through the reader pointer, which starts at the plain reader
// and can be turned to the control-mapping one, so got serves both. Each read reuses the same
// buffer, and got only covers the bytes of the latest one.
class ReaderTest : public EmTest {
 protected:
  void SetUp() override {
    pool.init(alloc);
    ASSERT_EQ(pool.get(&buf, 4096, 1), 0);
    configure(markers);
  }
  void TearDown() override {
    markers.releaseAll();
    pool.releaseAll();
    EmTest::TearDown();
  }
  // offset has to repeat the one given to read, since lastCount counts only the bytes that read
  // added behind it.
  std::string got(uint32_t offset = 0) {
    return std::string(reinterpret_cast<char*>(buf->data() + offset), reader->lastCount());
  }
  em::BufferPool pool;
  em::PoolBuffer* buf = nullptr;
  em::MarkerList markers;
  FakeStage up;
  em::UpstreamReader plain;
  em::UpstreamReader* reader = &plain;
};

TEST_F(ReaderTest, CountsNoEndOfFileBytesAndEndsWithOptionalLineFeed) {
  // The explicit length makes the piece five bytes, of which the two trailing 0x1A are not
  // counted.
  up.pieces = {std::string("abc\x1A\x1A", 5)};
  ASSERT_EQ(reader->bind(nullptr, &up, 0, 1, 0xFFFF), 0);
  reader->read(&buf, 100, 2, &markers);
  EXPECT_EQ(reader->lastCount(), 3u);
  EXPECT_EQ(got(2), "abc");
  reader->read(&buf, 100, 0, &markers);
  // The line feed is a read of its own, made when upstream has run out; the read after it brings
  // nothing, so it comes just once.
  EXPECT_EQ(got(), "\n");
  EXPECT_TRUE(reader->atEnd());
  reader->read(&buf, 100, 0, &markers);
  EXPECT_EQ(reader->lastCount(), 0u);
  // Without the flag the end brings nothing.
  up.next = 0;
  ASSERT_EQ(reader->bind(nullptr, &up, 0, 0, 0xFFFF), 0);
  reader->read(&buf, 100, 0, &markers);
  reader->read(&buf, 100, 0, &markers);
  EXPECT_EQ(reader->lastCount(), 0u);
  EXPECT_TRUE(reader->atEnd());
  up.failWith = -3;
  reader->reset();
  reader->read(&buf, 100, 0, &markers);
  EXPECT_TRUE(reader->failed());
  // Binding without an upstream is refused and leaves the reader both ended and failed.
  EXPECT_EQ(reader->bind(nullptr, nullptr, 0, 0, 0xFFFF), -3);
  EXPECT_TRUE(reader->atEnd());
  EXPECT_TRUE(reader->failed());
}

TEST_F(ReaderTest, WrapsLongLinesWithoutLosingOrSplittingCharacters) {
  struct Case {
    std::string line;
    std::string expect;
  };
  std::string letters(3000, 'x');
  // The blank is the 1970th byte and is replaced by the line feed, so this line keeps its length
  // of 2070; the unbroken letters grow by one instead.
  std::string blanks = std::string(1969, 'x') + " " + std::string(100, 'y');
  // A GB pair straddling the wrap column: its lead byte is at column 2047.
  std::string pair = std::string(2046, 'x') + "\xD6\xD0" + "zz";
  // The lead byte is the 2048th byte here, so the whole pair moves behind the line feed. In the
  // case above it is the 2047th, and the pair stays with the line feed after it.
  std::string trailAtColumn = std::string(2047, 'x') + "\xB0\x5C" + "q";   // trail 0x5C at 2048
  const Case cases[] = {
      {letters, std::string(2047, 'x') + "\n" + std::string(953, 'x')},
      {blanks, std::string(1969, 'x') + "\n" + std::string(100, 'y')},
      {pair, std::string(2046, 'x') + "\xD6\xD0\nzz"},
      {trailAtColumn, std::string(2047, 'x') + "\n\xB0\x5Cq"},
  };
  for (const Case& c : cases) {
    up.pieces = {c.line};
    up.next = 0;
    ASSERT_EQ(reader->bind(nullptr, &up, 0, 0, 2048), 0);
    reader->read(&buf, 4000, 0, &markers);
    EXPECT_EQ(got(), c.expect) << c.line.size();
  }
}

TEST_F(ReaderTest, WrapCarriesTheColumnAcrossReadsAndMovesLaterMarkers) {
  up.pieces = {std::string(2000, 'a'), std::string(100, 'b')};
  up.markers = {{1990, 2}, {2060, 4}};
  ASSERT_EQ(reader->bind(nullptr, &up, 0, 0, 2048), 0);
  reader->read(&buf, 4000, 0, &markers);
  EXPECT_EQ(reader->lastCount(), 2000u);
  reader->read(&buf, 4000, 0, &markers);
  ASSERT_EQ(reader->lastCount(), 101u);
  // The first read leaves the column at 2000, so 47 more bytes fit before the line feed takes
  // column 2048.
  EXPECT_EQ(got().find('\n'), 47u);   // the byte at column 2048 moved behind the line feed
  ASSERT_EQ(markers.count(), 2u);
  EXPECT_EQ(markers.head()->outPos, 1990u);
  // Position 2060 is the 61st byte of the second piece, behind the inserted line feed, and moves
  // up by one; the marker at 1990 lies before it and stays.
  EXPECT_EQ(markers.tail()->outPos, 2061u);
}

TEST_F(ReaderTest, StageDReaderMapsControlBytesExceptItsOwn) {
  std::string in;
  // The run starts one below the mapped range and ends one above it, so both borders are checked.
  // 0x1A stands inside the piece, not at its end, and is therefore mapped instead of being
  // dropped.
  for (int c = 0x0E; c <= 0x20; ++c) in += char(c);
  std::string expect;
  for (int c = 0x0E; c <= 0x20; ++c)
    expect += (c >= 0x0F && c <= 0x1F && c != 0x12 && c != 0x13 && c != 0x1B) ? '\x1C' : char(c);
  em::ControlMappingReader d;
  // got asks this pointer for the count, so it must name the reader that did the reading.
  reader = &d;
  up.pieces = {in};
  ASSERT_EQ(d.bind(nullptr, &up, 0, 1, 0xFFFF), 0);
  d.read(&buf, 100, 0, &markers);
  EXPECT_EQ(got(), expect);
  EXPECT_EQ(up.lastMaximum, 100u);   // no wrapping reserves no room
}

}  // namespace
