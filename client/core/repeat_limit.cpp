/*
 * Decides whether a press follows the last accepted one too soon, by comparing the time of day
 * with the number in the state file. CheckCallInterval reads that number, keeps the old file's
 * bytes in memory and then writes the new time. GiveBack puts those bytes back, so it belongs once
 * after a check that returned true.
 */
#include "client/core/repeat_limit.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/core/convert.h"
#include "platform/core/files.h"

namespace cafe::client {
namespace fs = std::filesystem;

fs::path DefaultRepeatFile() {
  // This variable names the file itself, the later ones a base folder; a variable set to an empty
  // string counts as unset.
  if (const char* f = std::getenv("CAFE_CLIENT_STATE"); f && *f) return f;
  fs::path base;
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = fs::path(h) / ".local" / "state";
  else
    base = fs::temp_directory_path();
  return base / "cafecall" / "Data.Dat";
}

double SecondsSinceMidnight() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // The part of a second beyond t; 01:02:03.5 gives 3600 + 120 + 3 + 0.5 = 3723.5.
  const double frac = duration<double>(now.time_since_epoch()).count() - static_cast<double>(t);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + frac;
}

std::string RepeatFileText(double seconds) {
  char buf[32];
  // Seven significant digits leave two decimals from 10000 up: 45296.789 becomes 45296.79.
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(static_cast<float>(seconds)));
  return std::string(seconds < 0 ? "" : " ") + buf + "\r\n";
}

namespace {

// The first comma-delimited field of the file, or "" when there is none.
bool ReadStored(const fs::path& file, double& stored) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string field = line.substr(0, line.find(','));
  if (!IsNumeric(field)) return false;
  // Only a time of day is an earlier press: an overflowing, negative or too large number is
  // as good as none.
  try {
    stored = StrictNumber(field);
  } catch (const std::exception&) {
    return false;
  }
  return std::isfinite(stored) && stored >= 0 && stored < 86400;
}

void Store(const fs::path& file, double seconds) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  ReplaceFile(file, RepeatFileText(seconds));  // a file that can't be written limits nothing
}

}  // namespace

bool RepeatLimit::CheckCallInterval() {
  const double now = now_();
  double stored = 0;
  // With 100 stored, 129 is refused and 130 allowed. A stored time later than now, such as 86390
  // against 5 just after midnight, allows the press.
  if (ReadStored(file_, stored) && stored <= now && now - stored < kRepeatSeconds) return false;
  // The old bytes have to be read before Store replaces them.
  std::ifstream in(file_, std::ios::binary);
  previous_.reset();
  if (in) previous_ = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Store(file_, now);
  return true;
}

void RepeatLimit::GiveBack() {
  std::error_code ec;
  // Without saved bytes there was no file to open, so undoing means removing the new one.
  if (previous_) {
    ReplaceFile(file_, *previous_);
  } else {
    fs::remove(file_, ec);
  }
  previous_.reset();
}

}  // namespace cafe::client
