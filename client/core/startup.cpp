/*
 * Turns the files of the program folder into the values the client starts with; file names are
 * looked up through FindNoCase, and a missing or empty text file yields an empty result.
 */
#include "client/core/startup.h"

#include <set>

#include "common/ini_ok.h"
#include "platform/core/files.h"
#include "platform/core/textfile.h"

namespace cafe::client {
namespace fs = std::filesystem;

namespace {
std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::error_code ec;
  // The error_code overloads report a missing file without throwing, so it ends here like an empty
  // one, before the reader opens it.
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0) return lines;
  TextReader in(file);
  while (!in.Eof()) lines.push_back(in.LineInput());
  return lines;
}
}  // namespace

std::string ReadServerAddress(const fs::path& folder) {
  return GetIniValue(FindNoCase(folder, "ServerIP.INI"), "服务器", "服务器IP");
}

std::string ReadCallNumber(const fs::path& folder, const std::string& localIp) {
  return GetIniValue(FindNoCase(folder, "Client.INI"), "呼号设置", localIp);
}

std::vector<ServiceItem> ReadServiceItems(const fs::path& folder, const std::string& callNumber) {
  std::vector<ServiceItem> items;
  std::set<std::string> aliases;
  for (const std::string& line : Lines(FindNoCase(folder, "Sel.txt"))) {
    ServiceItem item{callNumber + line, callNumber + line};
    // The menu refuses a repeated alias; a suffix of its id keeps this one apart.
    if (!aliases.insert(item.alias).second) {
      // items.size() is still this line's own index, as the push comes later: with call number 5,
      // two lines "A" give the aliases "5A" and "5A#1", while both texts stay "5A".
      item.alias += "#" + std::to_string(items.size());
      // Recorded too, so that a later line spelling out the suffixed alias is noticed as a repeat.
      aliases.insert(item.alias);
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::string ReadInfoText(const fs::path& folder) {
  std::string text;
  for (const std::string& line : Lines(FindNoCase(folder, "Info.txt"))) text += line + "\r\n";
  return text;
}

}  // namespace cafe::client
