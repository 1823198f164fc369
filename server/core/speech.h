// The speech component as the call server holds it: one instance at a time, replaced by a
// fresh one at fixed moments; and the speech settings that the announcements use.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/speech/saytext.h"

namespace cafe::server {

// Held by the main window, written back by the settings window.
struct SpeechState {
  std::string defaultCallText;
  std::string voice;         // decimal text: 0-based voice position, "-1" for none
  std::int16_t speed = 5;    // 0..10
  std::int16_t volume = 100; // 10..100
  // The voice argument of Speak: the leading number of voice, rounded (RuntimeError 6 when
  // out of range).
  std::int16_t VoiceNumber() const;
};

// Creates an instance; nullptr with a message in error on failure.
using SayTextFactory = std::function<std::unique_ptr<speech::ISayText>(std::string& error)>;

class SpeechComponent {
 public:
  explicit SpeechComponent(SayTextFactory factory) : factory_(std::move(factory)) {}
  // Releases the held instance and creates a fresh one; RuntimeError 429 when that fails
  // (nothing is held then, and the next use tries again).
  void Renew();
  // The held instance, created first when none is held.
  speech::ISayText& Instance();
  // Speak with the flag set, through the held instance (created first when none is held).
  void Speak(const std::string& text, int volume, int speed, int voice);
  bool HasInstance() const { return instance_ != nullptr; }

 private:
  SayTextFactory factory_;
  std::unique_ptr<speech::ISayText> instance_;
};

}  // namespace cafe::server
