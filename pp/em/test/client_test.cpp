// The text normaliser client against a fake normaliser: creation through the broker, the feed
// with its spliced strings, the read-input answers, collect, reset and the read mode.
#include "build.h"
#include "client.h"
#include "harness.h"
#include "hostlib/records.h"
#include "fake_normaliser.h"
#include "ifbroker/host.h"

namespace {

// Fixture around one client, its fake normaliser and a marker list for the feed. Creating the
// client is left to each test, so that a test can set up a failure first.
class ClientTest : public EmTest {
 protected:
  void SetUp() override {
    fake::wire(fake);
    configure(list);
  }
  void TearDown() override {
    list.releaseAll();
    em::clientDestroy(client);
    // Checked after the client is destroyed: any interface still counted by the broker is one the
    // client did not give back.
    EXPECT_EQ(ifbroker_LiveInterfaces(engine_.broker()), 0u);
    EmTest::TearDown();
  }
  void create(bool withNormaliser = true) {
    if (withNormaliser) {
      ASSERT_EQ(ifbroker_RegisterTable(engine_.broker(), em::kNormaliserName, &fake.table), 0u);
    }
    client = em::clientCreate(engine_.rsrc1(), engine_.rsrc2(), &spec, this, true);
    // A client is expected even when its normaliser cannot be opened; the outcome is in openState.
    ASSERT_NE(client, nullptr);
  }
  // Reads the feed the way the normaliser does: bytes and marker positions.
  std::string readFeed(uint32_t room, LmStatus* status, std::vector<uint32_t>* positions = nullptr) {
    std::string out(room, '\0');
    // In: the room offered; out: the bytes delivered, to which the string is then cut.
    uint32_t len = room;
    LmMarkerNode* chain = nullptr;
    *status = em::clientReadInput(client, &len, out.data(), &chain);
    out.resize(len);
    for (LmMarkerNode* n = chain; n;) {
      if (positions) positions->push_back(n->outPos);
      LmMarkerNode* next = n->next;
      // The reader owns the chain it receives, so each node is freed here, after its successor has
      // been saved.
      heap_Free(heap(), n);
      n = next;
    }
    return out;
  }

  fake::FakeNormaliser fake;
  em::StdppClient* client = nullptr;
  em::MarkerList list;
};

TEST_F(ClientTest, OpensItsNormaliserWithKindOneAndClosesItAgain) {
  create();
  EXPECT_EQ(client->openState, 1);
  EXPECT_EQ(fake.opens, 1);
  EXPECT_EQ(fake.spec.kind, 1u);
  EXPECT_EQ(fake.user, client);
  em::clientDestroy(client);
  client = nullptr;
  EXPECT_EQ(fake.closes, 1);
}

TEST_F(ClientTest, CreationFailsWithoutANormaliserOrWhenItsOpenFails) {
  create(false);
  EXPECT_EQ(client->openState, -1);
  // Destroyed by hand because the next create overwrites the pointer.
  em::clientDestroy(client);
  fake.failOpen = LM_PP_E_FAILED;
  create();
  EXPECT_EQ(client->openState, -1);
  // A normaliser whose open failed must not be closed.
  EXPECT_EQ(fake.closes, 0);
}

TEST_F(ClientTest, FeedSplicesIdThirtySixStringsBeforeTheirByte) {
  create();
  const uint8_t text[] = "abcde";
  // Both strings go in front of byte 2, in list order. Their three bytes push the marker at byte
  // 3, the 'd', to position 6.
  ASSERT_EQ(list.addById(36, false, 2, 0, "XY"), 0);
  ASSERT_EQ(list.addById(36, false, 2, 0, "Z"), 0);
  ASSERT_EQ(list.addById(2, false, 3, 0, uintptr_t(0)), 0);
  em::clientFeed(client, 5, text, 0, &list, 0);
  // The feed takes the markers over and leaves the caller's list empty.
  EXPECT_TRUE(list.empty());
  LmStatus s;
  std::vector<uint32_t> pos;
  std::string got;
  // The rooms cut the text into "abX", "YZ" and "cde", so the first string is split between two
  // reads.
  for (uint32_t room : {3u, 2u, 10u}) got += readFeed(room, &s, &pos);   // splices across reads
  EXPECT_EQ(got, "abXYZcde");
  EXPECT_EQ(pos, (std::vector<uint32_t>{6}));   // the id-36 markers are consumed
  got = readFeed(10, &s);
  EXPECT_EQ(got, "");
  EXPECT_EQ(s, LM_INPUT_END);
}

TEST_F(ClientTest, ReadInputAnswersByTheFeedsState) {
  create();
  const uint8_t text[] = "hello";
  LmStatus s;
  // The fourth argument decides what an empty feed answers: 1 gives "none now", 0 gives the end of
  // input.
  em::clientFeed(client, 5, text, 1, nullptr, 0);   // more text follows
  EXPECT_EQ(readFeed(10, &s), "hello");
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(readFeed(10, &s), "");
  EXPECT_EQ(s, LM_INPUT_NONE_NOW);
  // A caller that takes no markers gets a failure when there are some.
  ASSERT_EQ(list.addById(2, false, 5, 0, uintptr_t(0)), 0);
  // The last argument is the chunk's position in the whole text, so a marker at 5 sits on its
  // first byte.
  em::clientFeed(client, 3, text, 0, &list, 5);
  char buf[8];
  uint32_t len = sizeof buf;
  EXPECT_EQ(em::clientReadInput(client, &len, buf, nullptr), LM_PP_E_FAILED);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(em::clientGiveBack(client, 0, nullptr), 0u);
  EXPECT_EQ(em::clientGiveBack(client, 3, "abc"), LM_PP_E_FAILED);
  EXPECT_EQ(em::clientThird(client, 1, 2, 3), LM_PP_E_FAILED);   // the host gave none
}

TEST_F(ClientTest, CollectCopiesTextAndMarkersAndCountsPositionsFromTheTextStart) {
  create();
  const uint8_t first[] = "one ";
  const uint8_t second[] = "two";
  ASSERT_EQ(list.addById(21, false, 1, 0, "voice"), 0);
  em::clientFeed(client, 4, first, 1, &list, 0);
  em::MarkerList got;
  configure(got);
  // The request starts without buffers; the text is read through r.text after the call.
  em::CollectRequest r{0, 0, nullptr, nullptr, &got};
  ASSERT_EQ(em::clientCollect(client, &r), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.text), r.length), "one ");
  // Two markers for one fed: a type 1 marker comes first, then the voice marker at its own
  // position.
  ASSERT_EQ(got.count(), 2u);
  EXPECT_EQ(got.head()->type, 1u);
  EXPECT_STREQ(got.tail()->str, "voice");
  EXPECT_EQ(got.tail()->outPos, 1u);
  got.releaseAll();
  // The normaliser wants more: no input now.
  EXPECT_EQ(em::clientCollect(client, &r), -2);
  // Base 4 is the length of "one ", and the chunk's first marker is expected at that position.
  em::clientFeed(client, 3, second, 0, nullptr, 4);
  ASSERT_EQ(em::clientCollect(client, &r), 0);
  EXPECT_EQ(got.head()->outPos, 4u);
  got.releaseAll();
  // The markers-only last chunk, then the end of the text.
  ASSERT_EQ(em::clientCollect(client, &r), 0);
  EXPECT_EQ(r.length, 0u);
  got.releaseAll();
  EXPECT_EQ(em::clientCollect(client, &r), -5);
  // The offset is back at 0 once the end was reported, so the next text counts from its own start.
  EXPECT_EQ(client->outOffset, 0u);
}

TEST_F(ClientTest, CollectRefusesAStringOffsetOutsideChannel39) {
  create();
  const uint8_t text[] = "x";
  ASSERT_EQ(list.addById(21, false, 0, 0, "voice"), 0);
  em::clientFeed(client, 1, text, 1, &list, 0);
  fake.badStrings = "no-nul";   // the string runs off the channel's end
  em::MarkerList got;
  configure(got);
  em::CollectRequest r{0, 0, nullptr, nullptr, &got};
  EXPECT_EQ(em::clientCollect(client, &r), -3);
  EXPECT_TRUE(got.empty());
  // A failing get in the normaliser leads to the same -3 as bad data from it.
  fake.failGet = LM_PP_E_INTERNAL;
  EXPECT_EQ(em::clientCollect(client, &r), -3);
}

// A chunk whose text does not fit the caller's buffers, or whose annotation tier is shorter than
// its text, is refused before anything is copied.
TEST_F(ClientTest, CollectRefusesATextItsBuffersCannotTake) {
  struct Case {
    const char* name;
    uint16_t capacity;
    std::string annotation;
  };
  // The first case offers 3 bytes for the 4 of "four". The second has ample room, so only the
  // annotation, 2 bytes against 4, can cause the refusal.
  const Case cases[] = {{"text longer than the buffers", 3, ""}, {"short annotation", 16, "aa"}};
  create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t text[] = "four";
    em::clientFeed(client, 4, text, 1, nullptr, 0);
    fake.badAnnotation = c.annotation;
    uint8_t tbuf[16], abuf[16];
    // The '#' filling makes a stray write visible in the checks below.
    std::memset(tbuf, '#', sizeof tbuf);
    std::memset(abuf, '#', sizeof abuf);
    em::MarkerList got;
    configure(got);
    em::CollectRequest r{0, c.capacity, tbuf, abuf, &got};
    EXPECT_EQ(em::clientCollect(client, &r), -3);
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(tbuf[0], '#');
    EXPECT_EQ(abuf[0], '#');
    EXPECT_TRUE(got.empty());
    fake.badAnnotation.clear();
  }
}

TEST_F(ClientTest, ResetAndReadModeReachTheNormaliser) {
  create();
  EXPECT_EQ(em::clientReset(client, false), 0);
  EXPECT_EQ(fake.lastStopFlag, 0u);
  EXPECT_EQ(em::clientReset(client, true), 0);
  EXPECT_EQ(fake.lastStopFlag, 1u);
  // Stands at 1 after two resets, so the parameters are not reset by each of them.
  EXPECT_EQ(fake.resetParams, 1);
  for (int32_t mode : {0, 1, 2, 3}) EXPECT_EQ(em::clientSetReadMode(client, mode), 0);
  // The client's modes 0, 1, 2 and 3 reach the normaliser as 2, 3, 1 and 4; mode 4 has no
  // counterpart and is refused.
  EXPECT_EQ(fake.readModes, (std::vector<uint16_t>{2, 3, 1, 4}));
  EXPECT_EQ(em::clientSetReadMode(client, 4), -10);
}

}  // namespace
