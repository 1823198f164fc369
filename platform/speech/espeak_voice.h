// The espeak-ng side of the speech component: voice list, ranges, synthesis. Not
// thread-safe: espeak-ng keeps one global state, so one thread at a time calls these.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cafe::speech {

struct Voice {
  std::string name;        // shown in the settings window
  std::string identifier;  // espeak-ng's voice file identifier
  std::vector<std::string> languages;  // as espeak-ng lists them: "zh", "zh-yue", "en-gb" ...
};

// The Mandarin voice that reads Chinese characters as Mandarin. espeak-ng's plain "cmn"
// voice reads the pinyin it derives from them through English rules.
inline constexpr const char* kMandarinIdentifier = "sit/cmn-Latn-pinyin";
inline constexpr const char* kMandarinName = "普通话 (Chinese Mandarin)";

// espeak-ng's voices in our order: Mandarin first, then the other voices of a Chinese
// language (they read Chinese characters), then the rest, each group as espeak-ng listed
// them, with "_" shown as blanks; the plain "cmn" voice is left out when the Mandarin one
// exists.
std::vector<Voice> OrderVoices(const std::vector<Voice>& listed);

// speed 0..10 onto words per minute 80..350 with 5 at espeak-ng's default 175.
int EspeakRate(int speed);
// volume 10..100 onto espeak-ng's amplitude, 100 being its normal level.
int EspeakVolume(int volume);

// Initialises espeak-ng for synthesis into memory once; the sample rate, or -1.
int InitializeEspeak();
// OrderVoices of what espeak-ng offers (empty when it cannot start).
std::vector<Voice> EspeakVoices();
// Mono 16-bit samples at InitializeEspeak()'s rate; stops early (returning what was made)
// when cancelled() becomes true.
std::vector<int16_t> Synthesize(const std::string& utf8Text, const std::string& identifier,
                                int rate, int volume, const std::function<bool()>& cancelled);
// The phoneme mnemonics espeak-ng makes of a text with a voice, for checking the language.
std::string Phonemes(const std::string& utf8Text, const std::string& identifier);

}  // namespace cafe::speech
