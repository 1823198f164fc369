// Local date and time for the call log, the error log and the advertisement timing.
#pragma once
#include <chrono>
#include <string>

namespace cafe::server {

using LocalTime = std::chrono::local_seconds;

class IClock {
 public:
  virtual ~IClock() = default;
  virtual LocalTime Now() = 0;
};

class SystemClock : public IClock {
 public:
  LocalTime Now() override;
};

// The system's general date-time format: "2026-1-5 9:05:03"; a time of exactly midnight
// shows the date alone.
std::string FormatGeneralDate(LocalTime time);

// Minute boundaries passed from earlier to later: both cut to the whole minute, subtracted.
long long MinuteBoundariesBetween(LocalTime earlier, LocalTime later);

// A local time from its parts (for tests and callers that build times).
LocalTime MakeLocalTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace cafe::server
