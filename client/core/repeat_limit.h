// The 30-second repeat limit shared by the call and service buttons, kept in a small file
// that holds the time of day of the last accepted press (seconds since midnight).
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace cafe::client {

inline constexpr double kRepeatSeconds = 30;

// Per-user state file "Data.Dat": $CAFE_CLIENT_STATE if set, else under $XDG_STATE_HOME
// (~/.local/state) in "cafecall".
std::filesystem::path DefaultRepeatFile();

// Seconds since local midnight, with fractions.
double SecondsSinceMidnight();

class RepeatLimit {
 public:
  using TimeOfDay = std::function<double()>;
  explicit RepeatLimit(std::filesystem::path file, TimeOfDay now = SecondsSinceMidnight)
      : file_(std::move(file)), now_(std::move(now)) {}

  // True when the press is allowed; the time of the press is then stored. A press is refused
  // within 30 seconds of the stored time on the same day. A file that is missing, empty,
  // unreadable or not a number counts as no earlier press; one that can't be written still
  // allows the press.
  bool CheckCallInterval();
  // Undoes the last allowed press (its request was never sent): the file is as it was before.
  void GiveBack();

  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  TimeOfDay now_;
  std::optional<std::string> previous_;  // the file's bytes before the last allowed press
};

// The file's text for a time: a blank in the sign's place, the single-precision number, CR LF.
std::string RepeatFileText(double seconds);

}  // namespace cafe::client
