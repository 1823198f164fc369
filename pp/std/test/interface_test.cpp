// The interface slots: version, ObjOpen's order, parameters, states, delivery and Stop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "coresvc/host.h"
#include "harness.h"
#include "stdpp/build.h"
#include "stdpp/interface.h"
#include "support.h"

namespace {

using stdpp_test::cp;
using stdpp_test::Host;

LmParam param(uint32_t id, uint16_t value = 0) {
  LmParam p{};
  p.id = id;
  p.value = value;
  return p;
}

uint16_t getValue(Host& h, uint32_t id) {
  LmParam p = param(id);
  EXPECT_EQ(h.table->GetParam(h.inst, &p), 0u);
  return p.value;
}

TEST(Interface, OnlyTheLowByteOfTheVersionCounts) {
  const void* t = nullptr;
  // 0x0101 has low byte 1 and is accepted, while 0x0002 has low byte 2 and is refused without
  // handing out a table.
  EXPECT_EQ(stdpp_Interface(0x0101, &t), 0u);
  EXPECT_NE(t, nullptr);
  const void* u = nullptr;
  EXPECT_EQ(stdpp_Interface(0x0002, &u), 0x81102001u);
  EXPECT_EQ(u, nullptr);
  auto* table = static_cast<const LmPpInterface*>(t);
  EXPECT_EQ(table->slot0_3[0], nullptr);
  EXPECT_EQ(table->slot7_8[1], nullptr);
  EXPECT_EQ(table->Stop, &stdpp_Stop);
}

TEST(Interface, ARefusedResourceComesAfterTypeofcharWasPublished) {
  Host h;
  struct Case {
    uint32_t kind;
    bool reader;
  } cases[] = {{2, true}, {0, false}};
  for (const Case& c : cases) {
    PpSpecificResource spec = h.spec;
    spec.kind = c.kind;
    if (!c.reader) spec.readInput = nullptr;
    // Set to a non-null address first, so the check below proves that a refused ObjOpen clears the
    // handle.
    void* inst = &h;
    EXPECT_EQ(h.table->ObjOpen(h.engine.rsrc1(), h.engine.rsrc2(), &spec, nullptr, &inst),
              0x81102007u);
    EXPECT_EQ(inst, nullptr);
  }
  EXPECT_EQ(h.table->ObjOpen(h.engine.rsrc1(), h.engine.rsrc2(), nullptr, nullptr, &h.inst),
            0x81102007u);
  const char* text = nullptr;
  // No open has succeeded on this engine, so finding the entry shows that it is published before
  // the resource is judged. ParamGet lends the text, which is why it is released after the
  // comparison.
  ASSERT_EQ(paramc_ParamGet(h.engine.params(), "typeofchar", &text, 0), 0u);
  EXPECT_STREQ(text, kStdppBuild.codePage);
  paramc_ParamRelease(h.engine.params(), text);
  // Resource words that do not resolve are the resolver's failure, unchanged.
  int bogus = 0;
  EXPECT_TRUE(lm_Failed(h.table->ObjOpen(&bogus, &bogus, &h.spec, nullptr, &h.inst)));
}

TEST(Interface, SlotsCheckTheirArguments) {
  Host h;
  LmParam p = param(STDPP_PARAM_MASK);
  // A null instance gives 0x81102008 from each slot here; a null argument or a null place for the
  // handle gives 0x81102006.
  EXPECT_EQ(h.table->ObjClose(nullptr), 0x81102008u);
  EXPECT_EQ(h.table->GetParam(nullptr, &p), 0x81102008u);
  EXPECT_EQ(h.table->SetParam(nullptr, &p), 0x81102008u);
  EXPECT_EQ(h.table->ResetParam(nullptr, 129), 0x81102008u);
  EXPECT_EQ(h.table->ResetParams(nullptr), 0x81102008u);
  EXPECT_EQ(h.table->GetMessage(nullptr, h.rec), 0x81102008u);
  EXPECT_EQ(h.table->Stop(nullptr, 0), 0x81102008u);
  EXPECT_EQ(h.table->ObjOpen(h.engine.rsrc1(), h.engine.rsrc2(), &h.spec, nullptr, nullptr),
            0x81102006u);
  ASSERT_EQ(h.open(), 0u);
  EXPECT_EQ(h.table->GetParam(h.inst, nullptr), 0x81102006u);
  EXPECT_EQ(h.table->SetParam(h.inst, nullptr), 0x81102006u);
  EXPECT_EQ(h.table->GetMessage(h.inst, nullptr), 0x81102006u);
}

TEST(Interface, ParameterRoundTripsAndRefusals) {
  Host h;
  ASSERT_EQ(h.open(), 0u);
  EXPECT_EQ(getValue(h, STDPP_PARAM_MASK), 0xFFF9u);
  EXPECT_EQ(getValue(h, STDPP_PARAM_READMODE), 1u);
  // The rows run in order on one instance, so after is also the starting point of the next row for
  // the same id. For the mask only the 2 bit gets through, on top of 0xFFF9: 2 and 0xFFFF give
  // 0xFFFB, 1 gives 0xFFF9. For the read mode 2 reads back as 3, while 0, 5 and 0xFFFF are refused
  // and leave the 4 set before.
  struct Case {
    uint32_t id;
    uint16_t value;
    LmStatus result;
    uint16_t after;
  } cases[] = {
      {STDPP_PARAM_MASK, 2, 0, 0xFFFB},      {STDPP_PARAM_MASK, 1, 0, 0xFFF9},
      {STDPP_PARAM_MASK, 0xFFFF, 0, 0xFFFB}, {STDPP_PARAM_READMODE, 2, 0, 3},
      {STDPP_PARAM_READMODE, 4, 0, 4},       {STDPP_PARAM_READMODE, 0, 0x81102007, 4},
      {STDPP_PARAM_READMODE, 5, 0x81102007, 4}, {STDPP_PARAM_READMODE, 0xFFFF, 0x81102007, 4},
      {STDPP_PARAM_READMODE, 1, 0, 1},
  };
  for (const Case& c : cases) {
    LmParam p = param(c.id, c.value);
    EXPECT_EQ(h.table->SetParam(h.inst, &p), c.result) << c.id << "=" << c.value;
    EXPECT_EQ(getValue(h, c.id), c.after) << c.id << "=" << c.value;
  }
  LmParam cpage = param(STDPP_PARAM_CODEPAGE);
  ASSERT_EQ(h.table->GetParam(h.inst, &cpage), 0u);
  EXPECT_STREQ(cpage.text, kStdppBuild.codePage);
  EXPECT_EQ(cpage.value, 12u);
  EXPECT_EQ(h.table->SetParam(h.inst, &cpage), 0x81102001u);
  LmParam other = param(130);
  EXPECT_EQ(h.table->GetParam(h.inst, &other), 0x81102001u);
  EXPECT_EQ(h.table->ResetParam(h.inst, 132), 0x81102001u);

  // ResetParams returns the read mode only; ResetParam does one parameter.
  LmParam mask = param(STDPP_PARAM_MASK, 2), mode = param(STDPP_PARAM_READMODE, 4);
  h.table->SetParam(h.inst, &mask);
  h.table->SetParam(h.inst, &mode);
  EXPECT_EQ(h.table->ResetParams(h.inst), 0u);
  EXPECT_EQ(getValue(h, STDPP_PARAM_MASK), 0xFFFBu);
  EXPECT_EQ(getValue(h, STDPP_PARAM_READMODE), 1u);
  EXPECT_EQ(h.table->ResetParam(h.inst, STDPP_PARAM_MASK), 0u);
  EXPECT_EQ(getValue(h, STDPP_PARAM_MASK), 0xFFF9u);
}

TEST(Interface, EmptyInputEndsAtOnceAndLeavesTheInstanceIdle) {
  Host h;
  ASSERT_EQ(h.open(), 0u);
  EXPECT_EQ(h.getMessage(), 0x03002003u);
  // Idle again: the next call reads afresh from the host.
  h.input.bytes = cp("好");
  h.input.pos = 0;
  std::vector<std::string> texts;
  EXPECT_EQ(h.readAll(&texts), 0x03002003u);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts[0].find("hao3"), std::string::npos) << texts[0];  // 好, read
}

TEST(Interface, NoInputNowLeavesTheChannelsAsTheyWere) {
  Host h;
  h.input.bytes = cp("今天很好。明天也好。");
  // Six bytes are three double-byte characters, so the ten bytes of the first sentence already
  // take two reads.
  h.input.piece = 6;
  ASSERT_EQ(h.open(), 0u);
  ASSERT_EQ(h.getMessage(), 0u);
  std::string text = stdpp_test::showChannel(h.rec, LDR_CH_TEXT);
  std::string markers = stdpp_test::showMarkers(h.rec);
  // Call numbers count from 1, so these are the next two reads. The first pause ends the loop
  // below, the second answers the GetMessage after it, and readAll then goes on with the remaining
  // text.
  h.input.noInputAt = {h.input.calls + 1, h.input.calls + 2};
  LmStatus s = h.getMessage();
  while (s == 0) {
    // Chunks already pending come first; the pause shows once the scanner has to read.
    text = stdpp_test::showChannel(h.rec, LDR_CH_TEXT);
    markers = stdpp_test::showMarkers(h.rec);
    s = h.getMessage();
  }
  ASSERT_EQ(s, 0x03002005u);
  EXPECT_EQ(stdpp_test::showChannel(h.rec, LDR_CH_TEXT), text);
  EXPECT_EQ(stdpp_test::showMarkers(h.rec), markers);
  EXPECT_EQ(h.getMessage(), 0x03002005u);
  std::vector<std::string> rest;
  EXPECT_EQ(h.readAll(&rest), 0x03002003u);
  std::string all;
  for (const auto& t : rest) all += t;
  EXPECT_NE(all.find("ming2"), std::string::npos) << all;  // 明, read
}

TEST(Interface, AReadLengthAboveTheRoomGivenIsClamped) {
  Host h;
  h.input.bytes = cp("今天很好。");
  h.input.overReport = 5000;
  ASSERT_EQ(h.open(), 0u);
  std::vector<std::string> texts;
  EXPECT_EQ(h.readAll(&texts), 0x03002003u);
  EXPECT_EQ(h.close(), 0u);
  // The record's channels live on the same heap, so they have to go before the count of live
  // blocks can be 0.
  h.freeRecord();
  EXPECT_EQ(coresvc_HeapLiveBlocks(h.engine.heap()), 0u);
}

TEST(Interface, MoreMarkersAtOnePlaceThanTheCountChannelHoldsFailCleanly) {
  // 200 markers get through and 300 do not, so the limit lies between them. All sit on input byte
  // 2, the start of the second character, and so fall on one place in the text.
  struct Case {
    unsigned markers;
    bool delivered;
  } cases[] = {{200, true}, {300, false}};
  for (const Case& c : cases) {
    // Kind 1 is needed because only readInputMarkers hands over a chain; with kind 0 the markers
    // in Input are never delivered.
    Host h(1);
    h.input.bytes = cp("今天很好。");
    for (unsigned i = 0; i < c.markers; ++i) h.input.markers.push_back({8, 2, i, ""});
    ASSERT_EQ(h.open(), 0u);
    std::vector<std::string> texts;
    LmStatus s = h.readAll(&texts);
    if (c.delivered) {
      EXPECT_EQ(s, 0x03002003u) << c.markers;
    } else {
      EXPECT_EQ(s, 0x81102100u) << c.markers;
      EXPECT_EQ(h.table->Stop(h.inst, 0), 0u);
    }
    EXPECT_EQ(h.close(), 0u);
    h.freeRecord();
    EXPECT_EQ(coresvc_HeapLiveBlocks(h.engine.heap()), 0u) << c.markers;
  }
}

TEST(Interface, StopInEachState) {
  Host h;
  // Lines: in terminator mode each is one scan, so input is left over after the first chunk.
  std::string sentence = cp("今天很好。\n");
  for (int i = 0; i < 200; ++i) h.input.bytes += sentence;
  ASSERT_EQ(h.open(), 0u);
  LmParam mask = param(STDPP_PARAM_MASK, 2), mode = param(STDPP_PARAM_READMODE, 4);
  h.table->SetParam(h.inst, &mask);
  h.table->SetParam(h.inst, &mode);
  // Even with 1 as its argument, Stop on an idle instance keeps read mode 4.
  EXPECT_EQ(h.table->Stop(h.inst, 1), 0u);   // idle: nothing changes
  EXPECT_EQ(getValue(h, STDPP_PARAM_READMODE), 4u);
  ASSERT_EQ(h.getMessage(), 0u);
  unsigned calls = h.input.calls;
  // With 0 Stop drops pending chunks and keeps the parameters; with 1, further down, it also
  // returns the read mode to 1 but leaves the mask at 0xFFFB.
  EXPECT_EQ(h.table->Stop(h.inst, 0), 0u);
  EXPECT_EQ(getValue(h, STDPP_PARAM_READMODE), 4u);
  // What was pending is gone: the next chunk comes from input read after the Stop.
  ASSERT_EQ(h.getMessage(), 0u);
  EXPECT_GT(h.input.calls, calls);
  EXPECT_EQ(h.table->Stop(h.inst, 1), 0u);
  EXPECT_EQ(getValue(h, STDPP_PARAM_READMODE), 1u);
  EXPECT_EQ(getValue(h, STDPP_PARAM_MASK), 0xFFFBu);
  std::vector<std::string> rest;
  EXPECT_EQ(h.readAll(&rest), 0x03002003u);
}

TEST(Interface, ChunksOfAGbOrBig5TextArriveWithAnAnchorFirst) {
  Host h;
  h.input.bytes = cp("今天天氣很好。我們去公園散步吧！");
  // Five bytes cut the third double-byte character in half, so the module has to join characters
  // across reads.
  h.input.piece = 5;
  ASSERT_EQ(h.open(), 0u);
  std::vector<std::string> texts, markers;
  EXPECT_EQ(h.readAll(&texts, &markers), 0x03002003u);
  ASSERT_FALSE(texts.empty());
  // rfind with position 0 tests the prefix only. readAll fills texts and markers together, so the
  // ASSERT above also ensures that there is something to check here.
  for (const auto& m : markers) EXPECT_EQ(m.rfind("[1@", 0), 0u) << m;
  EXPECT_EQ(h.close(), 0u);
  h.freeRecord();
  EXPECT_EQ(coresvc_HeapLiveBlocks(h.engine.heap()), 0u);
}

// Every allocation of open, a whole read and close failed in turn: no failure is reported as
// success, and nothing stays allocated or got.
TEST(Interface, EveryAllocationFailedInTurn) {
  std::string text = cp("今天天氣很好。") + std::string(1500, 'a') + cp("我們去公園。");
  // Fails attempt n in round n on a fresh Host. The loop ends once a round makes fewer than n
  // attempts, because then nothing was failed: if a full run makes 40, round 41 is the last.
  for (size_t n = 1;; ++n) {
    Host h;
    h.input.bytes = text;
    // Armed after Host h is built, so the harness's own allocations are not the ones that fail;
    // before leaves them out of the count for the same reason.
    coresvc_HeapFailAt(h.engine.heap(), n);
    size_t before = coresvc_HeapAttempts(h.engine.heap());
    LmStatus s = h.open();
    std::vector<std::string> texts;
    if (s == 0) {
      s = h.readAll(&texts);
      if (lm_Failed(s)) h.table->Stop(h.inst, 1);
      EXPECT_EQ(h.close(), 0u);
    } else {
      EXPECT_EQ(s, 0x81102100u) << n;
      EXPECT_EQ(h.inst, nullptr);
    }
    size_t attempts = coresvc_HeapAttempts(h.engine.heap()) - before;
    coresvc_HeapFailAt(h.engine.heap(), 0);
    h.freeRecord();
    EXPECT_EQ(coresvc_HeapLiveBlocks(h.engine.heap()), 0u) << "failing allocation " << n;
    // Counts references, not bytes: objects taken from the engine's registry must be returned on
    // failed paths too.
    EXPECT_EQ(h.refs("WORD_DCTEG") + h.refs("INET") + h.refs("AUDIO_FETCHER"), 0u);
    if (attempts < n) break;
  }
}

}  // namespace
