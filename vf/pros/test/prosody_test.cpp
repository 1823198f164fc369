// The prosody stage over a record: pause values into "#[]", the parallel tiers and counts
// shifted with them, the limits, and the records it leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coresvc/host.h"
#include "hostlib/engine.h"
#include "hostlib/records.h"
#include "pros/prosody.h"

namespace {

// Each test gets its own engine, an opened prosody object and an empty record. put loads the
// channels, the stage runs through pros_ToEpt, and text reads a channel back for comparison.
class Prosody : public ::testing::Test {
 protected:
  Prosody() : engine_(nullptr) {}
  void SetUp() override {
    // A fatal assertion here skips the test body, so no test runs with a null object or record;
    // TearDown still runs.
    ASSERT_EQ(pros_ObjOpen(engine_.rsrc1(), engine_.rsrc2(), nullptr, nullptr, &p_), 0u);
    ASSERT_EQ(ldr_Create(0, engine_.heap(), &rec_), 0u);
  }
  void TearDown() override {
    // Both are released before the leak report is read, so a block the stage still holds fails the
    // test.
    ldr_Free(rec_);
    pros_ObjClose(p_);
    EXPECT_EQ(engine_.leakReport(), "");
  }
  // Phones in channel 8, "p" + the same length in 7, 9, 10 and 16, a count of 1 per byte.
  void put(const std::string& phones, const std::vector<uint32_t>& pauses, bool withMarkers = true) {
    host::putChannel(rec_, LDR_CH_PHONE, phones);
    // The fill letters are 'a', 'c', 'd' and 'c' for channels 7, 9, 10 and 16. None is '~', so a
    // '~' found later can only be a filler.
    for (int32_t id : {7, 9, 10, 16}) host::putChannel(rec_, id, std::string(phones.size(), char('a' + id % 7)));
    host::putChannel(rec_, LDR_CH_MARKER_COUNT, std::string(phones.size(), '\1'));
    // An anchor record leads, and the pause value travels in the last field. The records are
    // copied as raw bytes, so the 24 must match the size of LdrMarker.
    std::vector<LdrMarker> m{{LDR_MK_ANCHOR, 0, 0, 0, 0, 0}};
    for (uint32_t v : pauses) m.push_back({PROS_MK_PAUSE, 0, 0, 0, 0, v});
    if (withMarkers)
      host::putChannel(rec_, LDR_CH_MARKER, std::string(reinterpret_cast<char*>(m.data()), m.size() * 24));
  }
  std::string text(int32_t id) {
    LdrChannel* ch = nullptr;
    uint16_t cap = 0;
    // The marker text keeps a missing channel distinct from one that is present but empty.
    if (ldr_GetChannel(rec_, id, &ch, &cap) != 0) return "<absent>";
    return std::string(static_cast<const char*>(ch->data), ch->used);
  }

  host::Engine engine_;
  ProsObject* p_ = nullptr;
  LdrRecord* rec_ = nullptr;
};

TEST_F(Prosody, PauseValuesFillThePlaceholders) {
  struct Case {
    const char* what;
    std::string phones;
    std::vector<uint32_t> pauses;
    std::string want;
  };
  const Case cases[] = {
      {"one digit", "#A#[]n#", {7}, "#A#[7]n#"},
      {"zero", "#A#[]n#", {0}, "#A#[0]n#"},
      {"three digits", "#A#[]n#", {123}, "#A#[123]n#"},
      {"two placeholders, one record", "#A#[]n#[]#", {40}, "#A#[40]n#[]#"},
      {"two records in order", "#[]A#[]n#", {5, 61}, "#[5]A#[61]n#"},
      {"ten digits are bounded", "#A#[]n#", {4000000000u}, "#A#[32767]n#"},
      {"65,536 is bounded", "#A#[]n#", {65536}, "#A#[32767]n#"},
      {"no pause records", "#A#[]n#", {}, "#A#[]n#"},
      {"a span of two positions", "#A", {7}, "#A"},
  };
  // The cases share one object and one record, so state left over from one case would show in the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.phones, c.pauses);
    EXPECT_EQ(pros_ToEpt(p_, rec_), 0u);
    EXPECT_EQ(text(LDR_CH_PHONE), c.want);
    // Every tier keeps the phone string's length; grown places are fillers with no markers.
    std::string seven = text(7), counts = text(LDR_CH_MARKER_COUNT);
    ASSERT_EQ(seven.size(), c.want.size());
    ASSERT_EQ(counts.size(), c.want.size());
    unsigned total = 0;
    // The cast keeps a count above 127 from being added as a negative number.
    for (char k : counts) total += uint8_t(k);
    // Growth must not invent or lose markers: "#A#[]n#" with 123 grows from 7 to 10 bytes, yet the
    // counts still add up to 7.
    EXPECT_EQ(total, c.phones.size());
    size_t grown = c.want.size() - c.phones.size();
    EXPECT_EQ(std::count(seven.begin(), seven.end(), '~'), std::ptrdiff_t(grown));
  }
}

TEST_F(Prosody, ANumberThatWouldPassTheTierLimitLeavesThePlaceholderEmpty) {
  // The call's span runs one past the string; its grown end must stay two below the limit.
  for (size_t length : {1492u, 1493u}) {
    // One '#', length - 5 phones and "#[]#" give exactly length bytes. Three digits take 1492 to
    // 1495, which is filled; 1493 would reach 1496 and stays as it was.
    std::string phones = "#" + std::string(length - 5, 'A') + "#[]#";
    put(phones, {123});
    pros_ToEpt(p_, rec_);
    std::string got = text(LDR_CH_PHONE);
    if (length == 1492)
      EXPECT_EQ(got.substr(got.size() - 7), "#[123]#");
    else
      EXPECT_EQ(got, phones);
  }
}

TEST_F(Prosody, RecordsItCannotWorkOnGoOnUnchanged) {
  // This case has to come first: put leaves the marker channel alone when withMarkers is false, so
  // records from an earlier put would remain.
  put("#A#[]n#", {7}, false);   // no marker channel
  EXPECT_EQ(pros_ToEpt(p_, rec_), 0u);
  EXPECT_EQ(text(LDR_CH_PHONE), "#A#[]n#");
  put("", {7});
  EXPECT_EQ(pros_ToEpt(p_, rec_), 0u);
  EXPECT_EQ(text(LDR_CH_PHONE), "");
  EXPECT_EQ(text(7), "");
}

TEST_F(Prosody, ShortChannelsAreGrownBeforeTheRulesWrite) {
  put("#A#[]n#", {99});
  uint16_t cap = 0;
  ASSERT_EQ(ldr_GetChannelCapacity(rec_, 16, &cap), 0u);
  // Confirms that the channel really starts too small; otherwise the capacity checks below would
  // prove nothing.
  ASSERT_LT(cap, kRuleTierBytes);
  pros_ToEpt(p_, rec_);
  EXPECT_EQ(text(LDR_CH_PHONE), "#A#[99]n#");
  for (int32_t id : {7, 9, 10, 12, 16}) {
    ASSERT_EQ(ldr_GetChannelCapacity(rec_, id, &cap), 0u);
    EXPECT_GE(cap, kRuleTierBytes) << id;
  }
}

TEST(ProsodyOpen, EveryAllocationFailsInTurn) {
  host::Engine engine(nullptr);
  // Fails the first allocation, then the second, and so on, until n exceeds the number the open
  // makes and it succeeds.
  for (size_t n = 1;; ++n) {
    ProsObject* p = nullptr;
    coresvc_HeapFailAt(engine.heap(), n);
    LmStatus st = pros_ObjOpen(engine.rsrc1(), engine.rsrc2(), nullptr, nullptr, &p);
    // Injection is switched off at once, so that it cannot affect the close or the checks.
    coresvc_HeapFailAt(engine.heap(), 0);
    if (st == 0) {
      pros_ObjClose(p);
      break;
    }
    EXPECT_EQ(st, LM_VF_E_NO_MEMORY);
    EXPECT_EQ(p, nullptr);
    // A failed open must give back all it had allocated before the failure.
    EXPECT_EQ(coresvc_HeapLiveBlocks(engine.heap()), 0u);
  }
}

}  // namespace
