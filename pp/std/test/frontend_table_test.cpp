// Short texts of both scripts read through the normaliser and the phonetic module: the phone
// strings were reviewed by reading them against the texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend.h"
#include "hostlib/records.h"
#include "stdpp/build.h"
#include "support.h"

namespace {

// One text in both scripts with the phones expected from each build. The phones need two columns
// because the builds can differ: 们 in 学生们 is me5n5 for GB and me2n2 for Big5, and 一二三四五 has -
// before its last syllable in GB but # in Big5.
struct Row {
  // Both text columns are plain source literals that cp turns into the build's code page before
  // reading, so edit them as ordinary text, not as code page bytes.
  const char* gb;
  const char* big5;
  // Raw literals keep the backslashes as typed. In an ordinary literal \x961 would be taken as one
  // hex escape that swallows the tone digit, while here it stays the shown byte \x96 followed by
  // 1.
  const char* phonesGb;     // chunks joined by "|", bytes shown as ttshost prints them
  const char* phonesBig5;
};

// In 今天天气很好。 the syllables ji1n1, tI1E1n1, tI1E1n1 and qi4 are joined by - and followed by #, with
// the tone digit repeated inside a syllable. Context matters: 很 is he2n2 before 好 but he3n3 before
// 长. A text ending in ？ opens with TQ, the others with TS, and a ， shows up as #%. In 25% the
// percent sign is read first, as bA3\x8B3-fe1n1-Z\x8C1, then the number as ?e4R4-S\x8C2-u3.
const Row kRows[] = {
    {"今天天气很好。", "今天天氣很好。", R"(\\TS\\#ji1n1-tI1E1n1-tI1E1n1-qi4#he2n2#hA3O3#)", R"(\\TS\\#ji1n1-tI1E1n1-tI1E1n1-qi4#he2n2#hA3O3#)"},
    {"我们去公园散步吧！", "我們去公園散步吧！", R"(\\TS\\#w3o3-me5n5#qv4#g\x961N1-v2E2n2#sA4n4-bu4#bA5#)", R"(\\TS\\#w3o3-me5n5#qv4#g\x961N1-v2E2n2#sA4n4-bu4#bA5#)"},
    {"明天下午三点见面。", "明天下午三點見面。", R"(\\TS\\#mi2N2-tI1E1n1#xI4A4-u3#sA1n1-dI3E3n3#jI4E4n4-mI4E4n4#)", R"(\\TS\\#mi2N2-tI1E1n1#xI4A4-u3#sA1n1-dI3E3n3#jI4E4n4-mI4E4n4#)"},
    {"他买了3本书。", "他買了3本書。", R"(\\TS\\#tA1#mA3\x8B3#l\x885#sA1n1#be3n3-Su1#)", R"(\\TS\\#tA1#mA3\x8B3#l\x885#sA1n1#be3n3-Su1#)"},
    {"电话是12345678。", "電話是12345678。", R"(\\TS\\#dI4E4n4-hw4A4#S\x8C4#i4-qI1E1n1-?e4R4-bA3\x8B3-sA1n1-S\x8C2-s\x8D4-w4A4n4-u3-qI1E1n1-lI4o4O4-bA3\x8B3-qi1-S\x8C2-bA1#)", R"(\\TS\\#dI4E4n4-hw4A4#S\x8C4#i4-qI1E1n1-?e4R4-bA3\x8B3-sA1n1-S\x8C2-s\x8D4-w4A4n4-u3-qI1E1n1-lI4o4O4-bA3\x8B3-qi1-S\x8C2-bA1#)"},
    {"价格上涨了25%。", "價格上漲了25%。", R"(\\TS\\#jI4A4-g\x882-S\x834N4-Z\x833N3#l\x885#bA3\x8B3-fe1n1-Z\x8C1#?e4R4-S\x8C2-u3#)", R"(\\TS\\#jI4A4-g\x882-S\x834N4-Z\x833N3#l\x885#bA3\x8B3-fe1n1-Z\x8C1#?e4R4-S\x8C2-u3#)"},
    {"温度是30℃。", "溫度是30℃。", R"(\\TS\\#w1e1n1-du4#S\x8C4#sA1n1-li2N2-?A2\x8B2-s\x8D5-?A1\x8B1-qi1-i4-s\x8D4-?A2\x8B2-s\x8D5-?A1\x8B1-qi1-?A4\x8B4-s\x8D4-di4-I1o1O1-s\x8D4#)", R"(\\TS\\#w1e1n1-du4#S\x8C4#sA1n1-li2N2-?A2\x8B2-s\x8D5-?A1\x8B1-qi1-i4-s\x8D4-?A2\x8B2-s\x8D5-?A1\x8B1-qi1-?A4\x8B4-s\x8D4-di4-I1o1O1-s\x8D4#)"},
    {"北京是中国的首都。", "北京是中國的首都。", R"(\\TS\\#b\x8A3\x8B3-ji1N1#S\x8C4#Z\x961N1-gw2o2#d\x885#So3O3-du1#)", R"(\\TS\\#b\x8A3\x8B3-ji1N1#S\x8C4#Z\x961N1-gw2o2#d\x885#So3O3-du1#)"},
    {"学生们在教室里读书。", "學生們在教室裡讀書。", R"(\\TS\\#xv2E2-Se1N1#me5n5#zA4\x8B4#jI4A4O4-S\x8C4#li3#du2-Su1#)", R"(\\TS\\#xv2E2-Se1N1#me2n2#zA4\x8B4#jI4A4O4-S\x8C4#li3#du2-Su1#)"},
    {"请把门关上。", "請把門關上。", R"(\\TS\\#qi2N2#bA3-me2n2#gw1A1n1-S\x834N4#)", R"(\\TS\\#qi2N2#bA3-me2n2#gw1A1n1-S\x834N4#)"},
    {"这是一个很长的句子，中间有逗号。", "這是一個很長的句子，中間有逗號。", R"(\\TS\\#Z\x884#S\x8C4#i2-g\x884#he3n3#C\x832N2#d\x885#jv4-z\x8D5#%Z\x961N1-jI1E1n1#I3o3O3#do4O4-hA4O4#)", R"(\\TS\\#Z\x884#S\x8C4#i2-g\x884#he3n3#C\x832N2#d\x885#jv4-z\x8D5#%Z\x961N1-jI1E1n1#I3o3O3#do4O4-hA4O4#)"},
    {"你好吗？", "你好嗎？", R"(\\TQ\\#ni2-hA3O3#mA5#)", R"(\\TQ\\#ni2-hA3O3#mA5#)"},
    {"他说：“我不知道。”", "他說：「我不知道。」", R"(\\TS\\#tA1#Sw1o1#%w3o3#bu4-Z\x8C1#dA4O4#|\\TS\\##)", R"(\\TS\\#tA1#Sw1o1#%w3o3#bu4-Z\x8C1#dA4O4#|\\TS\\##)"},
    {"Hello world.", "Hello world.", R"(\\TS\\#?A1\x8B1-qi1-i4-?A2\x8B2-l\x885-?A2\x8B2-l\x885-?o1O1#dA2-bu4-lI5o5O5-?o1O1-?A4-?e3R3-?A2\x8B2-l\x885-di4#)", R"(\\TS\\#?A1\x8B1-qi1-i4-?A2\x8B2-l\x885-?A2\x8B2-l\x885-?o1O1#dA2-bu4-lI5o5O5-?o1O1-?A4-?e3R3-?A2\x8B2-l\x885-di4#)"},
    {"网址是www.example.com。", "網址是www.example.com。", R"(\\TS\\#w2\x832N2-Z\x8C3#S\x8C4#dA2-bu4-lI5o5O5-dA2-bu4-lI5o5O5-dA2-bu4-lI5o5O5#%i4-?A2\x8B2-k\x884-s\x8D5-?\x8A1\x8B1-?A2\x8B2-mu5-pi4-?A2\x8B2-l\x885-i4#%xi1-?o1O1-?A2\x8B2-mu5#)", R"(\\TS\\#w2\x832N2-Z\x8C3#S\x8C4#dA2-bu4-lI5o5O5-dA2-bu4-lI5o5O5-dA2-bu4-lI5o5O5#%i4-?A2\x8B2-k\x884-s\x8D5-?\x8A1\x8B1-?A2\x8B2-mu5-pi4-?A2\x8B2-l\x885-i4#%xi1-?o1O1-?A2\x8B2-mu5#)"},
    {"信箱a@b.com。", "信箱a@b.com。", R"(\\TS\\#xi4n4-xI1\x831N1#?\x8A1\x8B1-?A4\x8B4-t\x884-bi4-dI3E3n3-xi1-?o1O1-?A2\x8B2-mu5#)", R"(\\TS\\#xi4n4-xI1\x831N1#?\x8A1\x8B1-?A4\x8B4-t\x884-bi4-dI3E3n3-xi1-?o1O1-?A2\x8B2-mu5#)"},
    {"２０２４年５月１日", "２０２４年５月１日", R"(\\TS\\#lI3\x833N3-qI1E1n1-li2N2-?e4R4-S\x8C2-s\x8D4#nI2E2n2#u3#v4E4#i1#r\x8C4#)", R"(\\TS\\#lI3\x833N3-qI1E1n1-li2N2-?e4R4-S\x8C2-s\x8D4#nI2E2n2#u3#v4E4#i1#r\x8C4#)"},
    {"一二三四五", "一二三四五", R"(\\TS\\#i2-?e4R4-sA1n1-s\x8D4-u3#)", R"(\\TS\\#i2-?e4R4-sA1n1-s\x8D4#u3#)"},
    {"春天来了，花开了。", "春天來了，花開了。", R"(\\TS\\#Cw1e1n1-tI1E1n1#lA2\x8B2#l\x885#%hw1A1-kA1\x8B1#l\x885#)", R"(\\TS\\#Cw1e1n1-tI1E1n1#lA2\x8B2#l\x885#%hw1A1-kA1\x8B1#l\x885#)"},
    {"我爱学习中文。", "我愛學習中文。", R"(\\TS\\#w3o3#?A4\x8B4#xv2E2-xi2#Z\x961N1-w2e2n2#)", R"(\\TS\\#w3o3#?A4\x8B4#xv2E2-xi2#Z\x961N1-w2e2n2#)"},
    {"我有一只猫。", "我有一隻貓。", R"(\\TS\\#w2o2#I3o3O3#i4-Z\x8C1#mA1O1#)", R"(\\TS\\#w2o2#I3o3O3#i4-Z\x8C1#mA1O1#)"},
    {"他们正在开会。", "他們正在開會。", R"(\\TS\\#tA1-me5n5#Ze4N4-zA4\x8B4#kA1\x8B1-hw4\x8A4\x8B4#)", R"(\\TS\\#tA1-me5n5#Ze4N4-zA4\x8B4#kA1\x8B1-hw4\x8A4\x8B4#)"},
    {"火车站在哪里？", "火車站在哪裡？", R"(\\TQ\\#hw3o3-C\x881-ZA4n4#zA4\x8B4#nA2-li3#)", R"(\\TQ\\#hw3o3-C\x881-ZA4n4#zA4\x8B4#nA2-li3#)"},
    {"这本书很有意思。", "這本書很有意思。", R"(\\TS\\#Z\x884-be3n3#Su1#he2n2#I3o3O3-i4-s\x8D5#)", R"(\\TS\\#Z\x884-be3n3#Su1#he2n2#I3o3O3-i4-s\x8D5#)"},
    {"我们明年再见。", "我們明年再見。", R"(\\TS\\#w3o3-me5n5#mi2N2-nI2E2n2#zA4\x8B4-jI4E4n4#)", R"(\\TS\\#w3o3-me5n5#mi2N2-nI2E2n2#zA4\x8B4-jI4E4n4#)"},
    {"天气预报说明天下雨。", "天氣預報說明天下雨。", R"(\\TS\\#tI1E1n1-qi4-v4-bA4O4#Sw1o1-mi2N2#tI1E1n1-xI4A4#v3#)", R"(\\TS\\#tI1E1n1-qi4-v4-bA4O4#Sw1o1-mi2N2#tI1E1n1-xI4A4#v3#)"},
    {"医生说他需要休息。", "醫生說他需要休息。", R"(\\TS\\#i4-Se1N1#Sw1o1#tA1#xv1-I4A4O4#xI1o1O1-xi5#)", R"(\\TS\\#i4-Se1N1#Sw1o1#tA1#xv1-I4A4O4#xI1o1O1-xi5#)"},
    {"水果很新鲜。", "水果很新鮮。", R"(\\TS\\#Sw2\x8A2\x8B2-gw2o2#he3n3#xi1n1-xI1E1n1#)", R"(\\TS\\#Sw2\x8A2\x8B2-gw2o2#he3n3#xi1n1-xI1E1n1#)"},
    {"飞机已经起飞了。", "飛機已經起飛了。", R"(\\TS\\#f\x8A1\x8B1-ji1#i3-ji1N1#qi3-f\x8A1\x8B1#l\x885#)", R"(\\TS\\#f\x8A1\x8B1-ji1#i3-ji1N1#qi3-f\x8A1\x8B1#l\x885#)"},
    {"ㄓㄨㄤˊㄅㄚˇ，ㄓㄨㄤˉㄓㄨㄤˋㄓㄨㄤ˙ㄓㄨㄤ", "ㄓㄨㄤˊㄅㄚˇ，ㄓㄨㄤˉㄓㄨㄤˋㄓㄨㄤ˙ㄓㄨㄤ", R"(\\TS\\#Zw2\x832N2-bA3#%Zw1\x831N1-Zw4\x834N4-Zw5\x835N5-Zw5\x835N5#)", R"(\\TS\\#Zw2\x832N2-bA3#%Zw1\x831N1-Zw4\x834N4-Zw5\x835N5-Zw5\x835N5#)"},
    {"谢谢你的帮助。", "謝謝你的幫助。", R"(\\TS\\#xI4E4-xI5E5#ni3#d\x885#b\x831N1-Zu4#)", R"(\\TS\\#xI4E4-xI5E5#ni3#d\x885#b\x831N1-Zu4#)"},
};

TEST(FrontEndTable, ShortTextsGiveTheirReviewedPhoneStrings) {
  // GTEST_SKIP returns from the test body, so no engine or module is set up when the real scanner
  // or readers are left out.
  if (STDPP_STANDINS) GTEST_SKIP() << "scanner or readers not part of this tree";
  // One front end serves all rows: run rewinds the input but keeps the open normaliser, so each
  // row also relies on the row before having left the instance ready for new text.
  stdpp_test::FrontEnd f;
  ASSERT_TRUE(f.ready());
  for (const Row& r : kRows) {
    std::vector<std::string> phones;
    // A read that does not end with LM_INPUT_END leaves the shared instance in an unknown state,
    // so ASSERT ends the test here, while the EXPECT on the phones lets later rows still run.
    ASSERT_EQ(f.run(stdpp_test::cp(STDPP_GB ? r.gb : r.big5), 1024, &phones), LM_INPUT_END)
        << (STDPP_GB ? r.gb : r.big5);
    std::string shown;
    // The bar goes between chunks only. 他说：“我不知道。” gives two, the second being just \\TS\\## after
    // the full stop, so a change in where the text is split shows up as well as a change in
    // phones. escapeBytes makes bytes such as 0x96 comparable with the printable text in the
    // table.
    for (size_t i = 0; i < phones.size(); ++i) shown += (i ? "|" : "") + host::escapeBytes(phones[i]);
    EXPECT_EQ(shown, STDPP_GB ? r.phonesGb : r.phonesBig5) << (STDPP_GB ? r.gb : r.big5);
  }
}

}  // namespace
