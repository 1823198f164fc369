// Raw text read through the text normaliser and the phonetic module.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "coresvc/host.h"
#include "frontend.h"
#include "stdpp/build.h"
#include "support.h"

namespace {

using stdpp_test::cp;
using stdpp_test::FrontEnd;

// Phone strings need the real scanner and readers, not the stand-ins of a partial tree.
class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (STDPP_STANDINS) GTEST_SKIP() << "scanner or readers not part of this tree";
  }
};

// A long text of the build's script with Latin words, addresses, numbers, units, dates,
// full-width digits and punctuation, quotes, escapes and blank lines.
std::string longText() {
  std::string para = cp(STDPP_GB ? "今天的天气很好，我们去公园散步吧！" : "今天的天氣很好，我們去公園散步吧！");
  std::string s;
  for (int i = 0; i < 40; ++i) {
    s += para;
    s += cp(" The quick brown fox, 3.5kg, 25%, 2024年5月1日，１２３４５。");
    s += cp("“你好”。") + "\x1b\\PAUSE=300\\" + cp("网址 http://www.example.com/a?b=1 ，信箱 a.b@example.com。\n\n");
  }
  return s;
}

TEST_F(FrontEndTest, ALongTextReadWholeAndInOneBytePiecesGivesTheSamePhones) {
  std::string text = longText();
  std::vector<std::string> whole, bytewise;
  {
    FrontEnd f;
    ASSERT_TRUE(f.ready());
    EXPECT_EQ(f.run(text, 1024, &whole), LM_INPUT_END);
  }
  {
    FrontEnd f;
    EXPECT_EQ(f.run(text, 1, &bytewise), LM_INPUT_END);
  }
  EXPECT_GT(whole.size(), 10u);
  std::string a, b;
  for (const auto& p : whole) a += p + "|";
  for (const auto& p : bytewise) b += p + "|";
  EXPECT_EQ(a, b);
}

TEST_F(FrontEndTest, WesternTextAndTeBlocksFitThePhoneticModule) {
  std::string words;
  for (int i = 0; i < 120; ++i) words += "spelled words go letter by letter ";
  for (const std::string& text :
       {"\x1b/" + words, "\x1b[TE]" + words + "\x1b[\\TE]", "\x1b/" + std::string(2000, 'w')}) {
    FrontEnd f;
    std::vector<std::string> phones;
    EXPECT_EQ(f.run(text, 1024, &phones), LM_INPUT_END);
    EXPECT_GT(phones.size(), 3u);
  }
}

TEST_F(FrontEndTest, EveryAllocationFailedInTurnThroughBothModules) {
  std::string text = longText().substr(0, 600);
  for (size_t n = 1;; ++n) {
    size_t attempts = 0;
    {
      FrontEnd f;
      ASSERT_TRUE(f.ready());
      void* heap = f.pp.engine.heap();
      size_t before = coresvc_HeapAttempts(heap);
      coresvc_HeapFailAt(heap, n);
      std::vector<std::string> phones;
      LmStatus s = f.run(text, 64, &phones);
      if (s != LM_INPUT_END) {
        EXPECT_TRUE(lm_Failed(s)) << n;
        if (f.pp.inst) f.pp.table->Stop(f.pp.inst, 1);
      }
      attempts = coresvc_HeapAttempts(heap) - before;
      coresvc_HeapFailAt(heap, 0);
      f.pp.close();
    }
    if (attempts < n) break;
  }
}

TEST_F(FrontEndTest, RandomBytesOfTheCodePageEndCleanly) {
  std::mt19937 rng(20240501);
  for (int run = 0; run < 60; ++run) {
    std::string bytes(size_t(rng() % 600), '\0');
    for (char& c : bytes) {
      uint32_t r = rng() % 100;
      // Mostly double-byte characters of the code page, with ASCII, escapes and stray bytes.
      c = char(r < 55 ? 0xA1 + rng() % 0x5E : r < 85 ? 0x20 + rng() % 0x5F : r < 88 ? 0x1B
                                                                             : rng() % 256);
    }
    FrontEnd f;
    std::vector<std::string> phones;
    LmStatus s = f.run(bytes, 1 + rng() % 64, &phones);
    EXPECT_TRUE(s == LM_INPUT_END || lm_Failed(s)) << run;
    // Chunks that fail downstream must not be the normaliser's: its chunks always fit.
    EXPECT_NE(s, LM_PP_E_INTERNAL) << run;
    f.pp.close();
    f.pp.freeRecord();
  }
}

}  // namespace
