/*
 * Makes the speech instance through the factory on first use or on Renew, and passes the
 * announcements on to it.
 */
#include "server/core/speech.h"

#include "platform/core/convert.h"
#include "platform/core/error.h"

namespace cafe::server {

std::int16_t SpeechState::VoiceNumber() const { return ToInt16(LeadingNumber(voice)); }

void SpeechComponent::Renew() {
  // Released before the factory runs, so two instances never exist together and none is held after
  // a failure.
  instance_.reset();
  std::string error;
  instance_ = factory_ ? factory_(error) : nullptr;
  if (!instance_) {
    throw RuntimeError(429, "部件不能创建对象" + (error.empty() ? "" : ": " + error));
  }
}

speech::ISayText& SpeechComponent::Instance() {
  if (!instance_) Renew();
  return *instance_;
}

void SpeechComponent::Speak(const std::string& text, int volume, int speed, int voice) {
  Instance().Speak(text, 1, volume, speed, voice);
}

}  // namespace cafe::server
