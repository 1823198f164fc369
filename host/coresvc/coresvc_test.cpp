/*
 * Drives the coresvc services through their C entry points, playing both the module that calls
 * them and the host that creates, inspects and destroys them. Heap tests share a fixture and
 * compare live, peak, attempt and bad-free counters with totals worked out by hand. The other
 * tests build their own store, registry or resource pair, follow it from creation to release, and
 * then try a duplicate, surplus or stale use. Counters accumulate within a test, so inserting or
 * reordering calls changes the expected numbers after them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "coresvc/host.h"

namespace {

// googletest constructs a new fixture for each test, so counters start at zero. Destroying the
// heap in TearDown also frees blocks left behind when an ASSERT ends a test early.
struct HeapFixture : ::testing::Test {
  void* heap = coresvc_HeapCreate();
  void TearDown() override { coresvc_HeapDestroy(heap); }
};

TEST_F(HeapFixture, CountsLiveBlocksAcrossAllocReallocFree) {
  void* a = heap_Alloc(heap, 10);
  auto* b = static_cast<unsigned char*>(heap_Calloc(heap, 64, 1));
  ASSERT_TRUE(a && b);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(coresvc_HeapLiveBlocks(heap), 2u);
  // Counts requested bytes, not allocator overhead: 10 + 64 * 1 = 74.
  EXPECT_EQ(coresvc_HeapLiveBytes(heap), 74u);
  // The ten bytes include the terminator, which the string comparison after the move relies on.
  std::memcpy(a, "abcdefghi", 10);
  void* a2 = heap_Realloc(heap, a, 1000);
  ASSERT_NE(a2, nullptr);
  EXPECT_STREQ(static_cast<char*>(a2), "abcdefghi");
  EXPECT_EQ(coresvc_HeapLiveBytes(heap), 1064u);
  void* fresh = heap_Realloc(heap, nullptr, 5);   // a null block allocates
  EXPECT_EQ(coresvc_HeapLiveBlocks(heap), 3u);
  heap_Free(heap, a2);
  heap_Free(heap, b);
  heap_Free(heap, fresh);
  heap_Free(heap, nullptr);
  EXPECT_EQ(coresvc_HeapLiveBlocks(heap), 0u);
  EXPECT_EQ(coresvc_HeapBadFrees(heap), 0u);
}

// The countdown is relative to attempts already made: after the first allocation, arming with 2
// targets absolute attempt 3, which is the realloc.
TEST_F(HeapFixture, FailsExactlyTheNthAttemptAndKeepsTheOldBlockOnReallocFailure) {
  void* a = heap_Alloc(heap, 4);
  std::memcpy(a, "xyz", 4);
  coresvc_HeapFailAt(heap, 2);
  void* b = heap_Alloc(heap, 4);          // attempt 1 succeeds
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(heap_Realloc(heap, a, 400), nullptr);   // attempt 2 fails
  EXPECT_STREQ(static_cast<char*>(a), "xyz");
  void* c = heap_Alloc(heap, 4);          // one-shot: later attempts succeed
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(coresvc_HeapLiveBlocks(heap), 3u);
  coresvc_HeapFailAt(heap, 1);
  EXPECT_EQ(heap_Calloc(heap, 64, 1), nullptr);
  // Failed attempts count too: a, b, the failed realloc, c and the failed calloc make 5.
  EXPECT_EQ(coresvc_HeapAttempts(heap), 5u);
  for (void* p : {a, b, c}) heap_Free(heap, p);
}

TEST_F(HeapFixture, RefusesForeignBlocksAndUnknownHeaps) {
  void* other = coresvc_HeapCreate();
  void* a = heap_Alloc(heap, 8);
  heap_Free(other, a);                    // wrong heap: refused, block stays live
  EXPECT_EQ(coresvc_HeapBadFrees(other), 1u);
  EXPECT_EQ(coresvc_HeapLiveBlocks(heap), 1u);
  heap_Free(heap, a);
  // Nothing is allocated between the two frees, so the address cannot have been reused and made
  // live again.
  heap_Free(heap, a);                     // twice: refused
  EXPECT_EQ(coresvc_HeapBadFrees(heap), 1u);
  int local = 0;
  EXPECT_EQ(heap_Alloc(&local, 8), nullptr);
  EXPECT_EQ(heap_Calloc(heap, SIZE_MAX / 2, 4), nullptr);   // size overflow
  // This query leaves the other heap in the last-found cache. Destroying it must clear that cache,
  // or the next allocation would reach a deleted heap.
  EXPECT_EQ(coresvc_HeapLiveBlocks(other), 0u);             // the handle used last
  coresvc_HeapDestroy(other);
  EXPECT_EQ(heap_Alloc(other, 8), nullptr);                 // destroyed handle
}

// Thousands of blocks, moved by reallocs and freed in a scrambled order: every one stays known
// to its heap until freed, and only once.
TEST_F(HeapFixture, TracksManyBlocksFreedInAnyOrderAndTheirPeak) {
  // Enough blocks to make the table grow repeatedly from 64 slots to 16384, since it stays at most
  // half full.
  constexpr size_t kBlocks = 5000;
  std::vector<void*> blocks;
  for (size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(heap_Alloc(heap, i % 7 + 1));
    ASSERT_NE(blocks.back(), nullptr);
    // The first byte records the index, so the check after realloc shows that the contents moved
    // with the block.
    std::memset(blocks.back(), int(i & 0xFF), i % 7 + 1);
  }
  size_t bytes = 0;
  for (size_t i = 0; i < kBlocks; ++i) bytes += i % 7 + 1;
  EXPECT_EQ(coresvc_HeapLiveBytes(heap), bytes);
  for (size_t i = 0; i < kBlocks; i += 3) {
    void* moved = heap_Realloc(heap, blocks[i], 4096);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(*static_cast<unsigned char*>(moved), i & 0xFF);
    // Adds the growth only: block 3 goes from 4 bytes to 4096, adding 4092.
    bytes += 4096 - (i % 7 + 1);
    blocks[i] = moved;
  }
  EXPECT_EQ(coresvc_HeapLiveBlocks(heap), kBlocks);
  EXPECT_EQ(coresvc_HeapLiveBytes(heap), bytes);
  // Every realloc enlarges its block, and the old size is subtracted before the new one is added,
  // so the total after the last realloc is the peak.
  const size_t peak = bytes;
  for (size_t k = 0; k < kBlocks; ++k) {
    const size_t i = (k * 2713) % kBlocks;   // 2713 is prime to 5000: each block once
    heap_Free(heap, blocks[i]);
    ASSERT_EQ(coresvc_HeapLiveBlocks(heap), kBlocks - k - 1);
  }
  EXPECT_EQ(coresvc_HeapLiveBytes(heap), 0u);
  EXPECT_EQ(coresvc_HeapPeakBytes(heap), peak);
  EXPECT_EQ(coresvc_HeapBadFrees(heap), 0u);
  // Indices 0, 1000, 2000, 3000 and 4000 give five refused frees.
  for (size_t i = 0; i < kBlocks; i += 1000) heap_Free(heap, blocks[i]);
  EXPECT_EQ(coresvc_HeapBadFrees(heap), 5u);
}

TEST(Params, TextsStayValidUntilReleasedEvenAfterANewSet) {
  void* store = coresvc_ParamStoreCreate();
  // The length counts the terminator: 11 characters plus one.
  EXPECT_EQ(paramc_ParamSet(store, "typeofchar", "windows-936", 12), 0u);
  const char* first = nullptr;
  ASSERT_EQ(paramc_ParamGet(store, "typeofchar", &first, 0), 0u);
  EXPECT_STREQ(first, "windows-936");
  EXPECT_EQ(paramc_ParamSet(store, "typeofchar", "windows-950", 12), 0u);
  const char* second = nullptr;
  ASSERT_EQ(paramc_ParamGet(store, "typeofchar", &second, 0), 0u);
  EXPECT_STREQ(second, "windows-950");
  EXPECT_STREQ(first, "windows-936");     // the earlier text is still held
  EXPECT_EQ(coresvc_ParamOutstanding(store), 2u);
  EXPECT_EQ(paramc_ParamRelease(store, first), 0u);
  EXPECT_EQ(paramc_ParamRelease(store, second), 0u);
  EXPECT_TRUE(lm_Failed(paramc_ParamRelease(store, second)));   // given back twice
  EXPECT_EQ(coresvc_ParamOutstanding(store), 0u);

  // Starts non-null to show that a failed get clears the output.
  const char* none = "x";
  EXPECT_EQ(paramc_ParamGet(store, "coder", &none, 0), CORESVC_E_MISSING_OBJECT);
  EXPECT_EQ(none, nullptr);
  // The length bounds the text; a length of 0 takes the whole text.
  paramc_ParamSet(store, "frequency", "16000xx", 6);
  paramc_ParamGet(store, "frequency", &none, 0);
  // Length 6 leaves room for five characters and the terminator, so the trailing x's are dropped.
  EXPECT_STREQ(none, "16000");
  paramc_ParamRelease(store, none);
  paramc_ParamSet(store, "voice", "lan", 0);
  paramc_ParamGet(store, "voice", &none, 0);
  EXPECT_STREQ(none, "lan");
  paramc_ParamRelease(store, none);
  coresvc_ParamStoreDestroy(store);
  EXPECT_EQ(paramc_ParamSet(store, "a", "b", 2), CORESVC_E_INVALID_ARG);
}

TEST(Objects, GetsAndReleasesAreCounted) {
  void* reg = coresvc_RegistryCreate();
  LmNamedObject dict{};
  ASSERT_EQ(coresvc_RegistryAdd(reg, "WORD_DCTEG", &dict), 0u);
  // A name can be registered once, even when the object is the same.
  EXPECT_TRUE(lm_Failed(coresvc_RegistryAdd(reg, "WORD_DCTEG", &dict)));
  LmNamedObject* got = nullptr;
  EXPECT_EQ(objc_GetObject(reg, "WORD_DCTEG", &got), 0u);
  EXPECT_EQ(got, &dict);
  EXPECT_EQ(objc_GetObject(reg, "WORD_DCTEG", &got), 0u);
  EXPECT_EQ(coresvc_RegistryRefs(reg, "WORD_DCTEG"), 2u);
  EXPECT_EQ(objc_GetObject(reg, "INET", &got), CORESVC_E_MISSING_OBJECT);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(objc_ReleaseObject(reg, "WORD_DCTEG"), 0u);
  EXPECT_EQ(objc_ReleaseObject(reg, "WORD_DCTEG"), 0u);
  EXPECT_TRUE(lm_Failed(objc_ReleaseObject(reg, "WORD_DCTEG")));
  // The refused surplus release leaves the count at zero instead of wrapping it.
  EXPECT_EQ(coresvc_RegistryRefs(reg, "WORD_DCTEG"), 0u);
  coresvc_RegistryDestroy(reg);
}

TEST(Resources, OnlyLivePairsResolve) {
  // Only the address matters here; it marks the record that comes back.
  int heapStandIn = 0;
  LmResource rec{};
  rec.heap = &heapStandIn;
  void *r1 = nullptr, *r2 = nullptr;
  ASSERT_EQ(coresvc_ResourceCreate(&rec, &r1, &r2), 0u);
  LmResource* out = nullptr;
  ASSERT_EQ(InitRsrcFunction(r1, r2, &out), 0u);
  EXPECT_EQ(out->heap, &heapStandIn);
  EXPECT_EQ(InitRsrcFunction(r1, nullptr, &out), CORESVC_E_INVALID_ARG);
  EXPECT_EQ(out, nullptr);
  // Order matters: both handles are live, yet the swapped pair is refused.
  EXPECT_EQ(InitRsrcFunction(r2, r1, &out), CORESVC_E_INVALID_ARG);
  EXPECT_EQ(InitRsrcFunction(r1, r2, nullptr), CORESVC_E_MISSING_ARG);
  coresvc_ResourceDestroy(r1);
  EXPECT_EQ(InitRsrcFunction(r1, r2, &out), CORESVC_E_INVALID_ARG);
}

TEST(Misc, SafeHandlesAndErrorTexts) {
  LmSafeHandle null = safeh_GetNullHandle();
  EXPECT_TRUE(safeh_HandlesEqual(null, safeh_GetNullHandle()));
  // Each of the next two handles differs from null in one field, so equality must compare both.
  EXPECT_FALSE(safeh_HandlesEqual(null, LmSafeHandle{1, 0}));
  EXPECT_FALSE(safeh_HandlesEqual(null, LmSafeHandle{0, 1}));
  EXPECT_STREQ(xq_ErrorGetString(0x80E02007), "Invalid argument");
  EXPECT_STREQ(xq_ErrorGetString(0x81A0200A), "Out of memory");
  EXPECT_STREQ(xq_ErrorGetString(0x80E00007), "Unknown error");   // bit 13 clear
  // Bit 13 is set here, but the code 0x123 has no text.
  EXPECT_STREQ(xq_ErrorGetString(0x80E02123), "Unknown error");
}

}  // namespace
