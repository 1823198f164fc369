// Stage D's preparation of a piece and post-processing of a chunk.
#include "build.h"
#include "harness.h"
#include "prepare.h"

namespace {

// Runs the preparation and post-processing functions directly on a small text span, without a
// stage around them. span lays the text into the fixture's buffer and ties it to the shared marker
// list; the function under test edits both in place, and str and positions read the outcome. Since
// each span reuses the same buffer, a new one overwrites the last, and a test with several cases
// empties the list in between.
class PrepareTest : public EmTest {
 protected:
  void SetUp() override { configure(list); }
  void TearDown() override {
    list.releaseAll();
    EmTest::TearDown();
  }
  // base is the position of the first byte in the whole text, and markers are given in those
  // absolute positions. The default capacity of 256 stays below the 300 bytes of the arrays behind
  // it.
  em::TextSpan span(const std::string& text, uint32_t base = 0, uint32_t capacity = 256) {
    std::memset(buf, 0, sizeof buf);
    std::memcpy(buf, text.data(), text.size());
    std::memset(annot, 'a', sizeof annot);
    return em::TextSpan{buf, annot, uint32_t(text.size()), capacity, &list, base};
  }
  static std::string str(const em::TextSpan& s) {
    return std::string(reinterpret_cast<char*>(s.text), s.length);
  }
  std::vector<uint32_t> positions(int id) {
    std::vector<uint32_t> v;
    for (em::Node* n = list.head(); n; n = n->next)
      if (em::markerId(n) == id) v.push_back(n->outPos);
    return v;
  }
  uint8_t buf[300];
  uint8_t annot[300];
  em::MarkerList list;
};

TEST_F(PrepareTest, ParagraphMarkersBecomeSentenceBreaks) {
  // With base 100 the blank is at 102 and "d" at 104.
  em::TextSpan p = span("ab cd", 100);
  ASSERT_EQ(list.addById(3, false, 102, 0, uintptr_t(0)), 0);   // at the blank: replaced
  ASSERT_EQ(list.addById(4, false, 104, 0, uintptr_t(0)), 0);   // at "d": inserted
  ASSERT_EQ(list.addById(22, false, 101, 0, uintptr_t(0)), 0);
  em::markBreaks(p);
  // The blank gives way to three bytes and three more go in before "d", so 5 bytes become 10. The
  // literals are split because "e" is a hex digit and would be read into the escape.
  EXPECT_EQ(str(p), "ab\x1B" "e c\x1B" "e d");
  EXPECT_EQ(positions(22), std::vector<uint32_t>{});
  // Without room the insertions stop.
  list.releaseAll();
  // An insertion takes three bytes, and 2 + 3 = 5 exceeds the capacity of 4.
  p = span("ab", 0, 4);
  ASSERT_EQ(list.addById(4, false, 1, 0, uintptr_t(0)), 0);
  em::markBreaks(p);
  EXPECT_EQ(str(p), "ab");
}

TEST_F(PrepareTest, AnnouncementsGoInFrontByBlockType) {
  struct Case {
    int type;
    std::string text;
    int used;
  };
  const Case cases[] = {
      {em::kBlockDate, "Mon, 1 Jan", em::kBlockDate},
      {em::kBlockSubject, "hello\x12", em::kBlockSubject},
      {em::kBlockSubject, " \x12\x1B" "e ", em::kBlockEmptySubject},
      {em::kBlockSubject, "\x1Cnews", em::kBlockSubject},   // the leading 0x1C gives way
      {6, "plain", 6},
  };
  for (const Case& c : cases) {
    list.releaseAll();
    em::TextSpan p = span(c.text, 10);
    // Position 12 in a span based at 10 is the third byte; the length of 3 is there to show that
    // it gets cleared.
    ASSERT_EQ(list.addById(2, false, 12, 3, uintptr_t(0)), 0);
    EXPECT_EQ(em::announce(p, c.type), c.used);
    uint32_t len = 0;
    std::string a = em::announcement(c.used, &len);
    std::string rest = c.text[0] == 0x1C ? c.text.substr(1) : c.text;
    // The expected text follows the function: both line end bytes, 0x12 and 0x13, come out as line
    // feeds.
    for (char& ch : rest) ch = (ch == 0x12 || ch == 0x13) ? '\n' : ch;
    EXPECT_EQ(str(p), a + rest) << c.type;
    EXPECT_EQ(list.head()->outLen, 0u);
    // The marker moves by the length of the announcement, less one where the leading 0x1C was
    // dropped.
    EXPECT_EQ(list.head()->outPos, 12 + len - (c.text[0] == 0x1C ? 1 : 0));
  }
  uint32_t len = 0;
  const std::string date = em::announcement(em::kBlockDate, &len);
  EXPECT_EQ(date, "\x1B/#r\xEE" "4-qi1#\x1B/\x1B" "e");
  const std::string subject = em::announcement(em::kBlockSubject, &len);
  EXPECT_EQ(subject, em::kBig5 ? "\x1B/#Zu2-Z\xEE" "3#\x1B/\x1B" "e" : "\x1B/#Zu3-ti2#\x1B/\x1B" "e");
}

TEST_F(PrepareTest, SenderNameInFrontOfTheAddressMovesBehindIt) {
  // Eight bytes of name, a three-byte tag, nine of address and a three-byte tag make 23. Blanked
  // tags and the moved name keep that length, so the last name marker is at 22, on the final byte.
  em::TextSpan p = span("Li Ming \x1E" "ad<li@x.cn>\x1F" "ad", 0);
  em::prepareSender(p);
  EXPECT_EQ(str(p), "   <li@x.cn>   Li Ming ");
  // Span start 0, end tag 12, name from 15 to the end.
  EXPECT_EQ(positions(33), (std::vector<uint32_t>{0, 12, 15, 22}));
  // Without a name nothing is marked; the tags still become blanks.
  list.releaseAll();
  p = span("\x1E" "ad<a@b>\x1F" "ad", 0);
  em::prepareSender(p);
  EXPECT_EQ(str(p), "   <a@b>   ");
  EXPECT_TRUE(positions(33).empty());
}

TEST_F(PrepareTest, SenderResolutionSpeaksTheNameOrTheAddress) {
  // The normaliser recognised the address: it goes, the name stays.
  em::TextSpan c = span("\x1E" "adli at x\x1F" "ad Li Ming", 0);
  ASSERT_EQ(list.addById(33, false, 0, 0, uintptr_t(2)), 0);
  ASSERT_EQ(list.addById(33, false, 16, 0, uintptr_t(4)), 0);
  ASSERT_EQ(list.addById(33, false, 22, 0, uintptr_t(5)), 0);
  em::SenderState s;
  ASSERT_EQ(em::resolveSender(c, &s), 0);
  EXPECT_EQ(str(c), " Li Ming");
  // It did not: the name becomes one blank.
  list.releaseAll();
  // Value 2 marks the start of the span, 4 the first byte of the name at 8 and 5 its last byte at
  // 14. Those seven bytes shrink to one blank, leaving 9 of the 15.
  c = span("li at x Li Ming", 0);
  ASSERT_EQ(list.addById(33, false, 0, 0, uintptr_t(2)), 0);
  ASSERT_EQ(list.addById(33, false, 8, 0, uintptr_t(4)), 0);
  ASSERT_EQ(list.addById(33, false, 14, 0, uintptr_t(5)), 0);
  // A fresh state keeps the first case from carrying over into this one.
  s = em::SenderState{};
  ASSERT_EQ(em::resolveSender(c, &s), 0);
  EXPECT_EQ(str(c), "li at x  ");   // the name's last byte goes with it
  EXPECT_EQ(s.state, 0u);
  c = span("abc", 0, 3);
  EXPECT_EQ(em::resolveSender(c, &s), -3);   // no room for the terminating NUL
}

TEST_F(PrepareTest, SentenceTagsLoseTheirLettersAndTheCloseMovesForward) {
  em::TextSpan c = span("\x1Ete" "ab\x1Fte" "cd", 0);
  ASSERT_EQ(list.addById(2, false, 9, 0, uintptr_t(0)), 0);
  ASSERT_EQ(em::rewriteSentenceTags(c), 0);
  EXPECT_EQ(str(c), "\x1E\x1F" "abcd");
  // Four tag letters vanish in front of "d", so its marker goes from 9 to 5 and stays on the same
  // letter.
  EXPECT_EQ(list.head()->outPos, 5u);
}

TEST_F(PrepareTest, IdOneMarkersReachToTheSendersEnd) {
  ASSERT_EQ(list.add(2, 10, 0, 0, 0, 7), 0);   // id 1, value 7
  ASSERT_EQ(list.addById(33, false, 5, 0, uintptr_t(1)), 0);
  list.tail()->srcPos = 25;
  em::fixIdOneMarkers(list);
  // The length is the sender marker's source position less the marker's own: 25 - 10 = 15.
  EXPECT_EQ(list.head()->srcLen, 15u);
  EXPECT_EQ(uint32_t(list.head()->value), 0u);
}

}  // namespace
