/*
 * Turns the system time into zone-free local time and does the formatting and minute counting on
 * such values.
 */
#include "server/core/clock.h"

#include <ctime>

namespace cafe::server {

using namespace std::chrono;

LocalTime SystemClock::Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, so December 2026 arrives as 126 and 11.
  return MakeLocalTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec);
}

LocalTime MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
  const local_days date{std::chrono::year(year) / month / day};
  return LocalTime(date) + hours(hour) + minutes(minute) + seconds(second);
}

std::string FormatGeneralDate(LocalTime time) {
  const auto date = floor<days>(time);
  const year_month_day ymd{date};
  const hh_mm_ss<seconds> hms{time - date};
  std::string text = std::to_string(static_cast<int>(ymd.year())) + "-" +
                     std::to_string(static_cast<unsigned>(ymd.month())) + "-" +
                     std::to_string(static_cast<unsigned>(ymd.day()));
  // At exactly midnight nothing is left after the date, and the time part is omitted.
  if (time == date) return text;
  char clock[16];
  std::snprintf(clock, sizeof clock, " %d:%02d:%02d", static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
  return text + clock;
}

long long MinuteBoundariesBetween(LocalTime earlier, LocalTime later) {
  // Cutting before subtracting counts boundaries, not elapsed time: 10:00:50 to 10:01:10 gives 1,
  // 10:00:00 to 10:00:59 gives 0.
  return (floor<minutes>(later) - floor<minutes>(earlier)).count();
}

}  // namespace cafe::server
