/*
 * Takes finished speech samples either to a numbered WAV file or to the audio sink. For a file,
 * one function picks the next number and another builds the whole image in memory before handing
 * it over to be written. For playback, a GStreamer pipeline is built for a single buffer, fed
 * completely, and watched until it ends, fails, is cancelled or runs out of time.
 */
#include "pcm.h"

#include <gst/gst.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "gst_support.h"
#include "platform/core/files.h"

namespace cafe::speech {
namespace fs = std::filesystem;

fs::path NextWavFile(const fs::path& folder) {
  long highest = 0;
  std::error_code ec;
  // With an error code passed, a missing or unreadable folder gives no entries instead of
  // throwing, and the result is 0001.wav.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 5 || name.substr(name.size() - 4) != ".wav") continue;
    const std::string digits = name.substr(0, name.size() - 4);
    // At most nine digits are accepted, so std::stol can't overflow even where long has 32 bits.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    highest = std::max(highest, std::stol(digits));
  }
  char name[32];
  // Gaps are not refilled: 0001.wav and 0007.wav lead to 0008.wav. Four digits is a minimum width,
  // so 9999 is followed by 10000.wav. The name is not reserved; until the file is written, another
  // call returns the same one.
  std::snprintf(name, sizeof name, "%04ld.wav", highest + 1);
  return folder / name;
}

namespace {
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
}  // namespace

bool WriteWav(const fs::path& file, const std::vector<int16_t>& samples, int rate) {
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string header = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36. Three samples give 6 data bytes, a size field of 42 and a file of
  // 50 bytes.
  Put32(header, 36 + bytes);
  header += "WAVEfmt ";
  Put32(header, 16);
  Put16(header, 1);  // PCM
  Put16(header, 1);  // mono
  Put32(header, rate);
  // Bytes per second, then bytes per frame: one channel of two bytes, so 22050 Hz gives 44100 and
  // 2.
  Put32(header, rate * 2);
  Put16(header, 2);
  Put16(header, 16);
  header += "data";
  Put32(header, bytes);
  std::string wav = header;
  wav.reserve(header.size() + samples.size() * 2);
  for (int16_t s : samples) {  // little-endian whatever the host
    wav += static_cast<char>(s & 0xFF);
    wav += static_cast<char>((s >> 8) & 0xFF);
  }
  return ReplaceFile(file, wav);
}

bool PlayPcm(const std::vector<int16_t>& samples, int rate, const std::function<bool()>& cancelled) {
  std::string error;
  if (samples.empty() || !media::EnsureGstreamer(error)) return false;
  const std::string description =
      "appsrc name=src format=time ! audioconvert ! audioresample ! " + media::AudioSinkDescription();
  GError* err = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
  // The parser can report an error and still return a pipeline, so the error is freed here and the
  // pipeline is tested by itself.
  if (err) g_error_free(err);
  if (!pipeline) return false;
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  bool played = false;
  if (src) {
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, rate, "channels", G_TYPE_INT, 1, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr);
    g_object_set(src, "caps", caps, nullptr);
    gst_caps_unref(caps);
    const gsize size = samples.size() * sizeof(int16_t);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, samples.data(), size);
    GST_BUFFER_PTS(buffer) = 0;
    // The appsrc works in time format, so the buffer carries a start and a length: 22050 samples
    // at 22050 Hz last one second. The scale function avoids overflow in the multiplication.
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(samples.size(), GST_SECOND, rate);
    GstFlowReturn flow;
    g_signal_emit_by_name(src, "push-buffer", buffer, &flow);
    // The push-buffer signal takes its own reference, unlike the C function of that name, so ours
    // must be released.
    gst_buffer_unref(buffer);
    // Without this the sink would wait for more data and no end message would reach the bus.
    g_signal_emit_by_name(src, "end-of-stream", &flow);
    gst_object_unref(src);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
      // Never wait much past the speech's own length, whatever the sink does.
      const auto limit = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(samples.size() * 1000 / rate + 5000);
      GstBus* bus = gst_element_get_bus(pipeline);
      while (!cancelled() && std::chrono::steady_clock::now() < limit) {
        // The short wait sets how quickly a cancel is noticed.
        GstMessage* msg = gst_bus_timed_pop_filtered(
            bus, 20 * GST_MSECOND,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!msg) continue;
        // Only the end-of-stream message counts as played; an error, a cancel or the time limit
        // leaves the result false.
        played = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
        gst_message_unref(msg);
        break;
      }
      gst_object_unref(bus);
    }
  }
  // An element must be back in the NULL state before its last reference goes; this also silences a
  // cancelled playback.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return played;
}

}  // namespace cafe::speech
