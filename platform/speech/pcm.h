// Where synthesized speech goes: a numbered WAV file or the audio sink.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace cafe::speech {

// The next free name of the form NNNN.wav in folder: one above the highest number there.
std::filesystem::path NextWavFile(const std::filesystem::path& folder);

// Writes mono 16-bit PCM as a RIFF WAVE file; it appears under its name only when complete.
bool WriteWav(const std::filesystem::path& file, const std::vector<int16_t>& samples, int rate);

// Plays the samples through the audio sink and returns when they have been played, playing
// failed, or cancelled() became true (checked every 20 ms).
bool PlayPcm(const std::vector<int16_t>& samples, int rate, const std::function<bool()>& cancelled);

}  // namespace cafe::speech
