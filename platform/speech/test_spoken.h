// For tests of programs that speak into $SAYTEXT_WAV_DIR: what was spoken, in order.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/test_support.h"

namespace cafe::testing {

struct Spoken {
  std::filesystem::path wav;
  std::string text;  // UTF-8
};

// The WAV files of the folder in the order they were written, each with its text.
inline std::vector<Spoken> SpokenIn(const std::filesystem::path& folder) {
  std::vector<Spoken> spoken;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".wav") {
      std::filesystem::path text = entry.path();
      spoken.push_back({entry.path(), ReadBytes(text.replace_extension(".txt"))});
    }
  std::sort(spoken.begin(), spoken.end(),
            [](const Spoken& a, const Spoken& b) { return a.wav < b.wav; });
  return spoken;
}

}  // namespace cafe::testing
