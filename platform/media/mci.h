// Our multimedia command-string layer: devices opened under an alias and driven by text
// commands, played through GStreamer. Understood:
//   open <file> [type <device type>] [alias <name>] [style <style>] [shareable] [wait]
//   play <alias> | close <alias>|all | set <alias> time format milliseconds|ms
//   setaudio <alias> volume to <0..1000> | status <alias> mode|ready
// Device types: Waveaudio, Sequencer, MPEGVideo, MPEGVideo2 (any case); every one plays
// whatever GStreamer can play. A file path may hold blanks: the keywords are read from the
// end. Mode answers: "playing" after play until the track ends or fails, else "stopped".
// The caller's thread drives everything; the pipeline's messages are read at each command,
// so no event loop is needed.
#pragma once
#include <string>

namespace cafe::media {

// Error numbers; 0 is success.
namespace mci {
constexpr int kUnrecognizedKeyword = 259;
constexpr int kUnrecognizedCommand = 261;
constexpr int kHardware = 262;         // the pipeline refused to play
constexpr int kInvalidDeviceName = 263;  // no device of that alias, or an unknown type
constexpr int kMissingCommandString = 267;
constexpr int kMissingParameter = 273;
constexpr int kFileNotFound = 275;
constexpr int kDuplicateAlias = 289;
constexpr int kBadConstant = 290;
constexpr int kCannotPlayFile = 296;   // a file no device can open
constexpr int kOutOfRange = 282;
}  // namespace mci

// Sends one command; answer receives the return text ("" for commands that have none).
int SendCommandString(const std::string& command, std::string& answer);

}  // namespace cafe::media
