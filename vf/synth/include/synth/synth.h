// Our synthesizer for the voice font ("synth/" + coder): the chosen units' slices of a recorded
// voice, joined with a short raised-cosine cross-fade, silence for pause requests, at 16 kHz.
//
// Output callback words: (kind, w2, w3, 0, 0)
//   kind 1, PCM: w2 = const int16_t* samples, w3 = sample count
//   kind 2, marker: w2 = const LdrMarker*, w3 = output sample position where it falls
// Markers of a half-phone come before the PCM that holds its first sample.
#pragma once

#include <cstdint>

#include "lm/module.h"

inline constexpr const char* SYNTH_CODER = "pcm16";
inline constexpr uint32_t SYNTH_RATE = 16000;
inline constexpr uintptr_t SYNTH_OUT_PCM = 1;
inline constexpr uintptr_t SYNTH_OUT_MARKER = 2;
inline constexpr uint32_t SYNTH_ID_VOLUME = 9;     // percent, default 100
inline constexpr uint32_t SYNTH_FADE = 64;          // cross-fade samples at a join
inline constexpr uint32_t SYNTH_BLOCK = 1024;       // samples per PCM block
inline constexpr uint32_t SYNTH_PARAMS = 16;

inline constexpr LmStatus SYNTH_E_FAILED = LM_STATUS(1, 80, LM_SUB_COMMON, LM_CODE_GENERAL);
inline constexpr LmStatus SYNTH_E_INVALID_ARG = LM_STATUS(1, 80, LM_SUB_COMMON, LM_CODE_INVALID_ARG);
inline constexpr LmStatus SYNTH_E_NO_MEMORY = LM_STATUS(1, 80, LM_SUB_COMMON, LM_CODE_OUT_OF_MEMORY);

extern "C" LmStatus synth_GetInterface(uint32_t version, const void** outTable);

// The recording a synthesizer instance reads: 16-bit mono PCM at its own rate.
struct SynthRecording {
  const int16_t* samples;
  uint32_t count;
  uint32_t rate;
};
// Loads a 16-bit mono WAV file; false when it is not one.
bool synth_LoadWav(const char* path, int16_t** samples, uint32_t* count, uint32_t* rate);
