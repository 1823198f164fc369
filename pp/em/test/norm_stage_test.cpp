// Stage D over the plain piece scanner and a fake text normaliser: text in, normalised chunks
// out, long chunks cut at blanks instead of dropped, the end of the text and the commands.
#include "build.h"
#include "fake_normaliser.h"
#include "fake_stage.h"
#include "harness.h"
#include "ifbroker/host.h"
#include "norm_stage.h"

namespace {

class NormStageTest : public EmTest {
 protected:
  void SetUp() override {
    fake::wire(fake);
    ASSERT_EQ(ifbroker_RegisterTable(engine_.broker(), em::kNormaliserName, &fake.table), 0u);
    client = em::clientCreate(engine_.rsrc1(), engine_.rsrc2(), &spec, this, true);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->openState, 1);
    pool.init(alloc);
    table[em::kStAlloc] = em::kHostServices[em::kSvcAlloc];
    table[em::kStRealloc] = em::kHostServices[em::kSvcRealloc];
    table[em::kStFree] = em::kHostServices[em::kSvcFree];
    table[em::kStNodeAlloc] = em::kHostServices[em::kSvcNodeAlloc];
    table[em::kStChainRelease] = em::kHostServices[em::kSvcChainRelease];
    for (uint32_t i = 1; i <= 6; ++i) words[i] = &user;
    table[em::kStUpstream] = &up;
    table[em::kStPool] = &pool;
    table[em::kStClient] = client;
    d = em::newPlainNormalisationStage(alloc);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Open(table, words, em::kStageTableSize), 0);
    configure(list);
  }
  void TearDown() override {
    list.releaseAll();
    em::deleteOwned(d);
    pool.releaseAll();
    em::clientDestroy(client);
    EmTest::TearDown();
  }
  // Pulls until the end: the text delivered and the number of pulls that gave text.
  std::string pullAll(uint32_t maximum, int* pulls, int* result) {
    std::string text;
    *pulls = 0;
    for (int i = 0; i < 200; ++i) {
      em::PoolBuffer* slots[2] = {};
      uint32_t count = 2;
      list.releaseAll();
      *result = d->Process(nullptr, slots, &count, maximum, &list, 0);
      if (*result != 0) {
        pool.put(slots, 2);
        break;
      }
      if (slots[0] && slots[0]->length) {
        ++*pulls;
        text.append(reinterpret_cast<char*>(slots[0]->data()), slots[0]->length);
        EXPECT_LE(slots[0]->length, maximum);
      }
      pool.put(slots, 2);
    }
    return text;
  }

  fake::FakeNormaliser fake;
  em::StdppClient* client = nullptr;
  em::BufferPool pool;
  const void* table[em::kStageTableSize] = {};
  void* words[em::kStageTableSize] = {};
  FakeStage up;
  em::Stage* d = nullptr;
  em::MarkerList list;
};

TEST_F(NormStageTest, TextGoesThroughTheNormaliserToTheEnd) {
  up.pieces = {"hello world ", "second piece"};
  int pulls = 0, result = 0;
  EXPECT_EQ(pullAll(800, &pulls, &result), "hello world second piece\n");
  EXPECT_EQ(result, -11);
  EXPECT_GE(pulls, 2);
  EXPECT_EQ(d->GetState(), em::kStateReady);
}

TEST_F(NormStageTest, AChunkLongerThanTheCallerTakesIsCutAtBlanksAndNothingIsLost) {
  std::string words;
  for (int i = 0; i < 90; ++i) words += "word" + std::to_string(i) + " ";
  up.pieces = {words};
  int pulls = 0, result = 0;
  EXPECT_EQ(pullAll(120, &pulls, &result), words + "\n");
  EXPECT_GT(pulls, 5);
  EXPECT_EQ(result, -11);
}

TEST_F(NormStageTest, CommandsAndParameters) {
  char buf[4] = "x";
  const char* hdr[] = {"hdr"};
  EXPECT_EQ(d->Command(1, hdr, sizeof buf, buf), 0);
  EXPECT_EQ(buf[0], 0);
  const char* lon[] = {"lon", "*"};
  EXPECT_EQ(d->Command(2, lon, sizeof buf, buf), -3);
  const char* other[] = {"loud"};
  EXPECT_EQ(d->Command(1, other, sizeof buf, buf), -3);
  EXPECT_EQ(d->SetChunkSize(1025), -3);
  int32_t mode = 1;
  EXPECT_EQ(d->SetParam(em::kParamReadMode, &mode, 4), 0);
  EXPECT_EQ(fake.readModes, (std::vector<uint16_t>{3}));
  mode = 4;
  EXPECT_EQ(d->SetParam(em::kParamReadMode, &mode, 4), -10);
  EXPECT_EQ(d->SetParam(200, &mode, 4), -10);
}

}  // namespace
