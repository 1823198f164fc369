// A short tone as a WAV file, for tests that need something to play.
#pragma once
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace cafe::media::test {

// Builds a mono 16-bit PCM file with a 440 Hz sine in memory and writes it in one go; the lambdas
// append little-endian numbers, so the order of the calls is the file layout.
inline void WriteToneWav(const std::filesystem::path& file, double seconds) {
  const int rate = 8000;
  const uint32_t count = static_cast<uint32_t>(seconds * rate);
  std::string d = "RIFF";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) d += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](uint16_t v) { d += static_cast<char>(v); d += static_cast<char>(v >> 8); };
  // For half a second count is 4000, the data 8000 bytes and this size 8036.
  u32(36 + count * 2);
  d += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  d += "data";
  u32(count * 2);
  for (uint32_t i = 0; i < count; ++i)
    u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
  std::ofstream(file, std::ios::binary) << d;
}

}  // namespace cafe::media::test
