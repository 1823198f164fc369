// Host services, owned blocks, the buffer pool and the two text sources.
#include "harness.h"

namespace {

// Checks the host service table and the memory and text helpers built on it, each test standing
// alone on the base fixture's scripted input and its heap that can be told to fail.
class ServicesTest : public EmTest {};

TEST_F(ServicesTest, ReadServiceMapsHostStatuses) {
  auto read = em::serviceFn<em::ReadTextFn>(em::kHostServices, em::kSvcRead);
  char buf[8];
  input = "abc";
  // Each read uses up one status before any text is delivered, and a failed read consumes no
  // input: the third call still gets all of "abc".
  inputStatus = {LM_INPUT_NONE_NOW, LM_PP_E_FAILED};
  uint32_t n = sizeof buf;
  EXPECT_EQ(read(&user, buf, &n), -3);   // no input now is a failure of this read
  // The size is room on the way in and bytes read on the way out, so it is set again before each
  // call.
  n = sizeof buf;
  EXPECT_EQ(read(&user, buf, &n), -3);
  n = sizeof buf;
  EXPECT_EQ(read(&user, buf, &n), 0);
  EXPECT_EQ(n, 3u);
  n = sizeof buf;
  EXPECT_EQ(read(&user, buf, &n), -5);
}

TEST_F(ServicesTest, BuildingTheTablesChecksTheResourceAndFreesOnEveryPath) {
  void** table = nullptr;
  uint32_t count = 0;
  PpSpecificResource bad = spec;
  for (int variant = 0; variant < 3; ++variant) {
    // Starting from the good resource each time leaves exactly one field wrong per variant.
    bad = spec;
    if (variant == 0) bad.kind = 1;
    if (variant == 1) bad.readInput = nullptr;
    if (variant == 2) bad.giveBack = nullptr;
    EXPECT_EQ(em::buildServices(&bad, this, rsrc, nullptr, &table, &count), LM_PP_E_INVALID_ARG);
    EXPECT_EQ(table, nullptr);
  }
  // Building takes at least two allocations; when either fails, what was already taken must be
  // freed again.
  for (size_t fail = 1; fail <= 2; ++fail) {
    coresvc_HeapFailAt(heap(), fail);
    EXPECT_EQ(em::buildServices(&spec, this, rsrc, nullptr, &table, &count), LM_PP_E_NO_MEMORY);
    EXPECT_EQ(coresvc_HeapLiveBlocks(heap()), 0u);
  }
  int client = 0;
  ASSERT_EQ(em::buildServices(&spec, this, rsrc, &client, &table, &count), 0u);
  EXPECT_EQ(count, 16u);
  // Slots 0 and 13 hold the same word, 14 the client that was passed in, and 15 stays null.
  EXPECT_EQ(table[0], table[13]);
  EXPECT_EQ(table[14], &client);
  EXPECT_EQ(table[15], nullptr);
  em::freeServices(rsrc, table, count);
}

TEST_F(ServicesTest, UserDictionaryWithoutRegistryObjectAnswersMinusOne) {
  auto dict = em::serviceFn<em::UserDictFn>(em::kHostServices, em::kSvcUserDict);
  char answer[16];
  uint32_t n = 12;
  EXPECT_EQ(dict(&user, "word", answer, &n), -1);
  // The refusal leaves the caller's size as it was.
  EXPECT_EQ(n, 12u);
}

TEST_F(ServicesTest, OwnedBlocksFreeThemselvesAndPoolRefusesOversizedBuffers) {
  struct Probe {
    int* hits;
    explicit Probe(int* h) : hits(h) {}
    ~Probe() { ++*hits; }
  };
  int hits = 0;
  Probe* p = em::newOwned<Probe>(alloc, &hits);
  ASSERT_NE(p, nullptr);
  em::deleteOwned(p);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(em::newOwned<Probe>(em::Allocator{}, &hits), nullptr);

  em::BufferPool pool;
  pool.init(alloc);
  em::PoolBuffer* slots[3] = {};
  // 65527 is the largest size the pool grants; one more is refused and the slot stays null.
  EXPECT_EQ(pool.get(slots, 65528, 1), -9);
  EXPECT_EQ(slots[0], nullptr);
  ASSERT_EQ(pool.get(slots, 65527, 1), 0);
  EXPECT_EQ(slots[0]->capacity, 65527);
  EXPECT_EQ(pool.put(slots, 1), 0);
  EXPECT_EQ(slots[0], nullptr);
  // A failure half way gives back what this call got.
  for (size_t fail = 1; fail <= 6; ++fail) {
    // Failing any of the first six allocations makes the call fail, so the loop stops it at
    // different depths within the three buffers.
    coresvc_HeapFailAt(heap(), fail);
    EXPECT_EQ(pool.get(slots, 16, 3), -9);
    EXPECT_EQ(pool.outstanding(), 0u);
  }
  // Zero switches the forced failure off, so that the next call can succeed.
  coresvc_HeapFailAt(heap(), 0);
  ASSERT_EQ(pool.get(slots, 16, 2), 0);
  em::PoolBuffer stray{};
  // A buffer the pool did not hand out is refused, and the two real ones stay on its books.
  EXPECT_EQ(pool.releaseOne(&stray), -3);
  EXPECT_EQ(pool.outstanding(), 2u);
  pool.releaseAll();
  EXPECT_EQ(pool.outstanding(), 0u);
}

TEST_F(ServicesTest, HostSourceTurnsTrailingEndOfFileBytesIntoLineFeeds) {
  em::HostTextSource src;
  // A first bind needs a read function. Once one has been given, the later binds with null
  // succeed.
  EXPECT_EQ(src.bind(&user, nullptr), -3);
  ASSERT_EQ(src.bind(&user, em::serviceFn<em::ReadTextFn>(em::kHostServices, em::kSvcRead)), 0);
  input = std::string("ab\x1A" "c\x1A\x1A", 6);
  uint8_t buf[16];
  uint32_t room = sizeof buf;
  ASSERT_EQ(src.read(buf, &room, nullptr), 0);
  EXPECT_EQ(src.lastCount(), 6u);
  // Only the run of 0x1A at the end is changed, byte for byte, so the count stays 6 and the one in
  // the middle survives.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), std::string("ab\x1A" "c\n\n", 6));
  room = sizeof buf;
  src.read(buf, &room, nullptr);
  EXPECT_TRUE(src.atEnd());
  // A failure marks the source failed until it is bound again.
  inputStatus = {LM_INPUT_NONE_NOW};
  // This rebind also clears the end reached above, so the next read asks the host again.
  ASSERT_EQ(src.bind(&user, nullptr), 0);
  room = sizeof buf;
  EXPECT_EQ(src.read(buf, &room, nullptr), -3);
  EXPECT_TRUE(src.failed());
  ASSERT_EQ(src.bind(&user, nullptr), 0);
  EXPECT_FALSE(src.failed());
}

TEST_F(ServicesTest, BufferSourceHandsOnTheMarkersOfTheBytesItDelivers) {
  em::MarkerList given, got;
  configure(given);
  configure(got);
  em::BufferTextSource src;
  src.configure(given);
  ASSERT_EQ(given.addAnchor(101, 0, 1), 0);
  ASSERT_EQ(given.addAnchor(104, 0, 2), 0);
  const uint8_t text[] = "hello";
  // The five bytes take positions 100 to 104, and the source takes the markers over, which empties
  // the caller's list.
  src.set(5, text, 0, &given, 100);
  EXPECT_TRUE(given.empty());
  uint8_t buf[8];
  uint32_t room = 3;
  ASSERT_EQ(src.read(buf, &room, &got), 0);
  EXPECT_EQ(src.lastCount(), 3u);
  ASSERT_EQ(got.count(), 1u);
  EXPECT_EQ(got.head()->outPos, 101u);
  // Three bytes from 100 on leave the source at 103; the marker at 104 waits for the read that
  // delivers its byte.
  EXPECT_EQ(src.position(), 103u);
  room = 8;
  ASSERT_EQ(src.read(buf, &room, &got), 0);   // the given list is emptied first
  ASSERT_EQ(got.count(), 1u);
  EXPECT_EQ(got.head()->outPos, 104u);
  // Delivering the last byte does not yet count as the end; only the next read, which brings
  // nothing, sets it.
  EXPECT_FALSE(src.atEnd());
  room = 8;
  src.read(buf, &room, &got);
  EXPECT_TRUE(src.atEnd());
  EXPECT_EQ(src.lastCount(), 0u);
  got.releaseAll();
}

}  // namespace
