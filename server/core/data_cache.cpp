/*
 * Keeps the parsed call numbers and service lines in memory and reads a file again only when its
 * stamp of size, inode and modification time changes. Each lookup takes a new stamp first, so an
 * edit counts from the next request. Faults in Client.INI are recorded while reading, hence once
 * per change.
 */
#include "server/core/data_cache.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/ini_ok.h"
#include "platform/core/textfile.h"
#include "server/core/helpers.h"

namespace cafe::server {

std::optional<FileStamp> FileStamp::Of(const std::filesystem::path& file) {
  struct stat st {};
  // A folder or other non-regular file counts as missing.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<std::uintmax_t>(st.st_size), static_cast<std::uintmax_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                       st.st_mtim.tv_nsec};
}

std::optional<FileStamp> StampOfDataFile(const std::filesystem::path& folder, const char* name,
                                         std::filesystem::path& found) {
  // One stat per use while the file stays where it was; the search without regard to case
  // costs a stat per path component.
  if (!found.empty())
    if (auto stamp = FileStamp::Of(found)) return stamp;
  found = DataFile(folder, name);
  return FileStamp::Of(found);
}

std::string ClientRules::CallNumber(const std::string& key, const char* place) {
  const auto stamp = StampOfDataFile(folder_, files::kClientIni, file_);
  if (!read_ || stamp != stamp_) {
    read_ = true;
    // Taken before the read, so an edit made during it shows as a new stamp next time.
    stamp_ = stamp;
    std::string bytes;
    if (stamp) {
      std::ifstream in(file_, std::ios::binary);
      std::ostringstream buffer;
      buffer << in.rdbuf();
      bytes = buffer.str();
    }
    profile_ = ini::Profile::Parse(bytes);
    // Saved in another encoding, the file would give no client a call number, silently.
    std::string utf8Header = "[";
    utf8Header.append(kCallNumberSection).push_back(']');
    if (!profile_.HasSection(kCallNumberSection) && bytes.find(utf8Header) != std::string::npos) {
      errors_.WriteErrorLog(place, "Client.INI 是 UTF-8 文字, 不是 GB 代码页, 呼号无法读出",
                            errors::kInvalidCall);
    } else if (profile_.UndecodableLines() > 0) {
      errors_.WriteErrorLog(place,
                            "Client.INI 有 " + std::to_string(profile_.UndecodableLines()) +
                                " 行不是 GB 代码页的文字, 这些行的呼号无效",
                            errors::kInvalidCall);
    }
  }
  const std::string number = GetIniValue(profile_, kCallNumberSection, key);
  return number == key ? std::string() : number;
}

std::string ServiceList::Line(int index) {
  if (index < 0) throw errors::InputPastEnd();
  const auto stamp = StampOfDataFile(folder_, files::kSelTxt, file_);
  // read_ forces the first read even for a missing file, so pastLines_ is set before the throw
  // below.
  if (!read_ || stamp != stamp_) {
    read_ = true;
    stamp_ = stamp;
    lines_.clear();
    pastLines_ = errors::InputPastEnd();
    try {
      TextReader in(file_);
      while (!in.Eof()) lines_.push_back(in.LineInput());
    } catch (const RuntimeError& e) {
      pastLines_ = e;  // a missing file, or a line that is not text in the code page
    }
  }
  // Lines read before a fault stay usable: if the third is unreadable, 0 and 1 are returned, and 2
  // onwards throws the kept error.
  if (static_cast<std::size_t>(index) < lines_.size()) return lines_[static_cast<std::size_t>(index)];
  throw *pastLines_;
}

}  // namespace cafe::server
