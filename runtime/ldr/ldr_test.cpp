/*
 * Exercises the channel accessors on a real record whose memory comes from a counting heap. The
 * fixture gives each test its own heap and record, and its teardown frees the record and then
 * demands that no block is left and no bad free was seen. Failure tests take a deep snapshot of
 * the record before a call and compare it afterwards, so a changed pointer, length or byte shows
 * up. The heap can also be told to fail at a chosen allocation, which drives the rollback paths
 * one by one. Expected statuses are mostly written as literals, so a change in the packing of the
 * codes would show here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "coresvc/host.h"
#include "lm/ldr.h"

namespace {

// Everything of a record that an accessor may change, deep.
struct Snapshot {
  unsigned count = 0;
  // Kept as an address, so a channel table that was moved or replaced counts as a change even when
  // its entries are equal.
  const void* array = nullptr;
  // Tuple order: channel address, data address, used, id, capacity, content bytes.
  std::vector<std::tuple<const void*, const void*, unsigned, int, unsigned, std::string>> channels;
  bool operator==(const Snapshot&) const = default;
};

// Needs a non-null channel in each of the first count places, since the entries are dereferenced
// without a test.
Snapshot snap(const LdrRecord& r) {
  Snapshot s{r.count, r.channels, {}};
  for (unsigned i = 0; i < r.count; ++i) {
    const LdrChannel* c = r.channels[i];
    uint16_t es = ldr_ChannelElementSize(c->id);
    std::string bytes;
    // The channel does not record its element size, so for ids such as 43 the byte length is
    // unknown here. Their content stays empty in the snapshot, and just their addresses and
    // numbers are compared.
    if (es != LDR_NO_ELEMENT_SIZE && c->data) {
      bytes.assign(static_cast<const char*>(c->data), size_t(c->capacity) * es);
    }
    s.channels.emplace_back(c, c->data, c->used, c->id, c->capacity, bytes);
  }
  return s;
}

struct LdrFixture : ::testing::Test {
  void* heap = coresvc_HeapCreate();
  LdrRecord* rec = nullptr;
  void SetUp() override { ASSERT_EQ(ldr_Create(7, heap, &rec), 0u); }
  // The order matters: the record is freed first, so that blocks still alive afterwards are leaks,
  // and the heap goes last because the checks still query it. A test that replaces rec leaves the
  // newest one to be freed here.
  void TearDown() override {
    if (rec) {
      EXPECT_EQ(ldr_Free(rec), 0u);
    }
    EXPECT_EQ(coresvc_HeapLiveBlocks(heap), 0u);
    EXPECT_EQ(coresvc_HeapBadFrees(heap), 0u);
    coresvc_HeapDestroy(heap);
  }
  // Returns null for an absent id, which tests use to prove absence. The pointer is borrowed from
  // the record and dies with the channel.
  LdrChannel* channel(int32_t id) {
    LdrChannel* c = nullptr;
    uint16_t cap = 0;
    return ldr_GetChannel(rec, id, &c, &cap) == 0 ? c : nullptr;
  }
  // Takes the full capacity, not the used length, so the fill bytes of a new channel are visible.
  // The channel must exist and have one-byte elements.
  std::string text(int32_t id) {
    LdrChannel* c = channel(id);
    return std::string(static_cast<char*>(c->data), c->capacity);
  }
  // ldr_AddChannel leaves used at 0, so the helper sets it after copying. The id must have
  // one-byte elements, because the capacity is given as the text length.
  void putText(int32_t id, const std::string& t) {
    ASSERT_EQ(ldr_AddChannel(rec, id, uint16_t(t.size())), 0u);
    LdrChannel* c = channel(id);
    std::memcpy(c->data, t.data(), t.size());
    c->used = uint16_t(t.size());
  }
  // On an empty record this places channel 18 at index 0 and channel 12 at index 1. With no
  // markers the capacity is 0 and data stays null, hence the guard before the copy.
  void putMarkers(const std::vector<LdrMarker>& ms, uint16_t countCapacity) {
    ASSERT_EQ(ldr_AddChannel(rec, LDR_CH_MARKER, uint16_t(ms.size())), 0u);
    LdrChannel* c = channel(LDR_CH_MARKER);
    if (!ms.empty()) std::memcpy(c->data, ms.data(), ms.size() * sizeof(LdrMarker));
    c->used = uint16_t(ms.size());
    ASSERT_EQ(ldr_AddChannel(rec, LDR_CH_MARKER_COUNT, countCapacity), 0u);
  }
  // Reads used elements, not capacity, because ldr_CountMarkers sets used to the anchor's outLen.
  // The bytes are read as unsigned, so a count of 255 does not turn negative.
  std::vector<int> counts() {
    LdrChannel* c = channel(LDR_CH_MARKER_COUNT);
    std::vector<int> v;
    for (unsigned i = 0; i < c->used; ++i) v.push_back(static_cast<uint8_t*>(c->data)[i]);
    return v;
  }
};

// The last row expects 0xFFFF, the answer for ids without a fixed size; 24 is the size of one
// LdrMarker.
TEST(ElementSize, FollowsTheIdTable) {
  struct Case {
    std::vector<int32_t> ids;
    uint16_t size;
  } cases[] = {
      {{1, 6, 7, 8, 10, 12, 16, 20, 22, 25, 29, 31, 33, 36, 39, 42}, 1},
      {{18}, 24},
      {{17, 23, 26, 27, 30, 37, 38, 40}, 2},
      {{28, 32}, 4},
      {{0, -1, 19, 24, 41, 43, 44, 1000}, 0xFFFF},
  };
  for (const auto& c : cases)
    for (int32_t id : c.ids) EXPECT_EQ(ldr_ChannelElementSize(id), c.size) << id;
}

TEST_F(LdrFixture, NewChannelsFollowTheFillRule) {
  ASSERT_EQ(ldr_AddChannel(rec, 12, 9), 0u);
  ASSERT_EQ(ldr_AddChannel(rec, 7, 9), 0u);
  ASSERT_EQ(ldr_AddChannel(rec, 18, 3), 0u);
  // Id 43 has no fixed element size, so the plain add would refuse it and the size of 24 has to be
  // passed.
  ASSERT_EQ(ldr_AddChannelSized(rec, 43, 2, 24), 0u);
  // One-byte channels start as blanks, except channel 12, whose bytes are counts and must start at
  // zero.
  EXPECT_EQ(text(12), std::string(9, '\0'));
  EXPECT_EQ(text(7), std::string(9, ' '));
  EXPECT_EQ(rec->count, 4);
  for (int32_t id : {12, 7, 18, 43}) EXPECT_EQ(channel(id)->used, 0);
  EXPECT_EQ(channel(43)->capacity, 2);
  EXPECT_EQ(rec->owner, 7u);
}

// The cases share one record holding channels 6 and 8, which works because each must leave it
// untouched. Some depend on the order of tests inside the accessor: renaming 6 to 18 reaches the
// size test because 18 is absent, while renaming 6 to 8 stops earlier at the presence test.
TEST_F(LdrFixture, FailuresReturnTheirStatusAndLeaveTheRecordAlone) {
  putText(6, "hello");
  putText(8, "ph");
  LdrChannel* c = nullptr;
  uint16_t cap = 0;
  uint8_t idx = 0;
  struct Case {
    const char* what;
    // The lambdas capture by reference, so c, cap and rec must outlive the table.
    std::function<LmStatus()> op;
    LmStatus status;
  } cases[] = {
      {"capacity of null record", [&] { return ldr_GetChannelCapacity(nullptr, 6, &cap); }, 0x81A02007},
      {"capacity without out", [&] { return ldr_GetChannelCapacity(rec, 6, nullptr); }, 0x81A02007},
      {"capacity of absent", [&] { return ldr_GetChannelCapacity(rec, 9, &cap); }, 0x81A02014},
      {"get without channel out", [&] { return ldr_GetChannel(rec, 6, nullptr, &cap); }, 0x81A02007},
      {"get without capacity out", [&] { return ldr_GetChannel(rec, 6, &c, nullptr); }, 0x81A02007},
      {"get absent", [&] { return ldr_GetChannel(rec, 9, &c, &cap); }, 0x81A02014},
      {"rename null", [&] { return ldr_RenameChannel(nullptr, 6, 7); }, 0x81A02007},
      {"rename absent", [&] { return ldr_RenameChannel(rec, 9, 7); }, 0x81A02014},
      {"rename onto present", [&] { return ldr_RenameChannel(rec, 6, 8); }, 0x81A02018},
      {"rename to other size", [&] { return ldr_RenameChannel(rec, 6, 18); }, 0x81A02019},
      {"rename to unsized", [&] { return ldr_RenameChannel(rec, 6, 43); }, 0x81A02019},
      {"add present", [&] { return ldr_AddChannel(rec, 6, 10); }, 0x81A02018},
      {"add sized present", [&] { return ldr_AddChannelSized(rec, 8, 10, 1); }, 0x81A02018},
      {"add null", [&] { return ldr_AddChannel(nullptr, 6, 10); }, 0x81A02007},
      {"add unsized id", [&] { return ldr_AddChannel(rec, 43, 10); }, 0x81A02007},
      {"resize unsized id", [&] { return ldr_ResizeChannel(rec, 43, 10); }, 0x81A02007},
      {"resize null", [&] { return ldr_ResizeChannelSized(nullptr, 6, 10, 1); }, 0x81A02007},
      {"delete null", [&] { return ldr_DeleteChannel(nullptr, 6); }, 0x81A02007},
      {"delete absent", [&] { return ldr_DeleteChannel(rec, 9); }, 0x81A02014},
      {"create null", [&] { return ldr_CreateChannel(nullptr, 6, 1, 1); }, 0x81A02007},
      {"update null", [&] { return ldr_UpdateChannel(nullptr, 12); }, 0x81A02007},
      {"update without 12 and 18", [&] { return ldr_UpdateChannel(rec, 12); }, 0x81A02014},
      {"count null", [&] { return ldr_CountMarkers(nullptr, 0, 1); }, 0x81A02007},
      {"count bad index", [&] { return ldr_CountMarkers(rec, 0, 5); }, 0x81A02007},
      {"create out null", [&] { return ldr_Create(0, heap, nullptr); }, 0x81A02007},
      {"free null", [&] { return ldr_Free(nullptr); }, 0x81A02007},
  };
  for (const auto& k : cases) {
    Snapshot before = snap(*rec);
    // The snapshot covers what the record points to; the block count also catches a block that was
    // allocated and then forgotten.
    size_t blocks = coresvc_HeapLiveBlocks(heap);
    EXPECT_EQ(k.op(), k.status) << k.what;
    EXPECT_EQ(snap(*rec), before) << k.what;
    EXPECT_EQ(coresvc_HeapLiveBlocks(heap), blocks) << k.what;
  }
  // Lookup reports a miss as 0 and not as a status code, so these cases stand outside the table.
  EXPECT_EQ(ldr_FindChannel(nullptr, 6, &idx), 0);
  EXPECT_EQ(ldr_FindChannel(rec, 6, nullptr), 0);
  EXPECT_EQ(ldr_FindChannel(rec, 9, &idx), 0);
}

TEST_F(LdrFixture, FindAndGetAnswerTheFirstChannelWithTheId) {
  uint8_t idx = 9;
  EXPECT_EQ(ldr_FindChannel(rec, 6, &idx), 0);   // no channel at all
  putText(6, "ab");
  // Puts a second channel 6 at index 1. Its capacity of 5 against 2 for the first shows below
  // which of the two was answered.
  ASSERT_EQ(ldr_CreateChannel(rec, 6, 5, 1), 0u);   // no presence test
  ASSERT_EQ(ldr_AddChannel(rec, 23, 4), 0u);
  EXPECT_EQ(ldr_FindChannel(rec, 6, &idx), 1);
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(ldr_FindChannel(rec, 23, &idx), 1);
  EXPECT_EQ(idx, 2);
  LdrChannel* c = nullptr;
  uint16_t cap = 0;
  ASSERT_EQ(ldr_GetChannel(rec, 6, &c, &cap), 0u);
  EXPECT_EQ(c, rec->channels[0]);
  EXPECT_EQ(cap, 2);
  ASSERT_EQ(ldr_GetChannelCapacity(rec, 23, &cap), 0u);
  EXPECT_EQ(cap, 4);
}

TEST_F(LdrFixture, RenameKeepsTheChannelObjectAndItsContent) {
  putText(6, "hello");
  // The object and data addresses are kept to show that renaming changes the id in place, with no
  // new allocation or copy.
  LdrChannel* before = channel(6);
  void* data = before->data;
  ASSERT_EQ(ldr_RenameChannel(rec, 6, 8), 0u);
  EXPECT_EQ(channel(6), nullptr);
  EXPECT_EQ(channel(8), before);
  EXPECT_EQ(before->data, data);
  EXPECT_EQ(before->used, 5);
  EXPECT_EQ(text(8), "hello");
}

TEST_F(LdrFixture, DeleteMovesTheLastChannelIntoTheHole) {
  for (int32_t id : {6, 8, 10}) ASSERT_EQ(ldr_AddChannel(rec, id, 4), 0u);
  // Traced: the ids stand as 6, 8, 10; deleting index 0 moves the last entry there and leaves 10,
  // 8. Channel order is therefore not stable across a delete, and an index obtained earlier may
  // name another channel.
  ASSERT_EQ(ldr_DeleteChannel(rec, 6), 0u);
  ASSERT_EQ(rec->count, 2);
  EXPECT_EQ(rec->channels[0]->id, 10);
  EXPECT_EQ(rec->channels[1]->id, 8);
  ASSERT_EQ(ldr_DeleteChannel(rec, 8), 0u);
  // Deleting the last remaining channel also frees the table and sets the pointer to null.
  ASSERT_EQ(ldr_DeleteChannel(rec, 10), 0u);
  EXPECT_EQ(rec->count, 0);
  EXPECT_EQ(rec->channels, nullptr);
  ASSERT_EQ(ldr_AddChannel(rec, 7, 2), 0u);   // a new array starts
  ASSERT_EQ(rec->count, 1);
  EXPECT_EQ(rec->channels[0]->id, 7);
}

// The channel table grows in steps: adds and deletes across its sizes keep every channel.
TEST_F(LdrFixture, ChannelsAddedAndDeletedAcrossTheTableSizesStayFound) {
  std::vector<int32_t> live;
  // An ASSERT inside the lambda leaves just the lambda, not the test; the id is then missing from
  // live, and the count comparison below can notice a mismatch.
  auto add = [&](int32_t id) {
    ASSERT_EQ(ldr_CreateChannel(rec, id, 2, 1), 0u) << id;
    live.push_back(id);
  };
  // The table is reallocated at counts 0, 1, 2, 4 and 8, to 1, 2, 4, 8 and 16 places.
  for (int32_t id = 1000; id < 1009; ++id) add(id);   // past 8 places
  // Six of nine are deleted, from the front, middle and end, which leaves 1003, 1005 and 1006 in a
  // table that still has 16 places.
  for (int32_t id : {1000, 1004, 1008, 1001, 1007, 1002}) {
    ASSERT_EQ(ldr_DeleteChannel(rec, id), 0u);
    live.erase(std::find(live.begin(), live.end(), id));
  }
  // From 3 channels to 17. At count 4 the table is reallocated to 8 places, fewer than it had,
  // then to 16 at count 8 and 32 at count 16, so both shrinking and growing must keep the entries.
  for (int32_t id = 2000; id < 2014; ++id) add(id);   // past 16 places again
  ASSERT_EQ(rec->count, live.size());
  for (int32_t id : live) {
    LdrChannel* c = channel(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c->capacity, 2) << id;
  }
}

TEST_F(LdrFixture, ResizeCreatesAbsentChannelsAndKeepsContentOfPresentOnes) {
  // Resizing an absent id goes through ldr_CreateChannel, so the new bytes are blanks.
  ASSERT_EQ(ldr_ResizeChannel(rec, 7, 4), 0u);
  EXPECT_EQ(text(7), "    ");
  putText(6, "abc");
  ASSERT_EQ(ldr_ResizeChannel(rec, 6, 3000), 0u);
  LdrChannel* c = channel(6);
  EXPECT_EQ(c->capacity, 3000);
  EXPECT_EQ(c->used, 3);
  // Compares three bytes only, because resizing a present channel does not fill the bytes it
  // gains.
  EXPECT_EQ(std::string(static_cast<char*>(c->data), 3), "abc");
  // A channel of 24-byte elements larger than 64 KiB: the byte size must not wrap at 16 bits.
  ASSERT_EQ(ldr_AddChannel(rec, 18, 1), 0u);
  // 5000 * 24 is 120000 bytes; cut to 16 bits it would be 54464, and the memset below would run
  // past the block.
  ASSERT_EQ(ldr_ResizeChannel(rec, 18, 5000), 0u);
  std::memset(channel(18)->data, 0xAB, 5000 * sizeof(LdrMarker));
  // Shrinking below the used length cuts the used length.
  ASSERT_EQ(ldr_ResizeChannel(rec, 6, 2), 0u);
  EXPECT_EQ(channel(6)->used, 2);
  // A size of zero frees the data block but keeps the channel in the record, with capacity and
  // used at 0.
  ASSERT_EQ(ldr_ResizeChannel(rec, 6, 0), 0u);
  EXPECT_EQ(channel(6)->used, 0);
  EXPECT_EQ(channel(6)->data, nullptr);
  // The data pointer is null at this point, so the reallocation acts as a first allocation.
  ASSERT_EQ(ldr_ResizeChannel(rec, 6, 5), 0u);
  EXPECT_NE(channel(6)->data, nullptr);
}

TEST_F(LdrFixture, A256thChannelIsRefused) {
  // Ids 1000 to 1254 are distinct and have no fixed element size, so ldr_CreateChannel is called
  // with an explicit size of 1.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(ldr_CreateChannel(rec, 1000 + i, 1, 1), 0u) << i;
  Snapshot before = snap(*rec);
  EXPECT_EQ(ldr_CreateChannel(rec, 6, 1, 1), 0x81A0200Au);
  EXPECT_EQ(rec->count, 255);
  EXPECT_EQ(snap(*rec), before);
  // Brings the count down to 254, so one more channel fits again.
  ASSERT_EQ(ldr_DeleteChannel(rec, 1000), 0u);
  EXPECT_EQ(ldr_AddChannel(rec, 6, 1), 0u);
}

TEST_F(LdrFixture, EveryFailedAllocationLeavesTheRecordAndHeapAsTheyWere) {
  // Two channels make the count a power of two, so creating a third also reallocates the table. A
  // create then has three allocations that can fail: data, channel object and table.
  putText(6, "text");
  putText(8, "phones");
  struct Op {
    const char* what;
    std::function<LmStatus()> run;
    // Must bring the count back to 2 and channel 6 back to 4 bytes, so that each later run makes
    // the same allocations as the counted one.
    std::function<LmStatus()> undo;
  } ops[] = {
      {"create", [&] { return ldr_CreateChannel(rec, 7, 100, 1); },
       [&] { return ldr_DeleteChannel(rec, 7); }},
      {"add", [&] { return ldr_AddChannel(rec, 18, 10); },
       [&] { return ldr_DeleteChannel(rec, 18); }},
      {"add sized", [&] { return ldr_AddChannelSized(rec, 43, 10, 24); },
       [&] { return ldr_DeleteChannel(rec, 43); }},
      {"resize present", [&] { return ldr_ResizeChannel(rec, 6, 2000); },
       [&] { return ldr_ResizeChannel(rec, 6, 4); }},
      {"resize absent", [&] { return ldr_ResizeChannel(rec, 10, 20); },
       [&] { return ldr_DeleteChannel(rec, 10); }},
  };
  for (const auto& op : ops) {
    // Count the attempts the operation makes, then fail each one in turn.
    size_t start = coresvc_HeapAttempts(heap);
    ASSERT_EQ(op.run(), 0u) << op.what;
    size_t attempts = coresvc_HeapAttempts(heap) - start;
    // With zero attempts the loop below would not run, and the test would pass without checking a
    // thing.
    ASSERT_GT(attempts, 0u) << op.what;
    ASSERT_EQ(op.undo(), 0u) << op.what;
    for (size_t n = 1; n <= attempts; ++n) {
      Snapshot before = snap(*rec);
      size_t blocks = coresvc_HeapLiveBlocks(heap);
      // Set after the snapshot and the block count, right before the operation, so that n counts
      // the allocations of this run.
      coresvc_HeapFailAt(heap, n);
      EXPECT_EQ(op.run(), 0x81A0200Au) << op.what << " attempt " << n;
      EXPECT_EQ(snap(*rec), before) << op.what << " attempt " << n;
      EXPECT_EQ(coresvc_HeapLiveBlocks(heap), blocks) << op.what << " attempt " << n;
      coresvc_HeapFailAt(heap, 0);
    }
  }
  // A record of one's own.
  coresvc_HeapFailAt(heap, 1);
  // A non-null start value that is never dereferenced; it shows that a failed ldr_Create writes
  // null to the output instead of leaving it alone.
  LdrRecord* other = reinterpret_cast<LdrRecord*>(this);
  EXPECT_EQ(ldr_Create(0, heap, &other), 0x81A0200Au);
  EXPECT_EQ(other, nullptr);
}

TEST_F(LdrFixture, FreeReleasesEveryChannelTheArrayAndTheRecord) {
  // A separate heap keeps the fixture's own record out of the block counts.
  void* own = coresvc_HeapCreate();
  LdrRecord* r = nullptr;
  ASSERT_EQ(ldr_Create(0, own, &r), 0u);
  EXPECT_EQ(r->heap, own);
  EXPECT_EQ(r->count, 0);
  EXPECT_EQ(r->channels, nullptr);
  ASSERT_EQ(ldr_AddChannel(r, 6, 10), 0u);
  ASSERT_EQ(ldr_AddChannel(r, 18, 2), 0u);
  // 0 * 4 is zero bytes, so this channel owns one block, the channel object, and its data stays
  // null.
  ASSERT_EQ(ldr_AddChannelSized(r, 44, 0, 4), 0u);   // a channel without a data block
  EXPECT_EQ(coresvc_HeapLiveBlocks(own), 7u);   // record, array, 2 + 2 + 1
  EXPECT_EQ(ldr_Free(r), 0u);
  EXPECT_EQ(coresvc_HeapLiveBlocks(own), 0u);
  EXPECT_EQ(coresvc_HeapBadFrees(own), 0u);
  coresvc_HeapDestroy(own);
}

// Type 1 is the anchor. The length defaults to 0 because ldr_CountMarkers reads outLen from the
// first record alone.
LdrMarker mk(uint32_t type, uint32_t outPos, uint32_t outLen = 0) {
  return LdrMarker{type, 0, 0, outPos, outLen, 0};
}

// Traced for the first case: base 100 and length 5, so positions 100, 100 and 103 land at 0, 0 and
// 3, giving 2, 0, 0, 1, 0. In the third case position 9 minus base 10 wraps to a huge offset and
// is skipped, while 12 lands at offset 2, inside the capacity of 3 but past the used length of 2,
// so counts() does not show it.
TEST_F(LdrFixture, CountMarkersRebuildsTheCountChannel) {
  struct Case {
    const char* what;
    std::vector<LdrMarker> markers;
    uint16_t capacity;
    std::vector<int> expected;
  } cases[] = {
      {"anchor counts at 0", {mk(1, 100, 5), mk(7, 100), mk(7, 103)}, 8, {2, 0, 0, 1, 0}},
      {"anchor alone", {mk(1, 0, 3)}, 3, {1, 0, 0}},
      {"before the base or beyond the channel: skipped",
       {mk(1, 10, 2), mk(7, 9), mk(7, 11), mk(7, 12), mk(7, 5000)}, 3, {1, 1}},
      {"empty chunk", {mk(1, 4, 0), mk(0x8001, 4)}, 1, {}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh record, since adding channels 18 and 12 a second time would be
    // refused as present.
    ldr_Free(rec);
    ASSERT_EQ(ldr_Create(0, heap, &rec), 0u);
    putMarkers(c.markers, c.capacity);
    EXPECT_EQ(ldr_UpdateChannel(rec, 12), 0u) << c.what;
    EXPECT_EQ(counts(), c.expected) << c.what;
  }
}

// A count that wrapped would lose 256 markers without a trace: 255 at one place is the most.
TEST_F(LdrFixture, CountsNeverWrap) {
  std::vector<LdrMarker> ms{mk(1, 0, 2)};
  // Position 1 receives exactly 255 markers, the largest value of a byte; the anchor itself is
  // counted at position 0.
  for (int i = 0; i < 255; ++i) ms.push_back(mk(7, 1));
  putMarkers(ms, 2);
  EXPECT_EQ(ldr_UpdateChannel(rec, 12), 0u);
  EXPECT_EQ(counts(), (std::vector<int>{1, 255}));
  ldr_Free(rec);
  ASSERT_EQ(ldr_Create(0, heap, &rec), 0u);
  // The 256th marker at position 1 finds the byte at 255 and makes the count fail.
  ms.push_back(mk(7, 1));
  putMarkers(ms, 2);
  EXPECT_EQ(ldr_UpdateChannel(rec, 12), LM_LDR_E_FAILED);
}

// In the first case an anchor does follow as the second record, but just the first one is
// examined. The third needs 5 count places and has 4.
TEST_F(LdrFixture, CountMarkersRefusesAMarkerChannelWithoutAnchor) {
  struct Case {
    const char* what;
    std::vector<LdrMarker> markers;
    uint16_t capacity;
  } cases[] = {
      {"first record not an anchor", {mk(0x8001, 0, 2), mk(1, 0, 2)}, 4},
      {"empty marker channel", {}, 4},
      {"count channel too small", {mk(1, 0, 5)}, 4},
  };
  for (const auto& c : cases) {
    ldr_Free(rec);
    ASSERT_EQ(ldr_Create(0, heap, &rec), 0u);
    putMarkers(c.markers, c.capacity);
    // Filler 9 and a used length of 1 make a premature write visible: in these cases the refusal
    // has to come before the count channel is cleared or its length set.
    std::memset(channel(12)->data, 9, c.capacity);
    channel(12)->used = 1;
    Snapshot before = snap(*rec);
    EXPECT_EQ(ldr_UpdateChannel(rec, 12), 0x81A02000u) << c.what;
    EXPECT_EQ(snap(*rec), before) << c.what;
  }
}

TEST_F(LdrFixture, UpdateChannelNeedsBothChannelsAndDerivesOnlyChannel12) {
  ASSERT_EQ(ldr_AddChannel(rec, 18, 1), 0u);
  // Channel 18 itself exists; the call fails because both channels are looked up before the id is
  // considered.
  EXPECT_EQ(ldr_UpdateChannel(rec, 18), 0x81A02014u);   // channel 12 missing
  ASSERT_EQ(ldr_AddChannel(rec, 12, 1), 0u);
  EXPECT_EQ(ldr_UpdateChannel(rec, 18), 0u);
  // With both channels present the lookup passes, and id 6 is refused because it is neither 12 nor
  // 18.
  EXPECT_EQ(ldr_UpdateChannel(rec, 6), 0x81A02007u);
}

}  // namespace
