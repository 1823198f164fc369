// The error log "HalvioLog.txt" of the program folder, written by the call server's error
// handlers.
#pragma once
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "server/core/clock.h"

namespace cafe::server {

// The fixed places of the handlers that write error records.
namespace places {
inline constexpr const char* kMainLoad = "主界面载入";
inline constexpr const char* kDatagram = "Winsock数据触发";
inline constexpr const char* kQueueTick = "1号定时器";
inline constexpr const char* kSettingsLoad = "系统设置载入";
inline constexpr const char* kManual = "手工播报语音信息";
inline constexpr const char* kClientLoad = "呼号设置载入";
inline constexpr const char* kClientSave = "呼号设置保存";
inline constexpr const char* kDirFiles = "DirFiles";
inline constexpr const char* kStartup = "程序启动";
}  // namespace places

// One record, lines ended by CR LF, followed by one empty line (UTF-8).
std::string ErrorRecord(const std::string& when, const std::string& place,
                        const std::string& description, int number);

// An error repeated within this time of its last record is counted, not recorded again.
inline constexpr std::chrono::seconds kErrorRepeatInterval{60};
// A log that would grow past this is renamed "HalvioLog.old.txt" (replacing the one before)
// and a new one begun.
inline constexpr std::uintmax_t kErrorLogBytes = 1 << 20;

class ErrorLog {
 public:
  ErrorLog(std::filesystem::path programFolder, IClock& clock)
      : folder_(std::move(programFolder)), clock_(clock) {}
  ~ErrorLog() { WriteRepeatCounts(true); }
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  // Appends the record of error (its number when it is a RuntimeError, else 5) to the log.
  // The same error (place, number and description, digits aside) from the same place within
  // kErrorRepeatInterval of its record is only counted; the count is recorded once the
  // interval has passed. A log that cannot be written is reported on stderr; this never
  // throws.
  void WriteErrorLog(const std::string& place, const std::exception& error) const;
  void WriteErrorLog(const std::string& place, const std::string& description, int number) const;
  // Records the counts of repeats whose interval has passed (all of them with everything).
  void WriteRepeatCounts(bool everything = false) const;

 private:
  struct Repeat {
    LocalTime recorded;
    std::string place, description;
    int number;
    long long since = 0;  // repeats since the record
  };
  void Append(LocalTime when, const std::string& place, const std::string& description,
              int number) const;

  std::filesystem::path folder_;
  IClock& clock_;
  mutable std::map<std::string, Repeat> repeats_;
};

}  // namespace cafe::server
