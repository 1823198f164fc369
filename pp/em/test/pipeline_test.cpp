// The controller: requests, parameters, commands and the reset states.
#include <algorithm>

#include "harness.h"
#include "passthrough.h"
#include "pipeline.h"

namespace {

class PipelineTest : public EmTest {
 protected:
  void SetUp() override {
    users[em::kSvcClient] = &fakeClient;
    // The controller's own behaviour: stage D only passes the text on, without a normaliser.
    p = em::Pipeline::create(nullptr, nullptr, em::kHostServices, users, em::kServiceCount,
                             [](void*, void*, const em::Allocator& a) -> em::Stage* {
                               return em::newOwned<em::PassThroughStage>(a, em::PassThroughStage::Role::D);
                             });
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->state(), em::kStateReady);
  }
  void TearDown() override {
    em::Pipeline::destroy(p);
    EmTest::TearDown();
  }
  // One pull into caller buffers of 2048 bytes; the chain is released.
  int pull(std::string* text = nullptr) {
    std::vector<uint8_t> t(2048), a(2048), c(2048);
    em::ChunkEntry entries[3] = {{2048, t.data()}, {2048, a.data()}, {2048, c.data()}};
    em::ChunkRequest r{3, 3, entries};
    em::Node* chain = nullptr;
    int res = p->process(&r, &chain);
    if (res == 0 && text) text->assign(reinterpret_cast<char*>(t.data()), entries[0].length);
    em::serviceFn<em::ChainReleaseFn>(em::kHostServices, em::kSvcChainRelease)(&user, chain);
    return res;
  }
  // Pulls to the end of the text: its chunks run together, and the last result in *last.
  std::string rest(int* last) {
    std::string all, text;
    while ((*last = pull(&text)) == 0) all += text;
    return all;
  }
  std::string cmd(std::vector<const char*> words, int* result, uint32_t capacity = 32) {
    char buf[32] = "junk";
    *result = p->command(uint32_t(words.size()), words.data(), capacity, buf);
    return buf;
  }
  int fakeClient = 0;
  em::Pipeline* p = nullptr;
};

TEST_F(PipelineTest, RefusesASmallRequestBeforePullingAnything) {
  input = "text";
  em::ChunkEntry entries[2] = {};
  em::ChunkRequest r{0, 2, entries};
  em::Node* chain = reinterpret_cast<em::Node*>(1);
  EXPECT_EQ(p->process(&r, &chain), -3);
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(reads, 0u);
}

TEST_F(PipelineTest, ChunkSizeIsClampedAndZeroRefused) {
  uint16_t v = 0;
  EXPECT_EQ(p->setParam(em::kParamChunkSize, &v, 2), -10);
  struct Case {
    uint16_t set, expect;
  };
  // Stage D takes at most 1024, so the stage keeps its size when four fifths would pass it.
  for (Case c : {Case{1000, 1000}, Case{5000, 1000}, Case{400, 400}}) {
    v = c.set;
    EXPECT_EQ(p->setParam(em::kParamChunkSize, &v, 2), 0);
    uint16_t got = 0;
    void* out = &got;
    uint32_t size = 2;
    ASSERT_EQ(p->getParam(em::kParamChunkSize, &out, &size, nullptr, nullptr), 0);
    EXPECT_EQ(got, c.expect) << c.set;
  }
  char name[16];
  void* out = name;
  uint32_t size = 4;
  EXPECT_EQ(p->getParam(em::kParamCodePage, &out, &size, nullptr, nullptr), -9);
  size = sizeof name;
  ASSERT_EQ(p->getParam(em::kParamCodePage, &out, &size, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "Windows-1252");
  EXPECT_EQ(size, 13u);
}

TEST_F(PipelineTest, CommandsAnswerByStateAndWords) {
  int r = 0;
  EXPECT_EQ(cmd({"reset"}, &r), "");
  EXPECT_EQ(r, 2);
  cmd({"resetall"}, &r);
  EXPECT_EQ(r, 2);
  cmd({"set", "readmode", "word"}, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(cmd({"get", "readmode"}, &r), "word");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(cmd({"get", "readmode"}, &r, 4), "");   // "word" and its NUL need 5
  EXPECT_EQ(r, -3);
  cmd({"set", "readmode", "loud"}, &r);
  EXPECT_EQ(r, -10);
  cmd({"Ms", "65533"}, &r);
  EXPECT_EQ(r, 0);
  uint32_t mask = 0;
  void* out = &mask;
  uint32_t size = 4;
  ASSERT_EQ(p->getParam(em::kParamMarkerMask, &out, &size, nullptr, nullptr), 0);
  EXPECT_EQ(mask, 0xFFFDu);
  cmd({"resetrc"}, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(cmd({"get", "readmode"}, &r), "sentence");
  cmd({"lon", "*"}, &r);
  EXPECT_EQ(r, -3);
  cmd({"hdr"}, &r);
  EXPECT_EQ(r, 0);

  input = std::string(3000, 'x') + "\n";
  pieceSize = 500;
  ASSERT_EQ(pull(), 0);
  EXPECT_EQ(p->state(), em::kStateProcessing);
  cmd({"resetrc"}, &r);
  EXPECT_EQ(r, -7);
  int32_t mode = 1;
  EXPECT_EQ(p->setParam(em::kParamReadMode, &mode, 4), -7);
  cmd({"reset"}, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(p->state(), em::kStateReady);
  // The next pull starts a new text (the header scanner's message tag first) with what the
  // host has left.
  const size_t left = input.size() - inputPos;
  std::string text = rest(&r);
  EXPECT_EQ(r, -5);
  EXPECT_EQ(text.rfind("\x1B[message]\nxxx", 0), 0u) << text.substr(0, 20);
  EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), std::ptrdiff_t(left - 1));
}

TEST_F(PipelineTest, ATextEndsWithMinusFiveAndTheNextStartsAfresh) {
  input = "short text\n";
  int r = 0;
  std::string text = rest(&r);
  EXPECT_EQ(r, -5);
  EXPECT_EQ(p->state(), em::kStateReady);
  // Stages B and A only mark the text up (line ends 0x12, the message tags); stage D here
  // passes it on.
  EXPECT_EQ(text, "\x1B[message]\nshort text \x12\n \x12\n\x1B[\\message]\n\n");
  input = "again\n";
  inputPos = 0;
  text = rest(&r);
  EXPECT_EQ(r, -5);
  EXPECT_EQ(text, "\x1B[message]\nagain \x12\n \x12\n\x1B[\\message]\n\n");
}

}  // namespace
