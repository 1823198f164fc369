/*
 * Checks the block scanner by feeding it scripted mail text and comparing the result code and
 * output bytes of its steps. A script goes from the fake upstream stage through a reader to the
 * scanner, run() steps it until a final code, and the steps come back as pairs that can be
 * compared as printable text. Several tests repeat one text at different piece sizes and expect
 * the same output. A scanner must be dropped before the next one is built. The last part puts the
 * scanner into a full stage with a normaliser that echoes its input.
 */
#include <string>
#include <utility>
#include <vector>

#include "norm_stage.h"
#include "build.h"
#include "scan_harness.h"

namespace {

const std::string E = "\x1B";
const std::string BR = E + "e", HB = E + "e ";   // sentence break; break at a hand-over
const std::string MSG = E + "[message]\n", END_MSG = E + "[\\message]\n";
const std::string HDR = E + "[header]\n", END_HDR = E + "[\\header]\n";
// A plain body line ended by LE comes out with \x13 in its place: the blank and the newline are
// gone.
const std::string LE = " \x12\n", LONG_LE = " \x13\n";
std::string field(char id, const std::string& value) {
  return E + "[field id=" + id + "]" + value + E + "[\\field]\n";
}
std::string citeOpen(const std::string& prefix) { return "\n" + E + "[cite id=\"" + prefix + "\"]\n"; }
const std::string CITE_END = "\n" + E + "[\\cite]\n";
// The literals are split because a and d are hex digits: \x1Ead in one piece would be read as a
// single escape.
std::string ad(const std::string& a) { return "\x1E" "ad" + a + "\x1F" "ad"; }
const std::string DATE_ON = E + "[te]da", DATE_OFF = "da" + E + "[\\te]";

// The phone-string labels of included and forwarded messages.
const std::string PH_ATTACH = "\x1B/#fu4-j\xEF" "En4#\x1B/";
const std::string PH_ATTACH_END = "\x1B/#fu4-j\xEF" "En4-*j\xEF" "E2-Su4#\x1B/";
const std::string PH_FWD = "\x1B/#\xEFvEn2-S\xEE" "3-*\xEFO\xFB" "2-j\xEF" "En4#\x1B/";
const std::string PH_FWD_END = "\x1B/#\xEFvEn2-S\xEE" "3-*\xEFO\xFB" "2-j\xEF" "En4-*j\xEF" "E2-Su4#\x1B/";

using Steps = std::vector<std::pair<int, std::string>>;

// Bytes outside printable ASCII, and the backslash itself, become \xNN, so two different strings
// never print alike and a mismatch can be read: a sentence break shows as \x1Be.
std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string o;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') o += char(c);
    else o += std::string("\\x") + d[c >> 4] + d[c & 15];
  }
  return o;
}

// The block scanner over the scripted stage before it, through stage D's reader.
class LexTest : public ScanTest {
 protected:
  void TearDown() override {
    dropScanner();
    ScanTest::TearDown();
  }
  // False can come back with a scanner already made, so dropScanner is due after a failure as
  // well. An earlier scanner is overwritten here, not deleted.
  bool build() {
    scanner = em::newBlockScanner(alloc);
    if (!scanner) return false;
    reader.bind(nullptr, &up, 0, 1, 0xFFFF);
    return scanner->bindInput(&reader, alloc) == 0 && scanner->reset() == 0;
  }
  // Runs also with no scanner, after a failed build or a second time from TearDown, which is why
  // the pointer is cleared.
  void dropScanner() {
    em::deleteOwned(scanner);
    scanner = nullptr;
    reader.destroy();
  }
  // The upstream has nothing for a while after the given piece.
  void pauseAfter(size_t piece) {
    // An empty piece stands for a pull that yields nothing. As many are inserted as the scanner
    // makes retries, so that it gives up and ends its step as pending.
    up.pieces.insert(up.pieces.begin() + long(piece), em::scan::kEmptyPullRetries, std::string());
  }
  Steps run(uint32_t window = 928, int maxSteps = 2000) {
    Steps s;
    std::vector<uint8_t> buf(2048);
    for (int i = 0; i < maxSteps; ++i) {
      em::MarkerList got;
      got.copySettings(list);
      uint32_t produced = 0;
      int r = scanner->step(buf.data(), window, &produced, &got);
      // Noted before the list is released. The positions count from the start of the whole output,
      // not of this piece.
      for (em::Node* m = got.head(); m; m = m->next) marks.push_back({em::markerId(m), m->outPos});
      got.releaseAll();
      s.push_back({r, std::string(reinterpret_cast<char*>(buf.data()), produced)});
      // -2 means the input paused, and the step is tried again; other negative codes, the end of
      // the text among them, finish the run. maxSteps bounds a scanner that keeps pausing.
      if (r < 0 && r != -2) break;
    }
    return s;
  }
  static std::string text(const Steps& s) {
    std::string t;
    for (auto& p : s) t += p.second;
    return t;
  }

  em::ControlMappingReader reader;
  em::PieceScanner* scanner = nullptr;
  std::vector<std::pair<int, uint32_t>> marks;   // id, output position
};

std::string showSteps(const Steps& s) {
  std::string o;
  for (auto& p : s) o += "(" + std::to_string(p.first) + ", \"" + hex(p.second) + "\") ";
  return o;
}

struct LexCase {
  const char* name;
  std::string input;
  Steps steps;
};

const std::string kSmile = codePage("微笑");

std::vector<LexCase> lexCases() {
  const std::string end = HB;
  // Each step is its code and its output. 16 ends at a sentence, the fields f, s, d and z end
  // their steps with 3, 5, 4 and 7, and -11 closes the text with no output. A field without an id
  // leaves no step at all. Digits in a field are spaced apart, so 12345 becomes 1 2 3 4 5.
  return {
      {"Empty", "", {{-11, ""}}},
      {"PlainBody", MSG + "Hello world" + LE + END_MSG,
       {{16, "Hello world\x13" + end}, {-11, ""}}},
      {"HeaderFieldsEndWithTheirCodes",
       MSG + HDR + field('f', " Ann <mailto:ann@example.com>") + "\x1C" + field('s', " Hi") +
           field('d', " Sat, 1 Jan 2000") + END_HDR + "x" + LE + END_MSG,
       {{3, "\x1C Ann " + ad("ann@example.com") + BR},
        {16, "\x1C" + HB},
        {5, "\x1C Hi" + BR},
        {4, "\x1C" + DATE_ON + " Sat, 1 Jan 2000" + DATE_OFF + BR},
        {16, "x\x13" + HB},
        {-11, ""}}},
      {"EmptySubjectAndSender",
       MSG + HDR + field('s', "") + field('z', " <b@c.org>") + END_HDR + "x" + LE + END_MSG,
       {{5, "\x1C " + BR}, {7, "\x1C " + ad("b@c.org") + BR}, {16, "x\x13" + HB}, {-11, ""}}},
      {"AddressForms",
       MSG + HDR + field('f', " a@b.cn [E-mail:c@d.cn] (Ann) \"Bob\" 12345 x") + END_HDR +
           END_MSG,
       {{3, "\x1C " + ad("a@b.cn") + " " + ad("c@d.cn") + "  Ann  Bob 1 2 3 4 5 x" + BR},
        {-11, ""}}},
      {"DroppedFieldWithoutId", MSG + HDR + E + "[field]dropped" + E + "[\\field]\n" + END_HDR +
                                    "x" + LE + END_MSG,
       {{16, "x\x13" + HB}, {-11, ""}}},
      {"FreeSmileyReadGluedCopied",
       MSG + "so :-) ok:-) :-)ok" + LE + END_MSG,
       {{16, "so " + BR + kSmile + BR + " ok:-) :-)ok\x13" + HB}, {-11, ""}}},
      {"UnknownSmileyCopied", MSG + "a :-P b" + LE + END_MSG, {{16, "a :-P b\x13" + HB}, {-11, ""}}},
      {"UuencodeRemoved",
       MSG + "before" + LE + "begin 644 f.txt" + LE + "M9&5F86-E" + LE + "end" + LE + "after" +
           LE + END_MSG,
       {{16, "before\x13" + HB}, {16, "\x13" "after\x13" + HB}, {-11, ""}}},
      {"PunctuationLineIsABreak", MSG + "a" + LE + "-----" + LE + "b" + LE + END_MSG,
       {{16, "a\x13" + BR + "\x13" "b\x13" + HB}, {-11, ""}}},
      {"ShortPunctuationKept", MSG + "a" + LE + "-" + LE + END_MSG,
       {{16, "a\x13-\x13" + HB}, {-11, ""}}},
      {"ControlBytesAndLoneBarDropped", MSG + "a\x01|b" + LE + END_MSG,
       {{16, "ab\x13" + HB}, {-11, ""}}},
      {"QuotedPassageWithoutName",
       MSG + "Hi " + citeOpen(">") + LONG_LE + " one" + "   two" + " \x12" + CITE_END + "bye" + LE +
           END_MSG,
       {{16, "Hi \x13" + BR + " one   two" + BR + "\x12" "bye\x13" + HB}, {-11, ""}}},
      {"QuotedPassageWithName",
       MSG + "Hi " + citeOpen("Bob>") + LONG_LE + " one" + " \x12" + CITE_END + END_MSG,
       {{16, "Hi \x13" + BR + "Bob:" + BR + " one" + BR + "\x12" + HB}, {-11, ""}}},
      {"IncludedMessageAnnounced",
       MSG + "Intro" + LE + E + "[message t=inc]" + HDR + field('f', " Bob") + END_HDR + "in" + LE +
           E + "[\\message t=inc]" + "out" + LE + END_MSG,
       {{16, "Intro\x13" + HB},
        {16, PH_ATTACH + HB},
        {3, "\x1C Bob" + BR},
        {16, "in\x13" + HB},
        {16, PH_ATTACH_END + HB},
        {16, "out\x13" + HB},
        {-11, ""}}},
      {"ForwardedMessageAnnounced",
       MSG + E + "[message t=fwd]" + "fw" + LE + E + "[\\message t=fwd]" + END_MSG,
       {{16, PH_FWD + HB}, {16, "fw\x13" + HB}, {16, PH_FWD_END + HB}, {-11, ""}}},
      {"EscapesKept", MSG + "a " + E + "m0" + E + "m2b " + E + "c " + E + "/x y" + E + "/ z" + LE +
                          END_MSG,
       {{16, "a " + E + "m0" + E + "m2b " + E + "c " + E + "/x y" + E + "/ z\x13" + HB},
        {-11, ""}}},
      {"NativeFieldsAndQuote",
       MSG + HDR + field('f', " " + codePage("李明") + " <li@example.cn>") +
           field('s', " " + codePage(em::kBig5 ? "會議" : "会议")) + END_HDR + codePage("你好") + citeOpen(codePage("王芳") + ">") +
           LONG_LE + " " + codePage("收到") + " \x12" + CITE_END + END_MSG,
       {{3, "\x1C " + codePage("李明") + " " + ad("li@example.cn") + BR},
        {5, "\x1C " + codePage(em::kBig5 ? "會議" : "会议") + BR},
        {16, codePage("你好") + "\x13" + BR + codePage("王芳") + ":" + BR + " " + codePage("收到") + BR +
                 "\x12" + HB},
        {-11, ""}}},
      {"UnlistedTagIsABreak", MSG + "a" + E + "[xyz q]b" + LE + END_MSG,
       {{16, "a" + BR + "b\x13" + HB}, {-11, ""}}},
  };
}

TEST_F(LexTest, RuleGroupsAtEveryPieceSize) {
  for (const LexCase& c : lexCases()) {
    SCOPED_TRACE(c.name);
    // Piece size 1 puts a boundary inside each tag, escape and two-byte character, yet the
    // expected steps are the same as for the other sizes.
    for (size_t piece : {size_t(1), size_t(7), size_t(0)}) {
      SCOPED_TRACE(piece);
      ASSERT_TRUE(build());
      script(c.input, piece);
      Steps s = run();
      // Compared as text, so that a failure prints the entire run with its control bytes.
      EXPECT_EQ(showSteps(s), showSteps(c.steps));
      dropScanner();
    }
  }
}

// Native text of each build next to addresses, smileys and bars: characters whose trail byte is
// 0x40, 0x5C, 0x7C or 0x5B stay whole and never start an address or a smiley.
struct Native {
  const char *at, *backslash, *bar, *bracket;
};
// The same trail bytes belong to different characters in each code page, so the set follows the
// build.
const Native kNative = em::kBig5 ? Native{"一", "功", "四", "加"} : Native{"獲", "玕", "瑋", "琜"};

TEST_F(LexTest, TrailBytesNextToAddressesSmileysAndBars) {
  const std::string at = codePage(kNative.at), bs = codePage(kNative.backslash),
                    bar = codePage(kNative.bar), br = codePage(kNative.bracket);
  // The name ends in trail bytes 0x5C and 0x7C, which as single bytes would be a backslash and a
  // bar. With an address right behind it, the bracket must open at x and leave the name whole.
  const std::string name = codePage("王") + bs + bar;
  struct Case {
    const char* name;
    std::string input, output;
    int code;
  };
  // In the second case the real bar at the end is dropped, while the 0x7C inside the character
  // before it stays.
  const std::vector<Case> cases = {
      {"NameGluedToAddress", MSG + HDR + field('f', " " + name + "x@y.cn") + END_HDR,
       "\x1C " + name + ad("x@y.cn") + BR, 3},
      {"TrailAtBeforeI", MSG + at + ":I" + br + "]" + bar + "I " + bar + "|" + LE + END_MSG,
       at + ":I" + br + "]" + bar + "I " + bar + "\x13" + HB, 16},
      {"FreeSmileyAfterCharacterIsGlued", MSG + at + ":-) x" + LE + END_MSG,
       at + ":-) x\x13" + HB, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {size_t(1), size_t(0)}) {
      ASSERT_TRUE(build());
      script(c.input, piece);
      Steps s = run();
      ASSERT_GE(s.size(), 2u);
      EXPECT_EQ(s[0].first, c.code);
      EXPECT_EQ(hex(s[0].second), hex(c.output));
      dropScanner();
    }
  }
}

// The labels in the build's own code page when only marks are wanted, and the attribution's
// joiner: a name quoted inside a name's quote.
TEST_F(LexTest, TextLabelsAndAttributionInTheBuildsCodePage) {
  ASSERT_TRUE(build());
  scanner->toggleMarkOnly();
  script(MSG + E + "[message t=inc]x" + LE + E + "[\\message t=inc]" + E + "[message t=fwd]y" + LE +
             E + "[\\message t=fwd]" + "z" + citeOpen("Ann>Bob>") + LONG_LE + "q" + CITE_END +
             END_MSG,
         0);
  const std::string joiner = " " + codePage(em::kBig5 ? "寫" : "写") + " " + codePage("道") + " ";
  // The prefix Ann>Bob> comes out turned round: Bob, the joiner, Ann and a colon.
  const std::string all = text(run());
  EXPECT_EQ(hex(all), hex(codePage("附件") + HB + "x\x13" + HB + codePage(em::kBig5 ? "附件結束" : "附件结束") +
                          HB + codePage(em::kBig5 ? "原始郵件" : "原始邮件") + HB + "y\x13" + HB +
                          codePage(em::kBig5 ? "原始郵件結束" : "原始邮件结束") + HB + "z\x13" + BR +
                          "Bob" + joiner + "Ann:" + BR + "q" + BR + "\x12" + HB));
}

// With smileydel a free smiley goes, a glued one stays.
TEST_F(LexTest, SmileyDeletedWhenAskedUnlessGlued) {
  ASSERT_TRUE(build());
  scanner->toggleSmileyDel();
  script(MSG + "a :-) b:) :)" + LE + END_MSG, 3);
  // The first and last smileys stand free and go but leave their blanks, hence two between a and
  // b; b:) touches a letter and stays.
  EXPECT_EQ(hex(text(run())), hex("a  b:) \x13" + HB));
}

// Spell mode and spelling escapes: no address brackets, no digit spacing; a refused read mode
// changes nothing.
TEST_F(LexTest, ReadModesAndSpelling) {
  const std::string in = MSG + HDR + field('f', " a@b.cn 12") + END_HDR + END_MSG;
  ASSERT_TRUE(build());
  // 7 is refused with 2, so the run below still shows sentence mode: brackets around the address,
  // and 12 read as 1 2.
  EXPECT_EQ(scanner->setReadMode(7), 2);
  script(in, 0);
  EXPECT_EQ(hex(run()[0].second), hex("\x1C " + ad("a@b.cn") + " 1 2" + BR));
  dropScanner();
  ASSERT_TRUE(build());
  EXPECT_EQ(scanner->setReadMode(0), 0);
  script(in, 0);
  EXPECT_EQ(hex(run()[0].second), hex("\x1C a@b.cn 12" + BR));
  // A reset keeps the read mode; a reset of everything brings sentence mode back.
  ASSERT_EQ(scanner->reset(), 0);
  reader.reset();
  script(in, 0);
  EXPECT_EQ(hex(run()[0].second), hex("\x1C a@b.cn 12" + BR));
  ASSERT_EQ(scanner->resetAll(), 0);
  reader.reset();
  script(in, 0);
  EXPECT_EQ(hex(run()[0].second), hex("\x1C " + ad("a@b.cn") + " 1 2" + BR));
  dropScanner();
  ASSERT_TRUE(build());
  // Here an escape in the text switches spelling on while the read mode is left alone; the escape
  // is copied and the address behind it stays bare.
  script(MSG + HDR + field('f', " " + E + "\\spell=on\\a@b.cn") + END_HDR + END_MSG, 0);
  EXPECT_EQ(hex(run()[0].second), hex("\x1C " + E + "\\spell=on\\a@b.cn" + BR));
}

// A pause of the upstream in mid-sentence: the finished part goes out (17) and the unfinished
// part comes back at the start of the next step; in spell mode the step ends with a break.
TEST_F(LexTest, PauseCarriesTheUnfinishedSentenceOver) {
  ASSERT_TRUE(build());
  const std::string first = MSG + "one tw";
  // The piece size equals the length of the first part, so the pause falls exactly between "tw"
  // and "o three".
  script(first + "o three" + LE + END_MSG, first.size());
  pauseAfter(1);
  Steps s = run();
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(showSteps(Steps(s.begin(), s.begin() + 2)), showSteps({{17, "one "}, {16, "two three\x13" + HB}}));
  dropScanner();

  ASSERT_TRUE(build());
  scanner->setReadMode(0);
  script(MSG + "ab" + "cd" + LE, MSG.size() + 2);
  pauseAfter(1);
  s = run();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[0].first, 1);
  EXPECT_EQ(hex(s[0].second.substr(s[0].second.size() - 2)), hex(BR));
  // Equal first and last places mean that cd does not occur twice: text read after the pause must
  // not be repeated.
  EXPECT_EQ(hex(text(s)).find("cd"), hex(text(s)).rfind("cd"));
}

// A window below 128 bytes is no window; carried-over text longer than the next window comes
// in parts (6) before the scanner reads on.
TEST_F(LexTest, SmallWindowsAndCarryOverInParts) {
  ASSERT_TRUE(build());
  const std::string word(190, 'x');
  script(MSG + word + "y z" + LE + END_MSG, MSG.size() + word.size());
  pauseAfter(1);
  std::vector<uint8_t> buf(2048);
  em::MarkerList got;
  got.copySettings(list);
  uint32_t n = 0;
  EXPECT_EQ(scanner->step(buf.data(), 127, &n, &got), em::kFailed);
  // The 190 bytes fit the window but belong to an unfinished word, so they move to the carry-over,
  // which holds 256, and the step reports a pause with no output.
  EXPECT_EQ(scanner->step(buf.data(), 250, &n, &got), -2);   // all of it is unfinished
  EXPECT_EQ(n, 0u);
  // A window of 150 gives 149 bytes, one of which is held back: 148 go out now and the other 42
  // with the next step.
  EXPECT_EQ(scanner->step(buf.data(), 150, &n, &got), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), n), std::string(148, 'x'));
  Steps rest = run();
  EXPECT_EQ(hex(text(rest)), hex(std::string(42, 'x') + "y z\x13" + HB));
  got.releaseAll();
}

// A long text is cut near the high-water mark at blanks; nothing is lost and no piece exceeds
// the window.
TEST_F(LexTest, LongTextInPiecesBelowTheWindow) {
  std::string body;
  for (int i = 0; i < 600; ++i) body += "word" + std::to_string(i % 10) + " ";
  // 600 words of 6 bytes make 3600, several windows' worth at each size. The high-water marks are
  // 171, 797 and 800, the last one held at its ceiling.
  for (uint32_t window : {200u, 928u, 1025u}) {
    SCOPED_TRACE(window);
    ASSERT_TRUE(build());
    script(MSG + body + LE + END_MSG, 500);
    Steps s = run(window);
    std::string all;
    for (auto& p : s) {
      EXPECT_LT(p.second.size(), window);
      all += p.second;
    }
    EXPECT_EQ(s.back().first, em::kStageEnd);
    const std::string want = body + "\x13" + HB;
    // Walks to the first differing byte, so that a failure prints the surroundings of the fault;
    // the check passes when the expected text is matched to its end.
    size_t d = 0;
    while (d < all.size() && d < want.size() && all[d] == want[d]) ++d;
    EXPECT_EQ(d, want.size()) << hex(all.substr(d > 20 ? d - 20 : 0, 60)) << " / " << showSteps(s);
    dropScanner();
  }
}

// Markers of stage A follow their text through deleted tags and an address put in brackets.
TEST_F(LexTest, MarkersFollowTheirText) {
  const std::string in = MSG + HDR + field('f', " a@b.cn") + END_HDR + "xy" + LE + END_MSG;
  ASSERT_TRUE(build());
  script(in, 5);
  up.markers = {{uint32_t(in.find("a@b")), 22}, {uint32_t(in.find("y")), 22}};
  Steps s = run();
  ASSERT_EQ(marks.size(), 2u);
  const std::string fieldOut = "\x1C " + ad("a@b.cn") + BR;
  // Two bytes open the field and three open the bracket, so the address begins at 5.
  EXPECT_EQ(marks[0].second, 5u);                        // the address's first character
  // The field's piece is 16 bytes long, so x is at 16 and y at 17, counted over both pieces.
  EXPECT_EQ(marks[1].second, fieldOut.size() + 1);       // "y" in the next piece
}

// Mail-like bytes from a fixed seed: every text ends, and the pieces of the host change nothing.
TEST_F(LexTest, RandomMailLikeTextEndsTheSameAtEveryPieceSize) {
  const std::vector<std::string> parts = {
      MSG, END_MSG, HDR, END_HDR, field('f', " A <a@b.cn>"), field('s', " S"), field('d', " D"),
      "\x1C", citeOpen("Bob>"), CITE_END, E + "[message t=inc]", E + "[\\message t=fwd]",
      LE, LONG_LE, "\n", " ", ":-)", "[]", "|", "x@y.cn", "begin 644 f\n", "end\n", "-----",
      E + "/", E + "m0", E + "m2", E + "[", "]", "\"", "(", "12 ", codePage("中文"),
      codePage(kNative.bar), codePage(kNative.bracket), "\x01", "word", "\r\n"};
  uint32_t seed = 2026;
  for (int round = 0; round < 40; ++round) {
    std::string in;
    for (int i = 0; i < 60; ++i) {
      // The generator relies on unsigned wrap-around. The choice below takes the upper bits, since
      // the low bits of such a generator repeat in short cycles.
      seed = seed * 1103515245u + 12345u;
      in += parts[(seed >> 16) % parts.size()];
    }
    SCOPED_TRACE(hex(in));
    std::string first;
    for (size_t piece : {size_t(0), size_t(1), size_t(13)}) {
      ASSERT_TRUE(build());
      script(in, piece);
      Steps st = run(928, 5000);
      EXPECT_EQ(st.back().first, em::kStageEnd);
      EXPECT_GT(text(st).size(), 20u);
      // The run at piece size 0 is the yardstick. The step codes and the places of the cuts must
      // agree too, not just the joined text.
      if (piece == 0) first = showSteps(st);
      else EXPECT_EQ(showSteps(st), first);
      dropScanner();
    }
  }
}

// Every allocation failed in turn: a failure or the whole text, and nothing left behind.
TEST_F(LexTest, EveryAllocationFailedInTurn) {
  const std::string in = MSG + HDR + field('f', " Ann <a@b.cn>") + END_HDR + "so :-) ok" + LE +
                         END_MSG;
  for (size_t n = 1; n < 150; ++n) {
    SCOPED_TRACE(n);
    // A small n can strike inside build, which then returns false; a larger one strikes during the
    // run, or not at all when fewer allocations are made.
    coresvc_HeapFailAt(heap(), n);
    if (build()) {
      script(in, 4);
      up.markers = {{3, 22}};
      Steps s = run(928, 200);
      // run goes on past -2, so that code can come last only when the 200 steps are used up, and
      // it is not accepted here.
      EXPECT_TRUE(s.back().first == em::kStageEnd || s.back().first < -2) << s.back().first;
    }
    coresvc_HeapFailAt(heap(), 0);
    dropScanner();
  }
}

}  // namespace

#include "fake_normaliser.h"
#include "ifbroker/host.h"

namespace {

// Stage D with the block scanner and a fake normaliser that echoes each piece: the field codes
// of the scanner bring the announcements of the fields, and the text reaches its end.
class BlockStageTest : public ScanTest {
 protected:
  void SetUp() override {
    fake::wire(fake);
    // The fake is registered before the client is created, and the client is in the table before
    // the stage is built, so that each is in place when the next is set up.
    ASSERT_EQ(ifbroker_RegisterTable(engine_.broker(), em::kNormaliserName, &fake.table), 0u);
    client = em::clientCreate(engine_.rsrc1(), engine_.rsrc2(), &spec, this, true);
    ASSERT_NE(client, nullptr);
    table[em::kStClient] = client;
    build(&em::newBlockNormalisationStage);
  }
  void TearDown() override {
    drop();
    em::clientDestroy(client);
    ScanTest::TearDown();
  }
  // Gathers the output until the stage reports something other than 0, or for 200 calls. The slots
  // go back to the pool on each round, the last included, and the marker list is emptied before it
  // is passed in again.
  std::string pullAll(int* result) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
      em::PoolBuffer* slots[2] = {};
      uint32_t count = 2;
      list.releaseAll();
      *result = stage->Process(nullptr, slots, &count, 1024, &list, 0);
      if (*result == 0 && slots[0])
        text.append(reinterpret_cast<char*>(slots[0]->data()), slots[0]->length);
      pool.put(slots, 2);
      if (*result != 0) break;
    }
    list.releaseAll();
    return text;
  }

  fake::FakeNormaliser fake;
  em::StdppClient* client = nullptr;
};

TEST_F(BlockStageTest, FieldsAreAnnouncedAndTheTextEnds) {
  const std::string ann = "\x1B/#";
  const std::string emptySubject = ann + "meI2-\xEFO\xFB" "2-*Zu3-ti2#\x1B/\x1B" "e";
  const std::string date = ann + "r\xEE" "4-qi1#\x1B/\x1B" "e";
  script(MSG + HDR + field('s', "") + field('d', " Sat") + END_HDR + "body" + LE + END_MSG, 9);
  int result = 0;
  const std::string got = pullAll(&result);
  EXPECT_EQ(result, em::kStageEnd);
  const size_t e = got.find(emptySubject), d = got.find(date), b = got.find("body");
  EXPECT_NE(e, std::string::npos) << hex(got);
  EXPECT_NE(d, std::string::npos) << hex(got);
  EXPECT_NE(got.find(" Sat", d), std::string::npos) << hex(got);
  EXPECT_LT(d, b);
  // The first tag left in the output must be the one that opens the date, so the message, header
  // and field tags before it were consumed.
  EXPECT_EQ(got.find(E + "[", 0), got.find(DATE_ON)) << "only the date's own tags stay";
}

}  // namespace
