/*
 * Tests the voice list, the range mappings and real synthesis. The first two tests use made-up
 * input and need no engine; the last two need espeak-ng with its Mandarin and Cantonese voices
 * installed. Speech is judged by its phonemes and by sample counts and peaks, not by exact
 * samples, so the checks tolerate small changes in the engine's output.
 */
#include "espeak_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace cafe::speech;

TEST(VoiceOrder, ChineseVoicesFirstAndTheUnfitVoiceLeftOut) {
  // The list mixes the cases the ordering has to tell apart: a Chinese voice whose language code
  // is not zh (Hakka, listed as "hak"), a voice with no language at all, and both Mandarin voices.
  // Hakka therefore belongs to the last group, between the two others in listed order.
  const std::vector<Voice> listed = {{"Afrikaans", "gmw/af", {"af"}},
                                     {"Chinese_(Mandarin,_latin_as_English)", "sit/cmn", {"zh-cmn", "zh"}},
                                     {"Hakka_Chinese", "sit/hak", {"hak"}},
                                     {"Chinese_(Mandarin,_latin_as_Pinyin)", "sit/cmn-Latn-pinyin", {"zh-cmn", "zh"}},
                                     {"Chinese_(Cantonese)", "sit/yue", {"zh-yue", "zh"}},
                                     {"Swahili", "bnt/sw", {}},
                                     {"Chinese_(Cantonese,_latin_as_Jyutping)", "sit/yue-Latn-jyutping", {"zh-yue"}}};
  auto identifiers = [](const std::vector<Voice>& voices) {
    std::vector<std::string> ids;
    for (const Voice& v : voices) ids.push_back(v.identifier);
    return ids;
  };
  const auto ordered = OrderVoices(listed);
  EXPECT_EQ(identifiers(ordered),
            (std::vector<std::string>{"sit/cmn-Latn-pinyin", "sit/yue", "sit/yue-Latn-jyutping",
                                      "gmw/af", "sit/hak", "bnt/sw"}));
  EXPECT_EQ(ordered[0].name, kMandarinName);
  // Underscores become blanks in the other voices' names, while the first name is our own
  // constant.
  EXPECT_EQ(ordered[1].name, "Chinese (Cantonese)");

  // Without the Mandarin voice nothing is dropped; the plain "cmn" voice leads.
  EXPECT_EQ(identifiers(OrderVoices({listed[0], listed[1]})),
            (std::vector<std::string>{"sit/cmn", "gmw/af"}));
}

TEST(VoiceRanges, SpeedAndVolumeMapOntoEspeak) {
  // Values outside 0 to 10 clamp to the ends. 5 and 6 sit on either side of the bend, where the
  // step changes from 19 to 35 words per minute.
  struct Case { int in, rate; } rates[] = {{-3, 80}, {0, 80}, {1, 99}, {5, 175}, {6, 210}, {10, 350}, {99, 350}};
  for (auto c : rates) EXPECT_EQ(EspeakRate(c.in), c.rate) << c.in;
  struct VCase { int in, amp; } volumes[] = {{0, 10}, {10, 10}, {55, 55}, {100, 100}, {300, 100}};
  for (auto c : volumes) EXPECT_EQ(EspeakVolume(c.in), c.amp) << c.in;
}

TEST(EspeakVoiceTest, FirstVoiceReadsChineseCharactersAsMandarin) {
  const auto voices = EspeakVoices();
  // Asserted before indexing, so a missing engine or voice set fails the test instead of reading
  // past the end.
  ASSERT_GT(voices.size(), 1u);
  EXPECT_EQ(voices[0].identifier, kMandarinIdentifier);
  // The Cantonese voices come next: they read characters too, without a switch to English.
  ASSERT_GT(voices.size(), 2u);
  EXPECT_EQ(voices[1].identifier, "sit/yue");
  // The engine writes "(en)" into the phonemes where it switches to English, so its absence shows
  // the characters were read in the voice's own language.
  EXPECT_EQ(Phonemes("请注意五号", voices[1].identifier).find("(en)"), std::string::npos);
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
  // The largest absolute sample; widening to int first keeps -32768 from overflowing when negated.
  auto peak = [](const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
  };
  const auto slow = Synthesize(text, kMandarinIdentifier, EspeakRate(0), EspeakVolume(100), never);
  const auto fast = Synthesize(text, kMandarinIdentifier, EspeakRate(10), EspeakVolume(100), never);
  const auto quiet = Synthesize(text, kMandarinIdentifier, EspeakRate(10), EspeakVolume(10), never);
  ASSERT_FALSE(fast.empty());
  // The rates are 80 and 350 words per minute, a ratio above four. Asking for one and a half
  // leaves room for pauses that don't shrink in step.
  EXPECT_GT(slow.size(), fast.size() * 3 / 2);
  // Same text and rate with amplitude 10 against 100, so the peak should fall to well under a
  // third.
  EXPECT_LT(peak(quiet) * 3, peak(fast));

  int calls = 0;
  // The check answers false once and true from the second callback on, so synthesis stops after a
  // few samples. Comparing with the slow run is fair because text, voice and rate are the same.
  const auto cut = Synthesize(text, kMandarinIdentifier, EspeakRate(0), EspeakVolume(100),
                              [&] { return ++calls > 1; });
  EXPECT_LT(cut.size(), slow.size() / 2);
}
