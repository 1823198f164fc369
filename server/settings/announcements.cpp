/*
 * Keeps announcement texts as files named after their titles. A title is checked and turned into a
 * path, which is then read or written; the listing goes the other way, from file names to titles.
 * The text stands between double quotes in the file, so a text with a quote of its own has to be
 * refused before writing.
 */
#include "server/settings/announcements.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/files.h"
#include "server/settings/data_file.h"
#include "server/settings/text_lines.h"

namespace cafe {
namespace fs = std::filesystem;

bool IsPlainTitle(const std::string& title) {
  if (IsBlank(title) || title.find("..") != std::string::npos) return false;
  // As unsigned values, bytes from 0x80 up are not taken for control characters, so titles beyond
  // ASCII pass.
  for (unsigned char c : title)
    if (c < 0x20 || c == 0x7f || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

bool IsStorableAnnouncement(const std::string& text) { return text.find('"') == std::string::npos; }

fs::path AnnouncementFolder(const fs::path& programFolder) { return FindNoCase(programFolder, "VoiceTxT"); }

fs::path AnnouncementFile(const fs::path& programFolder, const std::string& title) {
  const fs::path folder = AnnouncementFolder(programFolder);
  // The look-up would read separators in a title that is not a plain name.
  if (!IsPlainTitle(title)) return folder / (title + ".txt");
  return FindNoCase(folder, title + ".txt");
}

std::vector<std::string> ListAnnouncementTitles(const fs::path& programFolder) {
  std::vector<std::string> titles;
  std::error_code ec;
  // With the error code, a folder that can't be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(AnnouncementFolder(programFolder), ec)) {
    if (entry.is_directory(ec)) continue;
    std::string name = entry.path().filename().string();
    // Shorter names would make the subtraction below wrap around.
    if (name.size() < 4) continue;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".txt") continue;  // the pattern "*.txt" matches without regard to case
    // The search starts again after each removal, so "a.txt.txt" becomes "a".
    for (std::size_t at; (at = name.find(".txt")) != std::string::npos;) name.erase(at, 4);
    titles.push_back(name);
  }
  std::sort(titles.begin(), titles.end());
  return titles;
}

std::string ReadAnnouncement(const fs::path& file) {
  // Binary mode keeps the CR LF line ends of the text.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw errors::FileNotFound();
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = ToUtf8(bytes.str());
  const std::size_t open = text.find('"');
  if (open == std::string::npos) return {};
  const std::size_t close = text.find('"', open + 1);
  // For "ab" in quotes at the start of the file, open is 0 and close is 3, so 2 characters are
  // taken.
  return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

void WriteAnnouncement(const fs::path& file, const std::string& text) {
  ReplaceTextFile(file, [&](TextWriter& out) { out.WriteQuoted(text); });
}

}  // namespace cafe
