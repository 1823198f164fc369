/*
 * Runs text commands against GStreamer playbin pipelines kept in a map by alias. SendCommandString
 * takes the lock, splits the command at blanks and either opens a new device or looks up an
 * existing one and acts on it. Opening parses its arguments from the end, brings the pipeline to
 * paused and stores it only when that worked. End and error messages wait on each pipeline's bus
 * until Play or Mode drains them, so the playing state is brought up to date only by those calls.
 */
#include "mci.h"

#include <gst/gst.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "gst_support.h"

namespace cafe::media {
namespace {

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

struct Token {
  std::string text;
  // Offset in the split string, which lets Open cut out a file name with its inner blanks as they
  // were.
  size_t begin;
};

// Runs of blanks count as one separator and leading or trailing ones give no token; only the space
// character separates.
std::vector<Token> Split(const std::string& s) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) break;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    tokens.push_back({s.substr(i, j - i), i});
    i = j;
  }
  return tokens;
}

// Owns one playbin reference and tracks whether it plays or has finished. Copying is deleted
// because two owners would release the same pipeline twice.
class Device {
 public:
  explicit Device(GstElement* playbin) : playbin_(playbin) {}
  ~Device() {
    // An element must be back in the NULL state before its last reference goes, or GStreamer's
    // threads and resources are not shut down properly.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(playbin_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Reads what the pipeline reported since the last command: its end and its failures.
  void Drain() {
    GstBus* bus = gst_element_get_bus(playbin_);
    while (GstMessage* msg = gst_bus_pop_filtered(
               bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
      // An error counts as an end too, so a track that breaks off reports "stopped" and the next
      // play starts from the beginning.
      playing_ = false;
      ended_ = true;
      gst_message_unref(msg);
    }
    gst_object_unref(bus);
  }

  int Play() {
    // Messages left from the last run must be read first, or a track that has already ended would
    // not be rewound.
    Drain();
    if (ended_) {
      gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                              static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), 0);
      ended_ = false;
    }
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return mci::kHardware;
    playing_ = true;
    return 0;
  }

  // Maps 0..1000 to playbin's linear volume, so 500 becomes 0.5. The range is checked by the
  // caller.
  void SetVolume(int volume) { g_object_set(playbin_, "volume", volume / 1000.0, nullptr); }

  std::string Mode() {
    Drain();
    return playing_ ? "playing" : "stopped";
  }

 private:
  GstElement* playbin_;
  bool playing_ = false;
  bool ended_ = false;
};

// Held by SendCommandString for the whole command, so Find, OpenFile and Open use gDevices without
// locking. An open that waits for its pipeline makes other commands wait too.
std::mutex gMutex;
std::map<std::string, std::unique_ptr<Device>> gDevices;  // by lower-case alias

Device* Find(const std::string& alias) {
  auto it = gDevices.find(Lower(alias));
  return it == gDevices.end() ? nullptr : it->second.get();
}

// Opens the file into a paused pipeline, so that a file GStreamer cannot play fails here.
int OpenFile(const std::string& file, std::unique_ptr<Device>& device) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return mci::kFileNotFound;
  std::string error;
  if (!EnsureGstreamer(error)) return mci::kHardware;
  GError* err = nullptr;
  gchar* uri = gst_filename_to_uri(file.c_str(), &err);
  if (!uri) {
    if (err) g_error_free(err);
    return mci::kFileNotFound;
  }
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    g_free(uri);
    return mci::kHardware;
  }
  g_object_set(playbin, "uri", uri, nullptr);
  g_free(uri);
  GstElement* sink = gst_parse_bin_from_description(AudioSinkDescription().c_str(), TRUE, &err);
  // The parser may report an error and still return a bin, so the sink pointer decides, not err.
  if (err) g_clear_error(&err);
  if (sink) g_object_set(playbin, "audio-sink", sink, nullptr);
  // From here the Device owns the playbin, so the failure returns below also shut it down and
  // release it.
  auto opened = std::make_unique<Device>(playbin);
  if (!sink) return mci::kHardware;
  // Going to paused usually finishes in the background; waiting up to 10 seconds lets an
  // undecodable file show itself. A change still pending after that counts as failure.
  if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
      gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS)
    return mci::kCannotPlayFile;
  device = std::move(opened);
  return 0;
}

int Open(const std::string& command, size_t restBegin) {
  const std::string rest = command.substr(restBegin);
  std::vector<Token> tokens = Split(rest);
  std::string type, alias, style;
  bool sawType = false, sawAlias = false, sawStyle = false;
  // Keywords and their values stand at the end, each once; what precedes them is the file,
  // so "/music/my alias x.wav" stays one file name.
  size_t end = tokens.size();
  while (end > 0) {
    const std::string& last = tokens[end - 1].text;
    if (Same(last, "shareable") || Same(last, "wait") || Same(last, "notify")) {
      --end;
      continue;
    }
    if (end < 2) break;
    const std::string& key = tokens[end - 2].text;
    // With "/music/my alias x.wav type Waveaudio alias NOWMUSIC" the seven tokens shrink to five,
    // then three. The next key is "alias" again, already seen, so the loop stops and tokens 0 to 2
    // form the file name.
    bool* seen = Same(key, "type") ? &sawType : Same(key, "alias") ? &sawAlias
                                             : Same(key, "style") ? &sawStyle : nullptr;
    if (!seen || *seen) break;
    *seen = true;
    (seen == &sawType ? type : seen == &sawAlias ? alias : style) = last;
    end -= 2;
  }
  // Nothing but keywords was given, as in "open type Waveaudio alias NOWMUSIC".
  if (end == 0) return mci::kMissingParameter;
  std::string file = rest.substr(tokens[0].begin, tokens[end - 1].begin + tokens[end - 1].text.size() -
                                                      tokens[0].begin);
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
  if (!type.empty() && !Same(type, "waveaudio") && !Same(type, "sequencer") &&
      !Same(type, "mpegvideo") && !Same(type, "mpegvideo2"))
    return mci::kInvalidDeviceName;
  if (alias.empty()) alias = file;
  // Checked before the pipeline is built, so a duplicate leaves the running device untouched.
  if (Find(alias)) return mci::kDuplicateAlias;
  std::unique_ptr<Device> device;
  if (int rc = OpenFile(file, device)) return rc;
  gDevices[Lower(alias)] = std::move(device);
  return 0;
}

}  // namespace

int SendCommandString(const std::string& command, std::string& answer) {
  answer.clear();
  std::lock_guard lock(gMutex);
  const std::vector<Token> t = Split(command);
  if (t.empty()) return mci::kMissingCommandString;
  const std::string& verb = t[0].text;
  if (Same(verb, "open")) return t.size() < 2 ? mci::kMissingParameter : Open(command, t[1].begin);
  if (!Same(verb, "close") && !Same(verb, "play") && !Same(verb, "set") &&
      !Same(verb, "setaudio") && !Same(verb, "status"))
    return mci::kUnrecognizedCommand;
  if (t.size() < 2) return mci::kMissingParameter;
  // Handled before the lookup, since "all" need not be an alias.
  if (Same(verb, "close") && Same(t[1].text, "all") && t.size() == 2) {
    gDevices.clear();
    return 0;
  }
  Device* device = Find(t[1].text);
  if (!device) return mci::kInvalidDeviceName;

  if (Same(verb, "close")) {
    if (t.size() > 2) return mci::kUnrecognizedKeyword;
    gDevices.erase(Lower(t[1].text));
    return 0;
  }
  if (Same(verb, "play")) return t.size() > 2 ? mci::kUnrecognizedKeyword : device->Play();
  if (Same(verb, "set")) {
    if (t.size() < 4 || !Same(t[2].text, "time") || !Same(t[3].text, "format"))
      return t.size() < 3 ? mci::kMissingParameter : mci::kUnrecognizedKeyword;
    if (t.size() != 5) return mci::kMissingParameter;
    return Same(t[4].text, "milliseconds") || Same(t[4].text, "ms") ? 0 : mci::kBadConstant;
  }
  if (Same(verb, "setaudio")) {
    if (t.size() != 5 || !Same(t[2].text, "volume") || !Same(t[3].text, "to"))
      return t.size() < 5 ? mci::kMissingParameter : mci::kUnrecognizedKeyword;
    const std::string& n = t[4].text;
    // At most six digits keeps std::stoi from overflowing: "1001" gets as far as the range check,
    // while "1000000" is already a bad constant. A sign is refused as well.
    if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos)
      return mci::kBadConstant;
    const int volume = std::stoi(n);
    if (volume > 1000) return mci::kOutOfRange;
    device->SetVolume(volume);
    return 0;
  }
  // status
  if (t.size() != 3) return t.size() < 3 ? mci::kMissingParameter : mci::kUnrecognizedKeyword;
  // Only this query drains the bus. A device in the map has already reached paused while opening,
  // so "ready" needs no look at the pipeline.
  if (Same(t[2].text, "mode")) answer = device->Mode();
  else if (Same(t[2].text, "ready")) answer = "true";
  else return mci::kUnrecognizedKeyword;
  return 0;
}

}  // namespace cafe::media
