/*
 * Tests and completes paths and reads single values from the data files, which are found through
 * DataFile at each call, with nothing held in between.
 */
#include "server/core/helpers.h"

#include "common/ini_ok.h"
#include "platform/core/convert.h"
#include "platform/core/error.h"
#include "platform/core/files.h"
#include "platform/core/textfile.h"

namespace cafe::server {

std::filesystem::path DataFile(const std::filesystem::path& folder, const std::string& relative) {
  return FindNoCase(folder, relative);
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_directory(status);
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A path that names nothing is no folder either, so existence is tested as well.
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string MusicVolumeText(const std::filesystem::path& folder) {
  const std::string text =
      GetIniValue(DataFile(folder, files::kSystemIni), kSystemSection, "音乐音量");
  std::int32_t volume = 0;
  try {
    // ToInt32 raises RuntimeError for a number past its range, such as 99999999999; "300x" gives
    // 300 and so "30%".
    volume = ToInt32(LeadingNumber(text));
  } catch (const RuntimeError&) {
    return "未知";
  }
  if (volume < 1 || volume > 1000) return "未知";
  return ShortestDecimal(volume / 10.0) + "%";
}

// Only a blank path is changed in place; otherwise the completed path is just the returned value.
std::string WithBackslash(std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  if (path.find_first_not_of(' ') == std::string::npos) {
    path.clear();
    return path;
  }
  return path + "/";
}

std::string ReadSelLine(const std::filesystem::path& folder, int index) {
  // Tested before the file is opened, so a negative index gives 62 even when there is no file.
  if (index < 0) throw errors::InputPastEnd();
  TextReader in(DataFile(folder, files::kSelTxt));
  for (int i = 0; i < index; ++i) in.LineInput();
  return in.LineInput();
}

}  // namespace cafe::server
