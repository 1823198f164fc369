// The error log "HalvioLog.txt" of the program folder, written by the call server's error
// handlers.
#pragma once
#include <exception>
#include <filesystem>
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

class ErrorLog {
 public:
  ErrorLog(std::filesystem::path programFolder, IClock& clock)
      : folder_(std::move(programFolder)), clock_(clock) {}
  // Appends the record of error (its number when it is a RuntimeError, else 5) to the log.
  // A log that cannot be written is reported on stderr; this never throws.
  void WriteErrorLog(const std::string& place, const std::exception& error) const;
  void WriteErrorLog(const std::string& place, const std::string& description, int number) const;

 private:
  std::filesystem::path folder_;
  IClock& clock_;
};

}  // namespace cafe::server
