// Sentences with polyphonic characters read through the built lexicons, in both scripts. The
// readings were written down by a Mandarin reader, character by character, not taken from
// the program.
#include "fixture.h"
#include "stdpp/markers.h"

namespace read_test {
namespace {

using stdpp_test::cp;

// Both spellings must carry exactly one bracket pair, because the test cuts the character out
// between the first '[' and the first ']' it finds and then reads the sentence without them.
struct Sentence {
  const char* simplified;   // the polyphonic character in brackets
  const char* traditional;
  const char* reading;      // of the bracketed character
};

// Several sentences appear twice with the brackets moved, so one spelling is checked for two
// readings: in the first two rows the third character of "银行行" is xing2 while the second is hang2.
const Sentence kSentences[] = {
    {"行长在银[行]行走", "行長在銀[行]行走", "hang2"},
    {"行长在银行[行]走", "行長在銀行[行]走", "xing2"},
    {"[行]长在银行行走", "[行]長在銀行行走", "hang2"},
    {"银[行]在哪里", "銀[行]在哪裡", "hang2"},
    {"我们还要[还]钱", "我們還要[還]錢", "huan2"},
    {"我们[还]要还钱", "我們[還]要還錢", "hai2"},
    {"他[还]没来", "他[還]沒來", "hai2"},
    {"这条河很[长]", "這條河很[長]", "chang2"},
    {"他是我们的班[长]", "他是我們的班[長]", "zhang3"},
    {"[长]城很长", "[長]城很長", "chang2"},
    {"我[了]解这件事", "我[了]解這件事", "liao3"},
    {"我吃[了]饭", "我吃[了]飯", "le5"},
    {"这是我[的]书", "這是我[的]書", "de5"},
    {"他的目[的]是学习", "他的目[的]是學習", "di4"},
    {"他慢慢[地]走", "他慢慢[地]走", "de5"},
    {"[地]球是圆的", "[地]球是圓的", "di4"},
    {"他跑[得]很快", "他跑[得]很快", "de5"},
    {"你[得]到了吗", "你[得]到了嗎", "de2"},
    {"这个很[重]要", "這個很[重]要", "zhong4"},
    {"请[重]新开始", "請[重]新開始", "chong2"},
    {"他成[为]老师", "他成[為]老師", "wei2"},
    {"我们[都]是学生", "我們[都]是學生", "dou1"},
    {"北京是首[都]", "北京是首[都]", "du1"},
    {"我[和]你", "我[和]你", "he2"},
    {"天气很暖[和]", "天氣很暖[和]", "huo5"},
    {"他看[着]我", "他看[著]我", "zhe5"},
    {"他很[着]急", "他很[著]急", "zhao2"},
    {"[中]国很大", "[中]國很大", "zhong1"},
    {"他打[中]了目标", "他打[中]了目標", "zhong4"},
    {"这[种]花很香", "這[種]花很香", "zhong3"},
    {"农民在[种]地", "農民在[種]地", "zhong4"},
    {"他到[处]走", "他到[處]走", "chu4"},
    {"我们要[处]理问题", "我們要[處]理問題", "chu3"},
    {"他是[教]师", "他是[教]師", "jiao4"},
    {"老师[教]我们唱歌", "老師[教]我們唱歌", "jiao1"},
    {"他[数]了数钱", "他[數]了數錢", "shu3"},
    {"我[得]走了", "我[得]走了", "dei3"},
    {"音[乐]很好听", "音[樂]很好聽", "yue4"},
    {"他很快[乐]", "他很快[樂]", "le4"},
    {"[数]学很难", "[數]學很難", "shu4"},
    {"我[觉]得很好", "我[覺]得很好", "jue2"},
    {"他在睡[觉]", "他在睡[覺]", "jiao4"},
    {"他[发]现了问题", "他[發]現了問題", "fa1"},
    {"她的头[发]很长", "她的頭[髮]很長", "fa5"},  // tóu·fa, neutral in the standard reading
    {"大家都[喜]欢他", "大家都[喜]歡他", "xi3"},
};

class Sentences : public Reader {
 protected:
  // Runs before each test of this fixture, so the sentences are read through the built lexicons
  // and need no entries of their own.
  void SetUp() override { useBuiltLexicons(); }
};

TEST_F(Sentences, PolyphonicCharactersInContext) {
  int wrong = 0;
  for (const Sentence& s : kSentences) {
    const std::string marked = STDPP_GB ? s.simplified : s.traditional;
    const size_t lb = marked.find('['), rb = marked.find(']');
    const std::string plain = marked.substr(0, lb) + marked.substr(lb + 1, rb - lb - 1) + marked.substr(rb + 1);
    const std::string target = cp(marked.substr(lb + 1, rb - lb - 1));
    // A character takes two bytes in the code page, so half the bytes before the bracket give its
    // place in the sentence. In the first row four characters, or 8 bytes, come before it, and
    // index is 4.
    const size_t index = cp(marked.substr(0, lb)).size() / 2;
    const Normalised n = normalise(cp(plain), {{MK_TEXTTYPE, 0, TT_CHINESE}});
    const auto r = readings(n);
    SCOPED_TRACE(marked + " -> " + n.text);
    // One reading per character is needed before r[index] means the bracketed character. ASSERT
    // ends the test here, since a shorter list could be indexed past its end.
    ASSERT_EQ(r.size(), cp(plain).size() / 2);
    EXPECT_EQ(r[index].first, target);
    // A wrong reading is reported without stopping the loop, so one run lists all the sentences
    // that are misread.
    if (r[index].second != s.reading) {
      ++wrong;
      ADD_FAILURE() << "read " << r[index].second << ", not " << s.reading;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Sentences, WholeSentences) {
  struct Whole {
    const char* simplified;
    const char* traditional;
    const char* text;
  } cases[] = {
      {"行长在银行行走", "行長在銀行行走", "{hang2zhang3}{zai4}{yin2hang2}{xing2zou3}"},
      {"我们还要还钱", "我們還要還錢", "{wo3men5}{hai2yao4}{huan2qian2}"},
  };
  for (const Whole& c : cases) {
    const Normalised n = normalise(cp(STDPP_GB ? c.simplified : c.traditional), {{MK_TEXTTYPE, 0, TT_CHINESE}});
    std::string text = n.text;
    // The expected strings hold no '~', so it is taken out of the result and only syllables, tone
    // digits and word braces are compared.
    std::erase(text, '~');
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace read_test
