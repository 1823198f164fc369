/*
 * Drives espeak-ng to list voices, turn text into samples in memory and show the phonemes it
 * derives. The calls that need the engine go through a one-time initialisation first and return an
 * empty result if it failed. Samples arrive through a callback that has no parameter for our own
 * buffer, so a file-wide state names the buffer and the cancel check for the length of one
 * synthesis. Voice ordering and the range mappings are plain functions that work without the
 * engine.
 */
#include "espeak_voice.h"

#include <espeak-ng/speak_lib.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace cafe::speech {

namespace {
bool SameId(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Borrowed pointers, valid only while Synthesize is inside espeak_Synth.
struct SynthState {
  std::vector<int16_t>* out = nullptr;
  const std::function<bool()>* cancelled = nullptr;
};
SynthState gState;

int OnSamples(short* wav, int count, espeak_EVENT*) {
  // The engine also calls with a null buffer to mark the end of synthesis, so there may be nothing
  // to append.
  if (wav && count > 0) gState.out->insert(gState.out->end(), wav, wav + count);
  return (*gState.cancelled)() ? 1 : 0;  // 1 makes espeak-ng abandon the text
}
}  // namespace

bool ReadsChinese(const Voice& v) {
  return std::any_of(v.languages.begin(), v.languages.end(), [](const std::string& language) {
    // The hyphen is part of the prefix so that "zh-yue" matches while a longer code that merely
    // begins with zh does not.
    return strcasecmp(language.c_str(), "zh") == 0 || strncasecmp(language.c_str(), "zh-", 3) == 0;
  });
}

std::vector<Voice> OrderVoices(const std::vector<Voice>& listed) {
  const auto mandarin = std::find_if(listed.begin(), listed.end(), [](const Voice& v) {
    return SameId(v.identifier, kMandarinIdentifier);
  });
  std::vector<Voice> ordered;
  // Its display name is replaced by ours, but the languages are kept from the listing.
  if (mandarin != listed.end()) ordered.push_back({kMandarinName, kMandarinIdentifier, mandarin->languages});
  // One pass for the Chinese voices and one for the rest keeps the engine's order within each
  // group.
  for (const bool chinese : {true, false}) {
    for (Voice v : listed) {
      if (SameId(v.identifier, kMandarinIdentifier) || ReadsChinese(v) != chinese) continue;
      if (mandarin != listed.end() && SameId(v.identifier, "sit/cmn")) continue;
      std::replace(v.name.begin(), v.name.end(), '_', ' ');
      ordered.push_back(std::move(v));
    }
  }
  return ordered;
}

int EspeakRate(int speed) {
  speed = std::clamp(speed, 0, 10);
  // Two straight lines meet at 5: 80 + 19 * 5 = 175, and above it 35 per step, so 6 gives 210 and
  // 10 gives 350.
  return speed <= 5 ? 80 + 19 * speed : 175 + 35 * (speed - 5);
}

int EspeakVolume(int volume) { return std::clamp(volume, 10, 100); }

int InitializeEspeak() {
  static std::once_flag once;
  static int rate = -1;
  // A failed start is remembered too: later calls return the same result without trying again.
  std::call_once(once, [] {
    // Synchronous mode sends samples to the callback and makes espeak_Synth return only when the
    // text is done. The last flag has the engine report missing data files instead of ending the
    // process.
    rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate > 0) espeak_SetSynthCallback(OnSamples);
  });
  return rate;
}

std::vector<Voice> EspeakVoices() {
  if (InitializeEspeak() <= 0) return {};
  std::vector<Voice> listed;
  for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
    if (!(*v)->name || !(*v)->identifier) continue;
    Voice voice{(*v)->name, (*v)->identifier, {}};
    // Each language is a priority byte and a NUL-ended name; an empty name ends the list.
    for (const char* l = (*v)->languages; l && l[0] != 0 && l[1] != 0; l += 2 + std::strlen(l + 1))
      voice.languages.emplace_back(l + 1);
    listed.push_back(std::move(voice));
  }
  return OrderVoices(listed);
}

std::vector<int16_t> Synthesize(const std::string& utf8Text, const std::string& identifier,
                                int rate, int volume, const std::function<bool()>& cancelled) {
  std::vector<int16_t> samples;
  if (InitializeEspeak() <= 0 || utf8Text.empty()) return samples;
  // An identifier the engine doesn't know falls back to the Mandarin voice.
  if (espeak_SetVoiceByName(identifier.c_str()) != EE_OK) espeak_SetVoiceByName(kMandarinIdentifier);
  // Voice, rate and volume persist in the engine between calls, so they are set each time; the 0
  // marks the values as absolute.
  espeak_SetParameter(espeakRATE, rate, 0);
  espeak_SetParameter(espeakVOLUME, volume, 0);
  gState = {&samples, &cancelled};
  // The size counts the closing NUL. Both locals named in the state outlive this call because it
  // blocks.
  espeak_Synth(utf8Text.c_str(), utf8Text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
               nullptr, nullptr);
  gState = {};
  return samples;
}

std::string Phonemes(const std::string& utf8Text, const std::string& identifier) {
  if (InitializeEspeak() <= 0) return {};
  espeak_SetVoiceByName(identifier.c_str());
  std::string result;
  const void* p = utf8Text.c_str();
  while (p) {
    // Each call handles one clause and moves p forward; p becomes null at the end of the text.
    const char* part = espeak_TextToPhonemes(&p, espeakCHARS_UTF8, espeakPHONEMES_SHOW);
    if (!part) break;
    result += part;
    result += ' ';
  }
  return result;
}

}  // namespace cafe::speech
