// Client.INI and Sel.txt as last read. Every use compares the file's size, modification time
// and inode with those of the last read and reads it again when they differ, so an edit
// takes effect at the next datagram while a flood of datagrams reads nothing.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/ini.h"
#include "server/core/error_set.h"

namespace cafe::server {

struct FileStamp {
  std::uintmax_t size = 0;
  std::uintmax_t inode = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
  // nullopt when the path names no regular file.
  static std::optional<FileStamp> Of(const std::filesystem::path& file);
};

// The stamp of a data file (helpers.h) at found, its place when last found; found is looked
// for again when nothing is there.
std::optional<FileStamp> StampOfDataFile(const std::filesystem::path& folder, const char* name,
                                         std::filesystem::path& found);

class ClientRules {
 public:
  ClientRules(std::filesystem::path folder, const ErrorLog& errors)
      : folder_(std::move(folder)), errors_(errors) {}
  // The call number of the address key, as GetIniValue of "Client/Client.INI", section
  // "呼号设置", gives it. A file that is not text in the code page is recorded under place
  // once per change of the file.
  std::string CallNumber(const std::string& key, const char* place);

 private:
  std::filesystem::path folder_, file_;
  const ErrorLog& errors_;
  bool read_ = false;
  std::optional<FileStamp> stamp_;
  ini::Profile profile_;
};

class ServiceList {
 public:
  explicit ServiceList(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // As ReadSelLine(folder, index), with the same errors.
  std::string Line(int index);

 private:
  std::filesystem::path folder_, file_;
  bool read_ = false;
  std::optional<FileStamp> stamp_;
  std::vector<std::string> lines_;
  std::optional<RuntimeError> pastLines_;  // what reading past lines_ raises
};

}  // namespace cafe::server
