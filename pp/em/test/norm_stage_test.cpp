// Stage D over the plain piece scanner and a fake text normaliser: text in, normalised chunks
// out, long chunks cut at blanks instead of dropped, the end of the text and the commands.
#include "build.h"
#include "fake_normaliser.h"
#include "fake_stage.h"
#include "harness.h"
#include "ifbroker/host.h"
#include "norm_stage.h"
#include "pipeline.h"

namespace {

// Runs text through stage D and a fake normaliser, first with the stage alone and then inside a
// whole pipeline. In the first fixture a fake upstream stage hands out prepared pieces and pullAll
// collects what Process delivers; in the second the harness input feeds the pipeline, which builds
// the stage through a factory function. Both register the fake's table with the broker before
// creating the client, and the client must exist before the stage or pipeline that uses it.
// Teardown runs the other way round.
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
    // Upstream, pool and client travel in the same table as the service functions and must be in
    // place before Open is given it.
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
    // The stage goes first, since its table points at the pool and the client.
    em::deleteOwned(d);
    pool.releaseAll();
    em::clientDestroy(client);
    EmTest::TearDown();
  }
  // Pulls until the end: the text delivered and the number of pulls that gave text.
  std::string pullAll(uint32_t maximum, int* pulls, int* result) {
    std::string text;
    *pulls = 0;
    // The limit makes a stage that never reports its end fail the comparison instead of hanging
    // the test.
    for (int i = 0; i < 200; ++i) {
      em::PoolBuffer* slots[2] = {};
      // The count is passed by address, so it is set again to the two slots before each call.
      uint32_t count = 2;
      list.releaseAll();
      *result = d->Process(nullptr, slots, &count, maximum, &list, 0);
      if (*result != 0) {
        // Slots go back to the pool on the ending call too, in case it filled any.
        pool.put(slots, 2);
        break;
      }
      // A call may succeed without giving text; such calls are not counted as pulls.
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
  // Neither piece has a line feed, so the one at the end comes from the stage.
  EXPECT_EQ(pullAll(800, &pulls, &result), "hello world second piece\n");
  EXPECT_EQ(result, -11);
  EXPECT_GE(pulls, 2);
  EXPECT_EQ(d->GetState(), em::kStateReady);
}

TEST_F(NormStageTest, AChunkLongerThanTheCallerTakesIsCutAtBlanksAndNothingIsLost) {
  std::string words;
  // Ten words take 6 characters with their blank and eighty take 7, 620 in all. With the closing
  // line feed that needs at least six chunks of 120, hence more than 5 pulls below.
  for (int i = 0; i < 90; ++i) words += "word" + std::to_string(i) + " ";
  up.pieces = {words};
  int pulls = 0, result = 0;
  // The comparison is exact, so the blank at each cut has to be delivered as well.
  EXPECT_EQ(pullAll(120, &pulls, &result), words + "\n");
  EXPECT_GT(pulls, 5);
  EXPECT_EQ(result, -11);
}

TEST_F(NormStageTest, CommandsAndParameters) {
  char buf[4] = "x";
  const char* hdr[] = {"hdr"};
  EXPECT_EQ(d->Command(1, hdr, sizeof buf, buf), 0);
  // The buffer held "x" before, so this shows that the accepted command wrote an empty result.
  EXPECT_EQ(buf[0], 0);
  const char* lon[] = {"lon", "*"};
  EXPECT_EQ(d->Command(2, lon, sizeof buf, buf), -3);
  const char* other[] = {"loud"};
  EXPECT_EQ(d->Command(1, other, sizeof buf, buf), -3);
  EXPECT_EQ(d->SetChunkSize(1025), -3);
  int32_t mode = 1;
  EXPECT_EQ(d->SetParam(em::kParamReadMode, &mode, 4), 0);
  // Read mode 1 reaches the normaliser as 3, and it is the only mode passed on so far. Mode 4 and
  // the parameter number 200 are refused with -10, whereas refused commands and chunk sizes give
  // -3.
  EXPECT_EQ(fake.readModes, (std::vector<uint16_t>{3}));
  mode = 4;
  EXPECT_EQ(d->SetParam(em::kParamReadMode, &mode, 4), -10);
  EXPECT_EQ(d->SetParam(200, &mode, 4), -10);
}

}  // namespace

namespace {

// Has the form Pipeline::create expects of a stage factory; the two pointers are not needed here.
em::Stage* plainD(void*, void*, const em::Allocator& a) { return em::newPlainNormalisationStage(a); }

// The whole pipeline with stage D handing the text to a (fake) normaliser.
class NormPipelineTest : public EmTest {
 protected:
  void SetUp() override {
    fake::wire(fake);
    ASSERT_EQ(ifbroker_RegisterTable(engine_.broker(), em::kNormaliserName, &fake.table), 0u);
    client = em::clientCreate(engine_.rsrc1(), engine_.rsrc2(), &spec, this, true);
    ASSERT_NE(client, nullptr);
    // The client has to be among the user pointers before create is called, since the pipeline
    // receives them there.
    users[em::kSvcClient] = client;
    p = em::Pipeline::create(nullptr, nullptr, em::kHostServices, users, em::kServiceCount, &plainD);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->state(), em::kStateReady);
  }
  void TearDown() override {
    // The pipeline was given the client, so it is destroyed before it.
    em::Pipeline::destroy(p);
    em::clientDestroy(client);
    EmTest::TearDown();
  }
  fake::FakeNormaliser fake;
  em::StdppClient* client = nullptr;
  em::Pipeline* p = nullptr;
};

TEST_F(NormPipelineTest, MailTextReachesTheCallerThroughTheNormaliserInChunks) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += "line " + std::to_string(i) + " of the mail\n";
  input = text;
  pieceSize = 300;
  std::string got;
  // Sums the text delivered so far. Each chunk must open with a type 1 marker at exactly this
  // output position, so a lost or doubled character in the count shows at the next chunk.
  uint32_t expectPos = 0;
  int res = 0, chunks = 0;
  for (int i = 0; i < 4000; ++i) {
    std::vector<uint8_t> t(2048), a(2048), c(2048);
    // Built afresh for each call, because process overwrites the length, 1024 going in, with the
    // length of the text it delivered.
    em::ChunkEntry entries[3] = {{1024, t.data()}, {1024, a.data()}, {1024, c.data()}};
    em::ChunkRequest r{3, 3, entries};
    em::Node* chain = nullptr;
    res = p->process(&r, &chain);
    if (res == 0) {
      got.append(reinterpret_cast<char*>(t.data()), entries[0].length);
      // A successful call with a count of 0 brought no chunk, so no marker is asked for.
      if (r.count) {
        ++chunks;
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->type, 1u);
        EXPECT_EQ(chain->outPos, expectPos);
        expectPos += entries[0].length;
      }
    }
    // The caller owns the marker chain and releases it after every call, including the one that
    // ends the loop.
    em::serviceFn<em::ChainReleaseFn>(em::kHostServices, em::kSvcChainRelease)(&user, chain);
    if (res != 0) break;
  }
  // The pipeline reports the end of the text as -5, where the stage by itself gives -11.
  EXPECT_EQ(res, -5);
  EXPECT_GT(chunks, 3);
  std::string expect = text;
  for (char& ch : expect)
    if (ch == '\n') ch = ' ';
  for (char& ch : got)
    if (ch == '\n') ch = ' ';
  // Stage D ends the text with a line feed of its own; blanks at chunk ends may go.
  auto squeeze = [](const std::string& s) {
    std::string o;
    for (char ch : s)
      if (ch != ' ') o += ch;
    return o;
  };
  // The header scanner brackets the message with its tags, which the fake reads as text.
  EXPECT_EQ(squeeze(got), "\x1B[message]" + squeeze(expect) + "\x1B[\\message]");
  EXPECT_EQ(fake.opens, 1);
}

TEST_F(NormPipelineTest, StopInTheMiddleResetsTheNormaliserAndTheNextTextReadsCleanly) {
  // A run of 3000 letters without a blank is longer than the 1024 one call can take, so the text
  // is still under way after the first pull.
  input = std::string(3000, 'a') + " tail\n";
  pieceSize = 200;
  // Makes one request and returns its result; a null text pointer means that the delivered text is
  // dropped.
  auto pull = [&](std::string* text) {
    std::vector<uint8_t> t(2048), a(2048), c(2048);
    em::ChunkEntry entries[3] = {{1024, t.data()}, {1024, a.data()}, {1024, c.data()}};
    em::ChunkRequest r{3, 3, entries};
    em::Node* chain = nullptr;
    int res = p->process(&r, &chain);
    if (res == 0 && text) text->append(reinterpret_cast<char*>(t.data()), entries[0].length);
    em::serviceFn<em::ChainReleaseFn>(em::kHostServices, em::kSvcChainRelease)(&user, chain);
    return res;
  };
  ASSERT_EQ(pull(nullptr), 0);
  int r = 0;
  const char* reset[] = {"resetall"};
  char buf[8];
  r = p->command(1, reset, sizeof buf, buf);
  EXPECT_EQ(r, 0);
  // The reset has to go through the pipeline and the stage to the normaliser, which counts its
  // stops and parameter resets.
  EXPECT_GE(fake.stops, 1);
  EXPECT_EQ(fake.resetParams, 1);
  input = "second text\n";
  // The input position is set back along with the new text, so that it is read from its start.
  inputPos = 0;
  std::string got;
  while ((r = pull(&got)) == 0) {
  }
  EXPECT_EQ(r, -5);
  // Searched for, not compared whole, because the message tags stand around the text.
  EXPECT_NE(got.find("second text"), std::string::npos);
}

}  // namespace
