// Private-profile INI files with the semantics of the original platform's functions.
// The file is code-page text; names and values here are UTF-8. Sections and keys compare
// without regard to ASCII case and with blanks at both ends trimmed; values are trimmed too,
// and one pair of double or single quotes around a whole value is dropped.
// Writes edit the file in place: every line not concerned keeps its bytes and order.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/codepage.h"

namespace cafe::ini {

// A file's sections and keys read once, for many look-ups that answer as
// GetPrivateProfileString does.
class Profile {
 public:
  // A missing or unreadable file gives a profile without sections.
  static Profile Read(const std::filesystem::path& file, int codePage = kSystemCodePage);
  static Profile Parse(const std::string& bytes, int codePage = kSystemCodePage);

  std::string Get(std::string_view section, std::string_view key, std::string_view defaultValue,
                  std::size_t bufferChars = 255) const;
  bool HasSection(std::string_view section) const;
  // Lines that are not text in the code page; they match nothing.
  std::size_t UndecodableLines() const { return undecodable_; }

 private:
  // Names with ASCII letters in lower case.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections_;
  std::size_t undecodable_ = 0;
  int codePage_ = kSystemCodePage;
};

// The value of key in section, else defaultValue. The result is cut to bufferChars - 1
// code-page bytes (never inside a double-byte character), as a buffer of bufferChars
// characters holds it. A missing or unreadable file gives the default.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue,
                                    const std::filesystem::path& file,
                                    std::size_t bufferChars = 255,
                                    int codePage = kSystemCodePage);

// Sets key = value in section, creating the file, the section and the key as needed; the new
// line is written "key=value" with CR LF. A null value deletes the key; a null key deletes
// the whole section (header and lines up to the next section). false and a message in
// *error when the file cannot be read, converted or written.
bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value,
                               const std::filesystem::path& file, std::string* error = nullptr,
                               int codePage = kSystemCodePage);

}  // namespace cafe::ini
