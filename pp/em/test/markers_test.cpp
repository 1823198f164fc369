// Marker ids and types, sorted insertion, the cursor, moving nodes between lists and the
// position map.
#include "harness.h"

namespace {

using em::MarkerList;

// Exercises em::MarkerList directly, with no pipeline around it. Each test fills a list, searches,
// shifts or splits it, then walks the next chain from the head to compare order, positions and
// stored values. SetUp configures two lists so that nodes can move from one to the other. Both are
// emptied before the base TearDown, because their nodes and string copies come from the fixture's
// heap, whose live block count some tests check.
class MarkersTest : public EmTest {
 protected:
  void SetUp() override {
    configure(list);
    configure(other);
  }
  void TearDown() override {
    list.releaseAll();
    other.releaseAll();
    EmTest::TearDown();
  }
  // Follows the chain from the head instead of sorting, so a comparison with the result also
  // checks the order of the nodes.
  std::vector<uint32_t> positions(const MarkerList& l) {
    std::vector<uint32_t> v;
    for (em::Node* n = l.head(); n; n = n->next) v.push_back(n->outPos);
    return v;
  }
  std::vector<uint32_t> values(const MarkerList& l) {
    std::vector<uint32_t> v;
    for (em::Node* n = l.head(); n; n = n->next) v.push_back(uint32_t(n->value));
    return v;
  }
  MarkerList list, other;
};

// stored and read differ where an id packs its value. Id 6 given 0x1234 keeps the low byte above a
// tag of 0x40, so the node holds 0x3440 and reading back gives 0x34.
struct IdCase {
  int id;
  uint32_t type;
  uint32_t value;    // given
  uint32_t stored;   // the node's value field
  uint32_t read;     // read back by id
};

TEST_F(MarkersTest, EveryIdRowRoundTripsThroughTypeStoredValueAndReadBack) {
  // Ids that share a type are told apart by the low part of the stored value. Type 1 uses the low
  // byte, such as 0x40 for id 6 and 0x10 for id 26. Type 0x10 uses the low 16 bits for a sub-code
  // and the high 16 for the value, limited per id: id 14 turns 200 into 57. Id 13 stores a digit
  // character, so 7 becomes 55 and reads back as 7. Some ids read back 0 whatever was stored.
  const IdCase cases[] = {
      {1, 2, 0x12345, 0xFFFF, 0xFFFF},        {2, 0x400, 7, 7, 0},
      {3, 0x600, 7, 7, 0},                    {4, 0x200, 7, 7, 0},
      {5, 0x1A00, 1, 1, 1},                   {6, 1, 0x1234, 0x3440, 0x34},
      {7, 0x1600, 9, 9, 0},                   {9, 0x8004, 0x20000, 0xFFFF, 0},
      {10, 0x800, 3, 3, 0},                   {11, 0xE00, 0x1FF, 0xFF, 0xFF},
      {12, 0x20, 0xABCDEF01, 0xABCDEF01, 0xABCDEF01},
      {13, 0x100, 7, 55, 7},                  {14, 0x10, 200, 4 | (57u << 16), 57},
      {15, 0x10, 0x12345, 256 | (0xFFFFu << 16), 0xFFFF},
      {16, 0x10, 9, 2048 | (9u << 16), 9},    {17, 0x10, 30, 2 | (30u << 16), 30},
      {18, 0x10, 5, 128 | (5u << 16), 5},     {19, 0xC00, 4, 4, 0},
      {20, 0x10, 58, 8 | (57u << 16), 57},    {22, 0xA00, '+', '+', '+'},
      {23, 0x10, 2, 1 | (2u << 16), 2},       {24, 0x10, 2, 64 | (2u << 16), 2},
      {25, 0x80, '3', '3', '3'},              {25, 0x80, 'x', '9', '9'},
      {26, 1, 0x41, 0x4110, 0x41},            {27, 1, 0x41, 0x4120, 0x41},
      {28, 8, 0x80000001, 0x80000001, 0x80000001},
      {31, 0x1800, 1, 1, 0},                  {32, 1, 0x12345678, 0x34567801, 0x345678},
      {33, 1, 0x105, 0x0581, 0x05},           {34, 0x10, 6, 16 | (6u << 16), 6},
      {35, 1, 2, 0x0280, 0x02},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Each row starts from an empty list, so that the head is the row's own node.
    list.releaseAll();
    ASSERT_EQ(list.addById(c.id, true, 10, 2, c.value), 0);
    ASSERT_EQ(list.count(), 1u);
    em::Node* n = list.head();
    EXPECT_EQ(n->type, c.type);
    EXPECT_EQ(uint32_t(n->value), c.stored);
    EXPECT_EQ(em::markerId(n), c.id);
    EXPECT_EQ(n->srcPos, 10u);
    EXPECT_EQ(n->srcLen, 2u);
    // An id of 0 asks find for a marker of any id; the id found is written back through the
    // pointer.
    int id = 0;
    MarkerList::Found f;
    EXPECT_EQ(list.find(10, &id, 0, &f), 10);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(f.value, c.read);
  }
  // The string ids copy their string; the list frees the copies.
  for (int id : {8, 21, 29, 36}) {
    SCOPED_TRACE(id);
    list.releaseAll();
    std::string s = "spell";
    ASSERT_EQ(list.addById(id, false, 3, 0, s.c_str()), 0);
    s[0] = 'X';
    EXPECT_STREQ(list.head()->str, "spell");
    EXPECT_EQ(em::markerId(list.head()), id);
    // With false as the second argument the position 3 is not recorded as an input position, which
    // stays 0. The rows above passed true and got 10.
    EXPECT_EQ(list.head()->srcPos, 0u);
  }
  // Ids 30, 37 and 0 cannot be added and give -4, unlike the -3 of a masked type.
  EXPECT_EQ(list.addById(30, true, 0, 0, uintptr_t(1)), -4);
  EXPECT_EQ(list.addById(37, true, 0, 0, uintptr_t(1)), -4);
  EXPECT_EQ(list.addById(0, true, 0, 0, uintptr_t(1)), -4);
  // markerId works from the node alone, so a zeroed node outside any list is enough here.
  em::Node stray{};
  stray.type = 0x10;
  stray.value = 3;   // a sub-code not in the table
  EXPECT_EQ(em::markerId(&stray), 0);
  stray.type = 0x4242;
  EXPECT_EQ(em::markerId(&stray), 0);
}

TEST_F(MarkersTest, SortedInsertOrdersByOutputThenInputPositionKeepingAdditionOrder) {
  ASSERT_EQ(list.add(2, 3, 0, 5, 0, 1), 0);
  ASSERT_EQ(list.add(2, em::kNoInput, 0, 5, 0, 2), 0);
  ASSERT_EQ(list.add(2, 3, 0, 5, 0, 3), 0);   // a no-input marker is stored with input 0
  ASSERT_EQ(list.add(2, 1, 0, 5, 0, 4), 0);   // lower input position first
  ASSERT_EQ(list.add(2, 9, 0, 2, 0, 5), 0);
  ASSERT_EQ(list.add(2, 0, 0, 8, 0, 6), 0);
  ASSERT_EQ(list.addAnchor(5, 0, 7), 0);       // after every marker at 5
  // At output 5 value 4 leads, since its input 1 is below 3. Value 2 has no input position and was
  // placed behind value 1, so its stored input of 0 does not pull it forward. Values 1, 2 and 3
  // keep the order they were added in, and the anchor closes the group.
  EXPECT_EQ(values(list), (std::vector<uint32_t>{5, 4, 1, 2, 3, 7, 6}));
  EXPECT_EQ(list.count(), 7u);
  EXPECT_EQ(list.tail()->value, 6u);
}

TEST_F(MarkersTest, TypeMaskRefusesOnlyWhatItShould) {
  list.setTypeMask(0xFFF8);
  EXPECT_EQ(list.add(1, 0, 0, 0, 0, 1), -3);
  EXPECT_EQ(list.add(0, 0, 0, 0, 0, 1), -3);
  EXPECT_EQ(list.add(0x400, 0, 0, 0, 0, 1), 0);   // no other type is tested against the mask
  // An anchor still goes in under the mask that has just refused type 1 given to add.
  EXPECT_EQ(list.addAnchor(0, 0, 1), 0);
  // This mask clears only bit 0x10, the type of attributes, so both addAttribute and id 15 are
  // refused.
  list.setTypeMask(0xFFEF);
  EXPECT_EQ(list.addAttribute(0, 0, 1), -3);
  EXPECT_EQ(list.addById(15, false, 0, 0, uintptr_t(1)), -3);
  // Only the 0x400 marker and the anchor are in the list; a refused add leaves no node behind.
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(list.addSmallId(5, 0, 0, 0, 0, 1), -3);
  EXPECT_EQ(list.addSmallId(31, 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(list.tail()->type, 0x1800u);
}

TEST_F(MarkersTest, AddWithoutServicesOrMemoryLeavesTheListUnchanged) {
  // This list is never configured, so it has no services to allocate with and answers -1, where a
  // failed allocation answers -2.
  MarkerList bare;
  EXPECT_EQ(bare.add(2, 0, 0, 0, 0, 1), -1);
  EXPECT_EQ(bare.addById(21, false, 0, 0, "x"), -1);
  // The number says which of the coming allocations fails, 1 being the next. It is armed again
  // before each call because the count starts anew.
  coresvc_HeapFailAt(heap(), 1);
  EXPECT_EQ(list.add(2, 0, 0, 0, 0, 1), -2);
  coresvc_HeapFailAt(heap(), 1);
  EXPECT_EQ(list.addById(21, false, 0, 0, "voice"), -2);   // the string copy fails
  coresvc_HeapFailAt(heap(), 2);
  EXPECT_EQ(list.addById(21, false, 0, 0, "voice"), -2);   // the node fails; the copy is freed
  coresvc_HeapFailAt(heap(), 0);
  EXPECT_TRUE(list.empty());
  // The list is empty in any case, so this is the check that would show a string copy left over
  // after its node failed.
  EXPECT_EQ(coresvc_HeapLiveBlocks(heap()), 0u);
}

TEST_F(MarkersTest, PositionMapMovesMarkersInsideTheRangeToItsStartAndLaterOnesByTheDifference) {
  struct Case {
    // n characters at p are replaced by m. Positions from p up to but not including p + n go to p,
    // and those from p + n on move by m - n. In the first case 10 becomes 8, while 12 is already
    // past the range and becomes 9.
    uint32_t p, n, m;
    std::vector<uint32_t> before, after;
  };
  const Case cases[] = {
      {8, 4, 1, {2, 8, 10, 12, 15}, {2, 8, 8, 9, 12}},
      {0, 0, 3, {0, 4}, {3, 7}},                 // insertion in front
      {5, 10, 0, {4, 5, 9, 15, 16}, {4, 5, 5, 5, 6}},
      {2, 1, 3, {1, 2, 3}, {1, 2, 5}},
  };
  for (const Case& c : cases) {
    list.releaseAll();
    for (uint32_t q : c.before) ASSERT_EQ(list.addAnchor(q, 0, 0), 0);
    list.mapUpdate(c.p, c.n, c.m);
    EXPECT_EQ(positions(list), c.after) << c.p << " " << c.n << " " << c.m;
  }
  list.releaseAll();
  ASSERT_EQ(list.addAnchor(1, 0, 0), 0);
  ASSERT_EQ(list.addAnchor(5, 0, 0), 0);
  // The marker at 1 would go to -2 and stops at 0, the one at 5 goes to 2, and both are counted as
  // moved.
  EXPECT_EQ(list.shiftFrom(1, -3), 2u);   // never below 0
  EXPECT_EQ(positions(list), (std::vector<uint32_t>{0, 2}));
}

// A deleted spelled line: its per-character boundaries end as one, whatever else stood there.
TEST_F(MarkersTest, BoundariesThatOnlyEndASpanCollapseIntoOneWhereTheirTextWasDeleted) {
  // These are 297 boundaries of value 0, one at each position from 3 to 299.
  for (uint32_t q = 3; q < 300; ++q) ASSERT_EQ(list.addById(33, true, q, 0, uintptr_t(0)), 0);
  ASSERT_EQ(list.addById(33, true, 150, 0, uintptr_t(1)), 0);   // a span start is kept
  ASSERT_EQ(list.addAnchor(200, 0, 0), 0);
  ASSERT_EQ(list.addById(33, true, 300, 0, uintptr_t(0)), 0);   // after the range: moved only
  list.mapUpdate(3, 297, 0);
  std::vector<std::pair<int, uint32_t>> seen;
  for (em::Node* n = list.head(); n; n = n->next) seen.push_back({em::markerId(n), n->outPos});
  const int anchor = 0;   // an anchor of value 0 has no id of its own
  // Ends merge only within a run. Those from 3 to 150 become one, then comes the span start, those
  // from 151 to 200 become one, then the anchor, and those from 201 to 299 become one. The marker
  // from 300 also lands on 3, but it lay past the range and stays separate.
  const std::vector<std::pair<int, uint32_t>> expected = {
      {33, 3}, {33, 3}, {33, 3}, {anchor, 3}, {33, 3}, {33, 3}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(list.count(), expected.size());
  EXPECT_EQ(list.tail()->outPos, 3u);
}

TEST_F(MarkersTest, CountPerPositionClampsIntoTheRangeAndWrapsItsCounters) {
  ASSERT_EQ(list.addAnchor(95, 0, 0), 0);
  ASSERT_EQ(list.addAnchor(103, 0, 0), 0);
  ASSERT_EQ(list.addAnchor(120, 0, 0), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(list.addAnchor(105, 0, 0), 0);
  // Twelve bytes stand for positions 98 to 109, so the index is the position less 98. The 0xEE
  // fill shows which bytes the call wrote.
  uint8_t counts[12];
  std::memset(counts, 0xEE, sizeof counts);
  // The total is 3 + 256, so it counts every marker even where a byte counter has wrapped to 0.
  EXPECT_EQ(list.countPerPosition(counts, 98, 100, 109), 259u);
  EXPECT_EQ(counts[2], 1);    // 95 counted at 100
  EXPECT_EQ(counts[5], 1);
  EXPECT_EQ(counts[7], 0);    // 256 wraps
  EXPECT_EQ(counts[11], 1);   // 120 counted at 109
  EXPECT_EQ(counts[0], 0xEE);  // outside first..last untouched
  // The clamping changes the markers themselves: 95 is now 100 and 120 is now 109.
  EXPECT_EQ(list.head()->outPos, 100u);
  EXPECT_EQ(list.tail()->outPos, 109u);
}

TEST_F(MarkersTest, SplitsTakesAndRemovalsMoveNodesWithoutLosingAny) {
  // Position and value both run from 1 to 5. All have id 2 except the one at 3, which has id 22.
  for (uint32_t q : {1, 2, 3, 4, 5}) ASSERT_EQ(list.addById(q == 3 ? 22 : 2, false, q, 0, uintptr_t(q)), 0);
  // splitFront takes a number of nodes, while splitBelow further down takes those whose output
  // position is below its argument.
  list.splitFront(2, &other);
  EXPECT_EQ(positions(other), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(positions(list), (std::vector<uint32_t>{3, 4, 5}));
  list.prependList(&other);
  EXPECT_TRUE(other.empty());
  list.splitBelow(4, &other);
  EXPECT_EQ(positions(other), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(other.count(), 3u);
  list.prependList(&other);
  // Asking for more nodes than there are moves all five and is no error.
  list.splitFront(9, &other);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(other.count(), 5u);
  list.takeOver(&other);
  // Take up to id 22: the found node first, then the ones before it.
  EXPECT_EQ(list.takeUpToId(22, &other), 3u);
  EXPECT_EQ(positions(other), (std::vector<uint32_t>{3, 1, 2}));
  EXPECT_EQ(positions(list), (std::vector<uint32_t>{4, 5}));
  // The only marker of id 22 has already moved, so nothing is taken, not even the nodes that would
  // come before it.
  EXPECT_EQ(list.takeUpToId(22, &other), 0u);
  EXPECT_TRUE(list.takeFirstOfId(2, &other));   // empties the target first
  EXPECT_EQ(positions(other), (std::vector<uint32_t>{4}));
  EXPECT_FALSE(list.takeFirstOfId(22, &other));
  ASSERT_EQ(list.addById(36, false, 6, 0, "te"), 0);
  ASSERT_EQ(list.addById(36, false, 7, 0, "ur"), 0);
  EXPECT_EQ(list.removeId(36), 2u);
  EXPECT_EQ(positions(list), (std::vector<uint32_t>{5}));
  // Both removed nodes stood at the end, so the tail has to step back to the node at 5.
  EXPECT_EQ(list.tail(), list.head());
}

TEST_F(MarkersTest, FindResumesFromTheCursorAndReportsEndSignal) {
  ASSERT_EQ(list.addById(13, false, 2, 0, uintptr_t(1)), 0);
  ASSERT_EQ(list.addById(2, false, 4, 0, uintptr_t(0)), 0);
  ASSERT_EQ(list.addById(13, false, 6, 0, uintptr_t(3)), 0);
  int id = 13;
  MarkerList::Found f;
  // The cursor belongs to the list and lasts between calls, so the search starts from a rewound
  // one. The repeated calls below then give 2, 6 and finally -1, passing over the id 2 marker at
  // 4.
  list.rewind();
  EXPECT_EQ(list.find(-1, &id, 1, &f), 2);
  EXPECT_EQ(f.value, 1u);
  EXPECT_EQ(list.find(-1, &id, 1, &f), 6);
  EXPECT_EQ(f.value, 3u);
  EXPECT_EQ(list.find(-1, &id, 1, &f), -1);
  id = 0;
  EXPECT_EQ(list.find(3, &id, 0, &f), 4);   // the node at or after 3
  EXPECT_EQ(id, 2);
  // The last find wrote 2 into id. Without clearing it this call would look for id 2 instead of
  // any marker.
  id = 0;
  EXPECT_EQ(list.find(7, &id, 0, &f), -1);
  EXPECT_EQ(list.endSignal(), 0u);
  // endSignal was 0 with ordinary markers at the head; it gives 2 once an anchor with that value
  // stands in front.
  ASSERT_EQ(list.prependAnchor(0, 0, 0, 0, 2), 0);
  EXPECT_EQ(list.endSignal(), 2u);
}

TEST_F(MarkersTest, EachStringHasOneOwnerWhenTheListAndTheReleaseServiceMeet) {
  // A voice and a domain string (types the release service would free too), released through
  // every path: release all, remove by id, free one node.
  ASSERT_EQ(list.addById(21, false, 0, 0, "voice"), 0);
  ASSERT_EQ(list.addById(8, false, 1, 0, "domain"), 0);
  ASSERT_EQ(list.addById(29, false, 2, 0, "text"), 0);
  EXPECT_EQ(list.removeId(8), 1u);
  list.removeNode(list.head());
  list.releaseAll();
  // A string freed twice would show as a bad free, and one freed by neither side as a live block.
  EXPECT_EQ(coresvc_HeapBadFrees(heap()), 0u);
  EXPECT_EQ(coresvc_HeapLiveBlocks(heap()), 0u);
}

TEST_F(MarkersTest, WriteValueConvertsByIdAndRefusesStringsAndOtherTypes) {
  ASSERT_EQ(list.addById(32, false, 0, 0, uintptr_t(0x2400)), 0);
  ASSERT_EQ(list.addById(6, false, 0, 0, uintptr_t(0x41)), 0);
  ASSERT_EQ(list.addById(21, false, 0, 0, "v"), 0);
  // All three were added at position 0 and keep their order, so a is the id 32 marker, b the id 6
  // one and b->next the string.
  em::Node* a = list.head();
  em::Node* b = a->next;
  EXPECT_EQ(MarkerList::writeValue(a, 32, 0x123456), 0);
  EXPECT_EQ(uint32_t(a->value), 0x12345601u);
  EXPECT_EQ(MarkerList::writeValue(b, 6, 0x42), 0);
  EXPECT_EQ(uint32_t(b->value), 0x4240u);
  EXPECT_EQ(MarkerList::writeValue(b->next, 21, 1), -4);
  // b holds type 1, while id 13 belongs to type 0x100, so the write is refused.
  EXPECT_EQ(MarkerList::writeValue(b, 13, 1), -4);
}

}  // namespace
