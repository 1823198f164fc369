/*
 * Reads and edits INI values through the profile calls of the ini namespace. Both readers end in
 * the overload that takes a profile; writing and removing go to the file at once, so a profile
 * read earlier does not show them.
 */
#include "common/ini_ok.h"

#include <algorithm>


namespace cafe {
namespace {

constexpr std::size_t kBufferChars = 255;

std::string Trim(std::string s) {
  const auto blank = [](char c) { return c == ' '; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  // A string of blanks is already empty here, and erasing an empty range does nothing.
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  return s;
}

std::filesystem::path TrimmedPath(const std::filesystem::path& file) {
  return std::filesystem::path(Trim(file.string()));
}

bool IsFile(const std::filesystem::path& file) {
  // With an error code the check does not throw; a path that cannot be examined counts as no file.
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

}  // namespace

std::string GetIniValue(const std::filesystem::path& file, const std::string& section,
                        const std::string& key) {
  if (!IsFile(file)) return "";
  return GetIniValue(ini::Profile::Read(file), section, key);
}

std::string GetIniValue(const ini::Profile& profile, const std::string& section,
                        const std::string& key) {
  // The key is also the default, so a missing key comes back as its own name and the last line
  // turns it into "".
  std::string value = profile.Get(section, key, key, kBufferChars);
  value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());
  value = Trim(value);
  return value == key ? std::string() : value;
}

void SetIniValue(const std::filesystem::path& file, const std::string& section,
                 const std::string& key, const std::string& value) {
  ini::WritePrivateProfileString(section, key, value.empty() ? std::string(" ") : value,
                                 TrimmedPath(file));
}

void RemoveIniKey(const std::filesystem::path& file, const std::string& section,
                  const std::string& key) {
  if (IsFile(file)) ini::WritePrivateProfileString(section, key, std::nullopt, file);
}

void RemoveIniSection(const std::filesystem::path& file, const std::string& section) {
  if (IsFile(file)) ini::WritePrivateProfileString(section, std::nullopt, std::nullopt, file);
}

}  // namespace cafe
