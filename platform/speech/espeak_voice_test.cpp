#include "espeak_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace cafe::speech;

TEST(VoiceOrder, MandarinFirstAndTheUnfitVoiceLeftOut) {
  const std::vector<Voice> listed = {{"Afrikaans", "gmw/af"},
                                     {"Chinese_(Mandarin,_latin_as_English)", "sit/cmn"},
                                     {"Chinese_(Mandarin,_latin_as_Pinyin)", "sit/cmn-Latn-pinyin"},
                                     {"Chinese_(Cantonese)", "sit/yue"}};
  const auto ordered = OrderVoices(listed);
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].name, kMandarinName);
  EXPECT_EQ(ordered[0].identifier, kMandarinIdentifier);
  EXPECT_EQ(ordered[1].name, "Afrikaans");
  EXPECT_EQ(ordered[2].name, "Chinese (Cantonese)");

  // Without the Mandarin voice nothing is dropped.
  const auto plain = OrderVoices({listed[0], listed[1]});
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[1].identifier, "sit/cmn");
}

TEST(VoiceRanges, SpeedAndVolumeMapOntoEspeak) {
  struct Case { int in, rate; } rates[] = {{-3, 80}, {0, 80}, {1, 99}, {5, 175}, {6, 210}, {10, 350}, {99, 350}};
  for (auto c : rates) EXPECT_EQ(EspeakRate(c.in), c.rate) << c.in;
  struct VCase { int in, amp; } volumes[] = {{0, 10}, {10, 10}, {55, 55}, {100, 100}, {300, 100}};
  for (auto c : volumes) EXPECT_EQ(EspeakVolume(c.in), c.amp) << c.in;
}

TEST(EspeakVoiceTest, FirstVoiceReadsChineseCharactersAsMandarin) {
  const auto voices = EspeakVoices();
  ASSERT_GT(voices.size(), 1u);
  EXPECT_EQ(voices[0].identifier, kMandarinIdentifier);
  const std::string text = "请注意.5号请到前台";
  const std::string mandarin = Phonemes(text, voices[0].identifier);
  // qing3 zhu4 yi4 wu3 hao4 ...: Mandarin syllables with tone contours, no switch to English.
  for (const char* syllable : {"tS;h'i2", "ts.'u51", "w'u21", "X'Au51", "th'ai35"})
    EXPECT_NE(mandarin.find(syllable), std::string::npos) << syllable << " in " << mandarin;
  EXPECT_EQ(mandarin.find("(en)"), std::string::npos) << mandarin;
  // The voice we leave out spells the same text through English rules.
  EXPECT_NE(Phonemes(text, "sit/cmn").find("(en)"), std::string::npos);
}

TEST(EspeakVoiceTest, RateVolumeAndCancelShapeTheSamples) {
  ASSERT_GT(InitializeEspeak(), 0);
  const std::string text = "请注意.5号请到前台";
  auto never = [] { return false; };
  auto peak = [](const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
  };
  const auto slow = Synthesize(text, kMandarinIdentifier, EspeakRate(0), EspeakVolume(100), never);
  const auto fast = Synthesize(text, kMandarinIdentifier, EspeakRate(10), EspeakVolume(100), never);
  const auto quiet = Synthesize(text, kMandarinIdentifier, EspeakRate(10), EspeakVolume(10), never);
  ASSERT_FALSE(fast.empty());
  EXPECT_GT(slow.size(), fast.size() * 3 / 2);
  EXPECT_LT(peak(quiet) * 3, peak(fast));

  int calls = 0;
  const auto cut = Synthesize(text, kMandarinIdentifier, EspeakRate(0), EspeakVolume(100),
                              [&] { return ++calls > 1; });
  EXPECT_LT(cut.size(), slow.size() / 2);
}
