// Speaking the front end's phone strings: each chunk through the voice font module with our
// synthesizer registered in the broker, the PCM gathered into a 16 kHz, 16-bit mono WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/engine.h"
#include "lm/module.h"
#include "ppinput.h"

class Speaker {
 public:
  explicit Speaker(host::Engine& engine) : engine_(engine) {}
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Registers the synthesizer, sets its engine parameters and opens the voice font.
  LmStatus open(const PpHostOptions& options, std::string* why);
  // GenPcm on one chunk's record; an empty chunk is no failure.
  LmStatus speak(LdrRecord* rec);
  bool writeWav(const std::string& path) const;
  double seconds() const;
  const std::vector<int16_t>& pcm() const { return pcm_; }

 private:
  static LmStatus output(void* user, uintptr_t kind, uintptr_t w2, uintptr_t w3, uintptr_t, uintptr_t);

  host::Engine& engine_;
  const LmVfInterface* table_ = nullptr;
  void* object_ = nullptr;
  std::vector<int16_t> pcm_;
  LmVfCallback callback_{};
};

// Speaks one record (the phone string a phonetic module left) into options.wav; 0 or 1.
int speakRecord(const PpHostOptions& options, host::Engine& engine, LdrRecord* rec);
