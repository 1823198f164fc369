// The scanner's rules and actions, one table row per rule group: input (UTF-8, turned into the
// build's code page) -> what each scan hands over ("result|text|markers", markers as
// type@source+length/output+length=value).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

// Runs short inputs through the scanner and compares what each scan hands over with literal
// expected strings. The table tests pass their rows to check, which converts the input, drains a
// new scanner over it through run and compares the joined lines, so rows share no state and can
// stand in any order. Offsets and lengths in the expected strings count bytes of the build's code
// page, two to a Chinese character, while the text between the bars is shown as UTF-8. The last
// two tests look at the start conditions, at the end of the input and during a pause.
#define ESC "\033"

namespace {

using scan_test::Feed;
using scan_test::Scanner;
using stdpp_test::cp;

// In read mode 1 the scans end at sentences, in read mode 4 at line feeds, as the rows for "ab.
// cd" and "a.\nb" show. The last entry of scans is the empty scan after the end of the input: its
// type 4 marker has length 0 and stands where the source and output counts stopped.
struct Row {
  const char* name;
  std::string input;   // UTF-8
  int16_t readMode;
  std::vector<std::string> scans;
};

// Takes bytes already in the code page. The feed lives only as long as this call, so whatever the
// scanner gave back to it is copied out through givenBack; pass null when that does not matter.
std::vector<std::string> run(const std::string& bytes, int16_t readMode, std::string* givenBack = nullptr) {
  Feed f;
  f.text = bytes;
  Scanner s(f, readMode);
  auto lines = s.all();
  if (givenBack) *givenBack = f.givenBack;
  return lines;
}

// A line feed after each entry keeps runs with a different number of scans unequal and lets a
// failed comparison print one scan per line.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

// Only the input goes through cp; the expected lines stay UTF-8 because the scanner harness shows
// its text that way.
void check(const Row& r) {
  SCOPED_TRACE(r.name);
  EXPECT_EQ(joined(run(cp(r.input), r.readMode)), joined(r.scans));
}

// Numbers out of range are treated in two ways here. Settings are clamped: RATE_WPM=5000 gives
// 1000, VOL=300 gives 100 and pitch=0 gives 1. Mark numbers above 4294967295 give no marker at
// all, so of the three marks in that row one is left.
TEST(ScannerRules, Escapes) {
  // In the first row the escape fills 17 source bytes after the "a" and yields no text, hence
  // 9@1+17/1+0=500: source 1, output 1, output length 0. The words on both sides join into one
  // segment, 8@0+19/0+2=21. A scan made of escapes alone hands over a single blank, which is why
  // such rows expect "0| |" and an output length of 1.
  const Row rows[] = {
      {"pause with blanks and a unit; the words around it are one segment",
       "a" ESC "\\ PAUSE = 500ms\\b", 1,
       {"0|ab|4@0+19/0+2=3 8@0+19/0+2=21 9@1+17/1+0=500", "0||4@19+0/2+0=3"}},
      {"pause keyword in lower case", ESC "\\pause=7\\", 1,
       {"0| |4@0+10/0+1=3 9@0+10/0+0=7", "0||4@10+0/1+0=3"}},
      {"pause with letters is the break keyword and skipped bytes", ESC "\\PAUSE=abc\\x", 1,
       {"0|x|4@0+13/0+1=3 6@0+12/0+0=0 8@12+1/0+1=21", "0||4@13+0/1+0=3"}},
      {"pronunciation", ESC "\\PRN=ni3\\", 1,
       {"0| |4@0+10/0+1=3 10@0+10/0+0=\"\\x1B\\PRN=ni3\\\"", "0||4@10+0/1+0=3"}},
      {"pronunciation in lower case", "a" ESC "\\prn=x\\", 1,
       {"0|a|4@0+9/0+1=3 8@0+1/0+1=21 10@1+8/1+0=\"\\x1B\\prn=x\\\"", "0||4@9+0/1+0=3"}},
      {"empty pronunciation is the break keyword", ESC "\\PRN=\\", 1,
       {"0| |4@0+7/0+1=3 6@0+7/0+0=0", "0||4@7+0/1+0=3"}},
      {"domain with a name", ESC "\\DOMAIN = med\\a", 1,
       {"0|a|4@0+16/0+1=3 16@0+15/0+0=\"med\" 8@15+1/0+1=21", "0||4@16+0/1+0=3"}},
      {"domain with an empty name", ESC "\\DOMAIN=\\a", 1,
       {"0|a|4@0+11/0+1=3 16@0+10/0+0=\"\" 8@10+1/0+1=21", "0||4@11+0/1+0=3"}},
      {"domain without equals ends it", ESC "\\domain\\a", 1,
       {"0|a|4@0+10/0+1=3 35@0+9/0+0=0 8@9+1/0+1=21", "0||4@10+0/1+0=3"}},
      {"short pause, long pause, read mode with the digit 0",
       "a" ESC "P0" ESC "H0" ESC "M0" "b", 1,
       {"0|ab|4@0+11/0+2=3 8@0+11/0+2=21 9@1+3/1+0=100 9@4+3/1+0=1 25@7+3/1+0=3",
        "0||4@11+0/2+0=3"}},
      {"mark numbers up to 4294967295", ESC "N4294967295" ESC "N4294967296" ESC "\\MRK=12345678901\\a", 1,
       {"0|a|4@0+43/0+1=3 38@0+12/0+0=4294967295 8@42+1/0+1=21", "0||4@43+0/1+0=3"}},
      {"numbers saturate before the clamp", ESC "\\PAUSE=99999999999\\" ESC "\\RATE=99999999999\\", 1,
       {"0| |4@0+39/0+1=3 9@0+20/0+0=4294967295 23@20+19/0+0=100", "0||4@39+0/1+0=3"}},
      {"settings and their clamps", ESC "R0" ESC "I12" ESC "V7" ESC "S0" ESC "W12" ESC "B3" ESC "T4" ESC "Tc" ESC "TF" ESC "Af", 1,
       {"0| |4@0+32/0+1=3 22@0+3/0+0=1 19@3+4/0+0=9 31@7+3/0+0=7 26@10+3/0+0=1 33@13+4/0+0=9 "
        "36@17+3/0+0=3 37@20+3/0+0=4 37@23+3/0+0=12 37@26+3/0+0=15 14@29+3/0+0=102",
        "0||4@32+0/1+0=3"}},
      {"keyword settings", ESC "\\CHR=whisper\\" ESC "\\pitch=0\\" ESC "\\RATE_WPM=5000\\" ESC "\\VOL=300\\" ESC "\\TONE=b\\" ESC "\\POS=n\\" ESC "\\ART=P\\" ESC "\\BEEP=4\\" ESC "\\WAIT=2\\" ESC "\\S=0\\", 1,
       {"0| |4@0+99/0+1=3 15@0+14/0+0=8 20@14+10/0+0=1 24@24+16/0+0=1000 32@40+10/0+0=100 "
        "37@50+9/0+0=11 34@59+8/0+0=110 14@67+8/0+0=80 36@75+9/0+0=4 33@84+9/0+0=2 26@93+6/0+0=1",
        "0||4@99+0/1+0=3"}},
      {"quotation marks and part of speech", ESC "\"" ESC "\\ \"\\" ESC "@v", 1,
       {"0| |4@0+10/0+1=3 11@0+2/0+0=0 11@2+5/0+0=0 34@7+3/0+0=118", "0||4@10+0/1+0=3"}},
      {"no code after ESC: the letter is text", ESC "Xab", 1,
       {"0|Xab|4@0+4/0+3=3 8@1+3/0+3=21", "0||4@4+0/3+0=3"}},
      {"unknown keyword skipped; empty escape", ESC "\\FOO=1\\" ESC "\\ \\a", 1,
       {"0|a|4@0+13/0+1=3 8@12+1/0+1=21", "0||4@13+0/1+0=3"}},
      {"a second TN with the same name adds nothing and extends nothing",
       ESC "\\TN=spell\\" ESC "\\tn=SPELL\\a", 1,
       {"0|a|4@0+23/0+1=3 28@0+11/0+0=\"spell\" 8@22+1/0+1=21", "0||4@23+0/1+0=3"}},
      {"RST while normal gives the reset mark only", ESC "\\RST\\a", 1,
       {"0|a|4@0+7/0+1=3 17@0+6/0+0=0 8@6+1/0+1=21", "0||4@7+0/1+0=3"}},
      {"word break before the next Chinese run only", ESC "\\WB\\中文 中", 1,
       {"0|中文 中|4@0+12/0+7=3 8@5+7/0+7=20 3@5+0/0+0=0", "0||4@12+0/7+0=3"}},
      {"keyword P after text ends the sentence; its mark begins the next scan",
       "ab" ESC "\\P\\cd", 1,
       {"1|ab|4@0+2/0+2=1 8@0+2/0+2=21", "0|cd|4@2+6/2+2=3 6@2+4/2+0=0 8@6+2/2+2=21",
        "0||4@8+0/4+0=3"}},
      {"C cancels a sentence end (the escape joins the words); E ends the sentence",
       "ab." ESC "C" "cd" ESC "E" "ef", 1,
       {"1|ab.cd|4@0+9/0+5=1 8@0+7/0+5=21", "0|ef|4@9+2/5+2=3 8@9+2/5+2=21", "0||4@11+0/7+0=3"}},
  };
  for (const Row& r : rows) check(r);
}

// A hand-off ends the scan at once, and the bytes after the name go back to the feed so that the
// next reader can start there. The backslash behind the name is among them.
TEST(ScannerRules, HandOffGivesTheRestBack) {
  for (const char* input : {"ab" ESC "\\PP=mail\\rest", "ab" ESC "%mail\\rest"}) {
    SCOPED_TRACE(input);
    std::string back;
    auto lines = run(input, 1, &back);
    ASSERT_FALSE(lines.empty());
    // The long and the short form of the escape differ in source length, so the marker positions
    // are not compared, just the parts that both forms share.
    EXPECT_EQ(lines[0].substr(0, 5), "0|ab|");
    EXPECT_NE(lines[0].find("2@"), std::string::npos);
    EXPECT_NE(lines[0].find("=\"mail\""), std::string::npos);
    EXPECT_NE(lines[0].find("4@0+"), std::string::npos);
    EXPECT_EQ(back, "\\rest");
  }
}

TEST(ScannerRules, Text) {
  // Positions run on from scan to scan: after "ab. " the second scan of "ab. cd" starts at source
  // 4 but output 3, as the blank was dropped. Western text has a marker of length 0 that is stated
  // again at the start of the next scan (8@6+0/3+0=32). In the last row the long word, its full
  // stop and the blank yield nothing, so "ab" begins at source 131 and output 0, and the sentence
  // end without text does not end the scan.
  const Row rows[] = {
      {"sentence end in condition 0: word, full stop, blank, word", "ab. cd", 1,
       {"1|ab.|4@0+4/0+3=0 8@0+3/0+3=21", "0|cd|4@4+2/3+2=3 8@4+2/3+2=21", "0||4@6+0/5+0=3"}},
      {"sentence end in condition 1", ESC "/ab. cd", 1,
       {"1|ab.|4@0+6/0+3=0 8@0+0/0+0=32", "0|cd|4@6+2/3+2=3 8@6+0/3+0=32", "0||4@8+0/5+0=3"}},
      {"no sentence end in condition 1 across a line feed", ESC "/a.\nb", 1,
       {"0|a.b|4@0+6/0+3=3 8@0+0/0+0=32", "0||4@6+0/3+0=3"}},
      {"unit end in condition 2 at the line feed", "a.\nb", 4,
       {"2|a.|4@0+3/0+2=2 8@0+2/0+2=21", "0|b|4@3+1/2+1=3 8@3+1/2+1=21", "0||4@4+0/3+0=3"}},
      {"blank line ends a sentence in condition 0", "ab\n\ncd", 1,
       {"2|ab|4@0+4/0+2=0 8@0+2/0+2=21", "0|cd|4@4+2/2+2=3 8@4+2/2+2=21", "0||4@6+0/4+0=3"}},
      {"words separated by a blank are two segments", "ab cd", 1,
       {"0|abcd|4@0+5/0+4=3 8@0+2/0+2=21 8@3+2/2+2=21", "0||4@5+0/4+0=3"}},
      {"address followed by two full stops", "a@b.cn..", 1,
       {"1|a@b.cn..|4@0+8/0+8=3 8@0+6/0+6=17 8@6+2/6+2=21", "0||4@8+0/8+0=3"}},
      {"address in brackets with a comma in condition 2", "(a@b.cn),", 4,
       {"0|(a@b.cn),|4@0+9/0+9=3 8@0+1/0+1=21 8@1+6/1+6=17 8@7+2/7+2=21", "0||4@9+0/9+0=3"}},
      {"URL is not a word", "http://x.org/a b", 1,
       {"0|http://x.org/ab|4@0+16/0+15=3 8@0+14/0+14=18 8@15+1/14+1=21", "0||4@16+0/15+0=3"}},
      {"Chinese run across a line break; Chinese punctuation ends the sentence", "中\r\n文。a", 1,
       {"1|中\\x0D\\x0A文。|4@0+8/0+8=0 8@0+6/0+6=20 8@6+2/6+2=20", "0|a|4@8+1/8+1=3 8@8+1/8+1=21",
        "0||4@9+0/9+0=3"}},
      {"zhuyin", "ㄅㄆ", 1, {"0|ㄅㄆ|4@0+4/0+4=3 8@0+4/0+4=34", "0||4@4+0/4+0=3"}},
      {"zhuyin with the five tone marks", "ㄅㄚˉㄅㄚˊㄅㄚˇㄅㄚˋㄅㄚ˙", 1,
       {"0|ㄅㄚˉㄅㄚˊㄅㄚˇㄅㄚˋㄅㄚ˙|4@0+30/0+30=3 8@0+30/0+30=34", "0||4@30+0/30+0=3"}},
      {"raw span keeps its bytes; raw-line span folds blanks", ESC "/+a  b" ESC "/+" ESC "/>c  \nd" ESC "/>", 1,
       {"0|a  bc d|4@0+21/0+7=3 8@0+10/0+4=33 8@10+11/4+3=32803", "0||4@21+0/7+0=3"}},
      {"TE block", ESC "[TE]a b" ESC "[\\TE]", 1,
       {"0|a b|4@0+14/0+3=3 7@0+5/0+0=1 7@8+6/3+0=0", "0||4@14+0/3+0=3"}},
      {"over-long word dropped: the empty sentence does not end the scan",
       std::string(129, 'x') + ". ab", 1,
       {"0|ab|4@0+133/0+2=3 8@131+2/0+2=21", "0||4@133+0/2+0=3"}},
  };
  for (const Row& r : rows) check(r);
}

// Double-byte characters whose trail byte is "\", "|", "[" or "]" stay whole.
TEST(ScannerRules, TrailBytesThatLookLikeMarkup) {
#if STDPP_GB
  // Written as bytes because the character pairs differ between the two code pages; the second
  // byte of each pair is 5C, 7C, 5B and 5D in turn.
  const std::string chars = "\xB0\x5C\xB0\x7C\xB0\x5B\xB0\x5D";
#else
  const std::string chars = "\xA5\x5C\xA4\x7C\xA4\x5B\xA4\x5D";
#endif
  // The four pairs must form one Chinese segment of 8 bytes, followed by the Latin "a" at offset
  // 8. A scanner that looked at single bytes would break the run at the second byte of a pair.
  auto lines = run(chars + "a", 1);
  ASSERT_EQ(lines.size(), 2u);
  // The shown text depends on the code page, so the test searches for the markers, which are the
  // same in both builds.
  EXPECT_NE(lines[0].find("|4@0+9/0+9=3 8@0+8/0+8=20 8@8+1/8+1=21"), std::string::npos);
  EXPECT_EQ(lines[0].substr(0, 2), "0|");
}

TEST(ScannerRules, NumberWithMiddleDot) {
  // In the GB build the dot belongs to the number and the 6 bytes stay one segment. In the other
  // build it acts as punctuation that ends a sentence, so the first scan stops after 4 bytes and
  // the last digit comes in a scan of its own.
  auto lines = run(cp("三·五"), 1);
#if STDPP_GB
  EXPECT_EQ(joined(lines), "0|三·五|4@0+6/0+6=3 8@0+6/0+6=20\n0||4@6+0/6+0=3\n");
#else
  EXPECT_EQ(joined(lines),
            "1|三·|4@0+4/0+4=0 8@0+2/0+2=20 8@2+2/2+2=20\n0|五|4@4+2/4+2=3 8@4+2/4+2=20\n"
            "0||4@6+0/6+0=3\n");
#endif
}

// Every start condition at the end of the input hands over what it has.
TEST(ScannerRules, EndOfInputInEveryCondition) {
  // The field cond serves as the trace label of a failed row. Where the input stops inside an
  // escape, text holds just what came before it, since an unfinished escape adds no text.
  struct EofRow {
    int cond;
    std::string input;
    int16_t readMode;
    int result;
    std::string text;
  };
  const EofRow rows[] = {
      {SC_TEXT, "ab", 1, 0, "ab"},
      {SC_WEST, ESC "/ab", 1, 0, "ab"},
      {SC_TERM, "ab", 4, 0, "ab"},
      {SC_TERMWEST, ESC "/ab", 4, 0, "ab"},
      {SC_SENT, "ab.", 1, 1, "ab."},
      {SC_WSENT, ESC "/ab.", 1, 1, "ab."},
      {SC_WSENTB, ESC "/ab. ", 1, 1, "ab."},
      {SC_SHORT, "ab" ESC, 1, 0, "ab"},
      {SC_KEYWORD, "ab" ESC "\\", 1, 0, "ab"},
      {SC_KEYREST, "ab" ESC "\\XYZ=1", 1, 0, "ab"},
      {SC_RAW, "ab" ESC "/+cd", 1, 0, "abcd"},
      {SC_RAWLINE, "ab" ESC "/>cd", 1, 0, "abcd"},
      {SC_TE, "ab" ESC "[TE]cd", 1, 0, "abcd"},
      {SC_AUDIO, "ab" ESC "\\AUDIO=\"x.wav", 1, 0, "ab"},
  };
  for (const EofRow& r : rows) {
    SCOPED_TRACE(r.cond);
    Feed f;
    f.text = r.input;
    Scanner s(f, r.readMode);
    auto lines = s.all();
    ASSERT_GE(lines.size(), 2u);
    // The final line is the empty scan after the end, so the line before it is the scan that the
    // end of input closed.
    const std::string& last = lines[lines.size() - 2];
    // The search starts at index 2, just behind the one-digit result and its bar, and so finds the
    // bar that closes the text. For "0|ab|4@..." this leaves "0|ab|".
    EXPECT_EQ(last.substr(0, last.find('|', 2) + 1),
              std::to_string(r.result) + "|" + r.text + "|");
    // txt_EndOfInput passes 3 to st_End whatever the condition was, and that value shows up in the
    // type 4 marker.
    EXPECT_NE(last.find("=3"), std::string::npos);
    EXPECT_EQ(lines.back().substr(0, 3), "0||");
  }
}

// Condition reached before the end, checked with a feed that pauses there.
TEST(ScannerRules, ConditionBeforeTheEnd) {
  Feed f;
  f.text = "ab" ESC "\\XYZ=1\\cd";
  // A pause at offset 6 means that "ab", ESC and "\XY" have been delivered. The scan returns
  // without a result, and the condition can be read from the context before the rest of the
  // keyword arrives.
  f.pauses = {6};
  Scanner s(f, 1);
  EXPECT_EQ(s.scanOnce(nullptr), SCN_NO_INPUT);
  EXPECT_EQ(scnx_Start(s.ctx()), SC_KEYREST);
}

}  // namespace
