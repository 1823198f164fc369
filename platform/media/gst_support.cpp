/*
 * Starts GStreamer on the first call and keeps the outcome in function statics, so a failed start
 * is reported again to later callers without another try.
 */
#include "gst_support.h"

#include <gst/gst.h>

#include <cstdlib>
#include <mutex>

namespace cafe::media {

bool EnsureGstreamer(std::string& error) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    GError* err = nullptr;
    if (!gst_init_check(nullptr, nullptr, &err)) {
      failure = std::string("GStreamer cannot start: ") + (err ? err->message : "unknown reason");
      if (err) g_error_free(err);
    }
  });
  // Success assigns an empty string, which also clears the caller's old text.
  error = failure;
  return failure.empty();
}

std::string AudioSinkDescription() {
  const char* sink = std::getenv("CAFE_AUDIO_SINK");
  return sink && *sink ? std::string(sink) : std::string("autoaudiosink");
}

}  // namespace cafe::media
