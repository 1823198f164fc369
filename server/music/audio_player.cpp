/*
 * Plays one piece of music at a time by sending command strings for the alias NOWMUSIC. OpenMusic
 * chooses the device type from the path's ending and ties the alias to the file; the other methods
 * act on whatever the alias then names. The commands go through send_, and apart from it the
 * methods shown keep no state of their own.
 */
#include "server/music/audio_player.h"

#include <algorithm>
#include <cctype>

#include "platform/media/mci.h"

namespace cafe::server::music {

// Compares the last three characters in upper case, so a two-letter ending is listed with its dot:
// "a.wm" gives ".WM" and so "MPEGVideo2", while "a.mp3" falls through to "MPEGVideo".
std::string MciDeviceType(const std::string& path) {
  std::string last = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  std::transform(last.begin(), last.end(), last.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  auto any = [&](std::initializer_list<const char*> endings) {
    return std::any_of(endings.begin(), endings.end(), [&](const char* e) { return last == e; });
  };
  if (any({"MID", "RMI", "IDI"})) return "Sequencer";
  if (last == "WAV") return "Waveaudio";
  if (any({"ASX", "IVF", "LSF", "LSX", "P2V", "WAX", "WVX", ".WM", "WMX", "WMP"})) return "MPEGVideo2";
  if (any({".RM", "RAM", ".RA", "MVB"})) return "RealPlayer";
  return "MPEGVideo";
}

AudioPlayer::AudioPlayer() : send_(media::SendCommandString) {}

bool AudioPlayer::Send(const std::string& command) {
  std::string answer;
  return send_(command, answer) == 0;
}

bool AudioPlayer::OpenMusic(const std::string& path, std::uint32_t) {
  // Frees the alias for the new file; the result is ignored, as there may be nothing to close.
  CloseMusic();
  // Our platform has no short form of a path; the command-string layer reads the keywords
  // from the end, so blanks in the path do no harm.
  const std::string type = MciDeviceType(path);
  // By now the earlier music is closed, so after this nothing is open.
  if (type == "RealPlayer") return false;
  std::string command = "open " + path + " type " + type + " alias NOWMUSIC";
  if (type == "MPEGVideo" || type == "MPEGVideo2") command += " style overlapped ";
  const bool opened = Send(command);
  // Its result does not count: the return value tells only whether the open succeeded.
  Send("set NOWMUSIC time format milliseconds");
  return opened;
}

bool AudioPlayer::PlayMusic() { return Send("play NOWMUSIC"); }

bool AudioPlayer::CloseMusic() { return Send("close NOWMUSIC"); }

bool AudioPlayer::SetMusicVolume(std::int32_t volume) {
  return Send("setaudio NOWMUSIC volume to " + std::to_string(volume));
}

std::int16_t AudioPlayer::GetMusicMode() {
  std::string answer;
  send_("status NOWMUSIC mode", answer);
  if (answer.size() > 255) answer.resize(255);
  // The mode may be answered in English or Chinese; an answer that begins with none of these
  // words, or is empty, gives kModeOther.
  if (answer.starts_with("playing") || answer.starts_with("播放")) return kModePlaying;
  if (answer.starts_with("stopped") || answer.starts_with("停止")) return kModeStopped;
  return kModeOther;
}

}  // namespace cafe::server::music
