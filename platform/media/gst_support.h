// What the speech and multimedia layers share about GStreamer.
#pragma once
#include <string>

namespace cafe::media {

// Initialises GStreamer once per process; false and error when it cannot be.
bool EnsureGstreamer(std::string& error);

// The audio sink as a GStreamer launch description: the environment variable
// CAFE_AUDIO_SINK when set and not empty (tests use "fakesink sync=true"), else
// "autoaudiosink", which falls back to a silent sink when the machine has no audio device.
std::string AudioSinkDescription();

}  // namespace cafe::media
