// Segment output: continuity, segments and half-phones from runs of units, per-entry markers,
// pause ends and the pause step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coresvc/host.h"
#include "hostlib/records.h"
#include "us/segout.h"

namespace {

// Runs us_WriteSegments on a record whose channels are filled by hand and reads back what it
// wrote. The fixture's run turns n symbols into n - 1 units, each spanning two neighbouring
// entries, and small helpers then fetch the output channels. A unit gives two halves, and units
// that follow on in the recording share a segment until a gap, a break flag, a pause symbol or a
// numbered entry splits them. The last test calls the pause step directly on segments and halves
// it lays out itself.
struct Units {
  std::vector<UsUnit> u;
  UsUnit unit(uint32_t n) const { return u.at(n); }
};

template <class T>
std::string bytes(const std::vector<T>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

template <class T>
std::vector<T> channel(LdrRecord* rec, int32_t id) {
  LdrChannel* ch = nullptr;
  uint16_t cap = 0;
  if (ldr_GetChannel(rec, id, &ch, &cap) != 0) return {};
  // used counts elements of T here, not bytes. A failed lookup and an empty channel both come back
  // as an empty vector.
  const T* d = static_cast<const T*>(ch->data);
  return std::vector<T>(d, d + ch->used);
}

class SegOut : public ::testing::Test {
 protected:
  void SetUp() override {
    heap_ = coresvc_HeapCreate();
    ASSERT_EQ(ldr_Create(0, heap_, &rec_), 0u);
  }
  // The record is freed first, so that blocks still live in the heap at the count are leaks.
  void TearDown() override {
    ldr_Free(rec_);
    EXPECT_EQ(coresvc_HeapLiveBlocks(heap_), 0u);
    coresvc_HeapDestroy(heap_);
  }
  // Entries by symbol; units one per diphone, chosen in order 0, 1, ...
  LmStatus run(const std::string& symbols, const std::vector<UsUnit>& units,
               std::vector<int16_t> numbers = {}, std::string plosive = "",
               std::vector<uint8_t> counts = {}, std::vector<LdrMarker> markers = {}) {
    // symbols must not be empty, as n - 1 would wrap. Shorter lists are padded with number 0,
    // plosive 'X' and marker count 0.
    size_t n = symbols.size();
    numbers.resize(n, 0);
    plosive.resize(n, 'X');
    counts.resize(n, 0);
    std::vector<uint32_t> chosen(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) chosen[k] = uint32_t(k);
    units_.u = units;
    host::putChannel(rec_, US_CH_SYMBOL, symbols);
    host::putChannel(rec_, US_CH_MARKER_NUMBER, bytes(numbers));
    host::putChannel(rec_, US_CH_PLOSIVE, plosive);
    host::putChannel(rec_, US_CH_ENTRY_MARKERS, bytes(counts));
    host::putChannel(rec_, LDR_CH_UNIT, bytes(chosen));
    host::putChannel(rec_, LDR_CH_MARKER, bytes(markers));
    return us_WriteSegments(units_, rec_, uint32_t(n));
  }
  std::vector<UsSegment> segments() { return channel<UsSegment>(rec_, LDR_CH_SEGMENT); }
  std::vector<UsHalfPhone> halves() { return channel<UsHalfPhone>(rec_, US_CH_HALF_PHONE); }
  std::vector<LdrMarker> markers() { return channel<LdrMarker>(rec_, LDR_CH_MARKER); }
  std::vector<uint8_t> counts() { return channel<uint8_t>(rec_, US_CH_ENTRY_MARKERS); }

  void* heap_ = nullptr;
  LdrRecord* rec_ = nullptr;
  Units units_;
};

// mid is a third of the length, so a length of 30 gives halves of 10 and 20.
UsUnit at(uint32_t start, uint16_t length, bool broken = false) {
  return UsUnit{start, broken, length, uint16_t(length / 3), 0, 0, 1, 1};
}

TEST_F(SegOut, RunsGiveContinuitySegmentsAndHalfPhones) {
  struct Seg {
    uint32_t start, length;
    uint16_t subs;
    uint8_t flags;
    uint32_t pause;
  };
  struct Case {
    const char* what;
    std::string symbols;
    std::vector<UsUnit> units;
    std::vector<int16_t> numbers;
    std::string plosive;
    std::vector<uint8_t> continuity;
    std::vector<Seg> segs;
  };
  // The low half of flags comes from the segment's first entry and the high half from its last:
  // 'X' gives 1, 'P' gives 4, a numbered entry 0. With "XXPX" split at entry 2, the first segment
  // runs from X to P for 0x41 and the second from P to X for 0x14. In the numbered case the units
  // are adjacent, yet the 5 on entry 2 splits them and becomes the second segment's pause.
  const Case cases[] = {
      {"one unit", "An", {at(100, 30)}, {}, "", {0}, {{100, 30, 2, 0x11, 0}}},
      {"three back to back", "Anin", {at(100, 30), at(130, 40), at(170, 50)}, {}, "", {1, 1, 0},
       {{100, 120, 6, 0x11, 0}}},
      {"break flag in the middle", "Anin", {at(100, 30), at(130, 40, true), at(170, 50)}, {}, "XXPX", {1, 0, 0},
       {{100, 70, 4, 0x41, 0}, {170, 50, 2, 0x14, 0}}},
      {"a gap", "Anin", {at(100, 30), at(131, 40), at(171, 50)}, {}, "", {0, 1, 0},
       {{100, 30, 2, 0x11, 0}, {131, 90, 4, 0x11, 0}}},
      {"pause in the middle", "An#An", {at(0, 30), at(30, 30), at(60, 30), at(90, 30)}, {}, "", {1, 0, 1, 0},
       {{0, 60, 4, 0x11, 0}, {60, 60, 4, 0x11, 0}}},
      {"numbered entry", "Anin", {at(0, 30), at(30, 30), at(60, 30)}, {0, 0, 5, 0}, "XPXP", {1, 0, 0},
       {{0, 60, 4, 0x01, 0}, {60, 30, 2, 0x40, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run(c.symbols, c.units, c.numbers, c.plosive), 0u);
    EXPECT_EQ(channel<uint8_t>(rec_, LDR_CH_CONTINUITY), c.continuity);
    auto segs = segments();
    ASSERT_EQ(segs.size(), c.segs.size());
    uint32_t sub = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
      EXPECT_EQ(segs[i].start, c.segs[i].start) << i;
      EXPECT_EQ(segs[i].length, c.segs[i].length) << i;
      EXPECT_EQ(segs[i].subCount, c.segs[i].subs) << i;
      EXPECT_EQ(segs[i].flags, c.segs[i].flags) << i;
      EXPECT_EQ(segs[i].pause, c.segs[i].pause) << i;
      // subOffset is in bytes and covers the halves of the segments before this one.
      EXPECT_EQ(segs[i].subOffset, sub * sizeof(UsHalfPhone)) << i;
      sub += segs[i].subCount;
    }
    auto h = halves();
    ASSERT_EQ(h.size(), 2 * c.units.size());
    for (size_t k = 0; k < c.units.size(); ++k) {
      EXPECT_EQ(h[2 * k].duration, c.units[k].mid);
      EXPECT_EQ(h[2 * k + 1].duration, uint32_t(c.units[k].length - c.units[k].mid));
      EXPECT_EQ(h[2 * k].phone, uint8_t(c.symbols[k]));
      EXPECT_EQ(h[2 * k + 1].phone, uint8_t(c.symbols[k + 1]));
    }
  }
}

TEST_F(SegOut, PauseRequestsTravelInSegmentsAndTheLastHalf) {
  // #A n # A n #, pause 7 on the middle "#", 9 on the final one.
  std::vector<UsUnit> u;
  for (uint32_t k = 0; k < 6; ++k) u.push_back(at(60 * k, 60));
  // Entry 3 starts a segment, which can carry the 7. No segment starts at the last entry, so its 9
  // goes into the last half.
  ASSERT_EQ(run("#An#An#", u, {0, 0, 0, 7, 0, 0, 9}), 0u);
  auto segs = segments();
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[1].pause, 7u);
  EXPECT_EQ(segs[1].flags & 0x0F, 0);      // its first entry is numbered
  EXPECT_EQ(segs[0].flags & 0xF0, 0);
  EXPECT_EQ(segs[0].flags & 0x0F, US_FLAG_FIRST);
  auto h = halves();
  EXPECT_EQ(h.back().pause, 9u);
  for (size_t i = 0; i + 1 < h.size(); ++i) EXPECT_EQ(h[i].pause, 0u) << i;
}

TEST_F(SegOut, RightHalfOfAUnitShorterThanItsMidIsEmpty) {
  UsUnit odd{0, false, 10, 30, 0, 0, 1, 1};
  // length - mid is 10 - 30, which has to end at 0 and not wrap to a huge unsigned duration.
  ASSERT_EQ(run("An", {odd}), 0u);
  EXPECT_EQ(halves()[1].duration, 0u);
}

LdrMarker mk(uint32_t type, uint32_t value) { return {type, 0, 0, 0, 0, value}; }

TEST_F(SegOut, EveryEntryGetsItsPhoneMarkerAndTheHalvesCountThem) {
  std::vector<LdrMarker> in = {mk(1, 0), mk(50, 1), mk(51, 2), mk(52, 3), mk(53, 4)};
  // Entry 0 "#" has no markers and takes over entry 1's three; entry 2 has two.
  ASSERT_EQ(run("#An#", {at(0, 30), at(30, 30), at(60, 30)}, {}, "", {0, 3, 2, 0}, in), 0u);
  auto m = markers();
  // An entry's own markers come first, then its type 4 marker with the symbol as value: 5 markers
  // in and 4 entries give 9 out.
  const std::vector<uint32_t> types = {1, 50, 51, 4, 4, 52, 53, 4, 4};
  ASSERT_EQ(m.size(), types.size());
  for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m[i].type, types[i]) << i;
  EXPECT_EQ(m[3].value, uint32_t('#'));
  EXPECT_EQ(m[7].value, uint32_t('n'));
  EXPECT_EQ(counts(), (std::vector<uint8_t>{4, 1, 3, 1}));
  auto h = halves();
  // An entry's markers are counted by the right half that ends on it; only entry 0 is counted by a
  // left half. Counts 4, 1, 3, 1 start at positions 0, 4, 5, 8, and the later left halves hold
  // count 0 at the position where the next markers begin.
  const std::vector<std::pair<uint16_t, uint8_t>> expect = {{0, 4}, {4, 1}, {5, 0}, {5, 3}, {8, 0}, {8, 1}};
  ASSERT_EQ(h.size(), expect.size());
  for (size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i].markerPos, expect[i].first) << i;
    EXPECT_EQ(h[i].markerCount, expect[i].second) << i;
  }
}

TEST_F(SegOut, CountsBeyondTheMarkerChannelReadNoFurther) {
  // Counts claim 200 + 100 markers; the channel holds 3.
  std::vector<LdrMarker> in = {mk(1, 0), mk(50, 1), mk(51, 2)};
  ASSERT_EQ(run("Anx", {at(0, 30), at(30, 30)}, {}, "", {200, 100, 0}, in), 0u);
  auto m = markers();
  // Three real markers plus a phone marker for each of three entries. The first entry takes all
  // the real ones, so its count is 3 + 1.
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(counts(), (std::vector<uint8_t>{4, 1, 1}));
  unsigned total = 0;
  for (uint8_t c : counts()) total += c;
  EXPECT_EQ(total, m.size());
}

TEST_F(SegOut, APauseEndsOnTheNextEntryOrOnTheLastOne) {
  std::vector<LdrMarker> in = {mk(1, 0), mk(US_MK_PAUSE, 30), mk(US_MK_PAUSE, 0), mk(US_MK_PAUSE, 40)};
  // "#" entry 1 requests a pause, "A" entry 2 carries a zero one, the final "#" requests one.
  ASSERT_EQ(run("A#A#", {at(0, 30), at(30, 30), at(60, 30)}, {}, "", {1, 1, 1, 1}, in), 0u);
  auto m = markers();
  // The pause of 30 on entry 1 ends with a zero marker on entry 2, beside that entry's own zero. A
  // zero request opens nothing, so entry 3 begins with its 40. No entry follows, so that pause
  // ends behind the entry's own phone marker.
  const std::vector<std::pair<uint32_t, uint32_t>> expect = {
      {1, 0}, {4, 'A'}, {32, 30}, {4, '#'}, {32, 0}, {32, 0}, {4, 'A'}, {32, 40}, {4, '#'}, {32, 0}};
  ASSERT_EQ(m.size(), expect.size());
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].type, expect[i].first) << i;
    EXPECT_EQ(m[i].value, expect[i].second) << i;
  }
  EXPECT_EQ(counts(), (std::vector<uint8_t>{2, 2, 3, 3}));
}

TEST(SegOutPause, PauseStep) {
  struct Case {
    const char* what;
    uint32_t n, a, b;
    uint32_t wantN, wantA, wantB, startShift;
  };
  const Case cases[] = {
      {"request 30 against 400 and 100", 30, 400, 100, 10, 148, 100, 252},
      {"request 100 against 300 and 200", 100, 300, 200, 50, 300, 200, 0},
      {"long left half is cut", 10, 100, 400, 10, 100, 56, 0},
      {"short halves, no request cut", 50, 100, 80, 50, 100, 80, 0},
      {"halves exactly the request", 50, 300, 200, 50, 300, 200, 0},
      {"no pause request", 0, 400, 400, 0, 400, 400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UsHalfPhone> sub(6);
    for (auto& s : sub) s = {0, 50, 0, 0, 'A'};
    sub[1].duration = c.b;
    sub[2] = {0, c.a, 0, 0, '#'};
    // Segment 0 ends with sub[1] and segment 1 starts with sub[2], so b and a are the halves on
    // either side of the boundary.
    std::vector<UsSegment> seg = {{0, 1000, 0, 0, 0, 2, 0, 0},
                                  {5000, 1000, 2 * sizeof(UsHalfPhone), 0, c.n, 2, 0, 0},
                                  {9000, 1000, 4 * sizeof(UsHalfPhone), 0, 0, 2, 0, 0}};
    us_detail::pauseStep(seg.data(), 3, sub.data());
    EXPECT_EQ(seg[1].pause, c.wantN);
    EXPECT_EQ(sub[2].duration, c.wantA);
    EXPECT_EQ(sub[1].duration, c.wantB);
    // Cutting the first half of segment 1 moves its start and shortens it by the same amount, so
    // its end stays put: 400 to 148 gives start 5252 and length 748. Cutting the half before it,
    // 400 to 56, only shortens segment 0, to 656.
    EXPECT_EQ(seg[1].start, 5000 + c.startShift);
    EXPECT_EQ(seg[1].length, 1000 - c.startShift);
    EXPECT_EQ(seg[0].length, 1000 - (c.b - c.wantB));
  }
}

}  // namespace
