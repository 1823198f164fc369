// AudioPlayer: background music through the multimedia command strings, one track at a time
// under the alias "NOWMUSIC".
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace cafe::server::music {

// Sends one command string; the answer receives the return text; 0 is success.
using CommandSender = std::function<int(const std::string& command, std::string& answer)>;

// Mode codes of GetMusicMode.
inline constexpr std::int16_t kModeStopped = 1;
inline constexpr std::int16_t kModeOther = 2;
inline constexpr std::int16_t kModePlaying = 3;

// The device type for a path, by its last three characters without regard to case; the
// type "RealPlayer" is one that OpenMusic refuses.
std::string MciDeviceType(const std::string& path);

class AudioPlayer {
 public:
  // By default the commands go to our command-string layer.
  AudioPlayer();
  explicit AudioPlayer(CommandSender send) : send_(std::move(send)) {}

  // Closes the device, opens path under the alias and sets the time format; true when the
  // open succeeded. parent is unused: every window is our own.
  bool OpenMusic(const std::string& path, std::uint32_t parent = 0);
  bool PlayMusic();
  bool CloseMusic();
  bool SetMusicVolume(std::int32_t volume);
  // 3 playing, 1 stopped (an opened track played to its end), 2 anything else.
  std::int16_t GetMusicMode();

 private:
  bool Send(const std::string& command);
  CommandSender send_;
};

}  // namespace cafe::server::music
