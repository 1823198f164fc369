// The speech component: "saytext.dll", a component library of our own over espeak-ng,
// installed into the system folder and created by class identifier.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace cafe::speech {

class ISayText {
 public:
  virtual ~ISayText() = default;
  // Queues the text and returns at once; texts are spoken one after another. flag has no
  // effect. volume 10..100, speed 0..10 and voice (0-based position in the voice list) are
  // clamped into range; a voice outside the list speaks with voice 0, the Mandarin voice.
  // With SAYTEXT_WAV_DIR naming a folder at the time of the call, the speech is written there
  // as the next numbered file (0001.wav, 0002.wav, ...) instead of being played, with the
  // text beside it (0001.txt, UTF-8, written before the WAV file). Without a
  // working audio device the speech is dropped quietly.
  virtual void Speak(const std::string& utf8Text, int flag, int volume, int speed, int voice) = 0;
  virtual int GetVoiceCount() = 0;
  // 1..count, UTF-8; "" outside that range.
  virtual std::string GetVoiceName(int index) = 0;
  // Cuts the speech under way at once and drops every queued text (of every instance: they
  // share one voice). A text cut this way writes no WAV file.
  virtual void StopSpeaking() = 0;
};

// The folder that holds installed components (see cafe::component::SystemFolder).
std::filesystem::path SystemFolder();

// When the system folder lacks "saytext.dll" and programFolder holds it, copies it there and
// registers the copy; a copy in the system folder that is not registered (or whose record
// points at a file that has gone) is registered. True when nothing failed; else error says why.
bool InstallComponent(const std::filesystem::path& programFolder, std::string& error);

// A fresh instance by class identifier through the registration. When the class is not
// registered, or its registered file cannot be used (gone, unsafe, or of another build), the
// "saytext.dll" beside the running executable is used instead. nullptr and error on failure.
std::unique_ptr<ISayText> CreateSayText(std::string& error);

}  // namespace cafe::speech
