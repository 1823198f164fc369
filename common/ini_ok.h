// INI helpers shared by the call server and the call client.
#pragma once
#include <filesystem>
#include <string>

#include "platform/core/ini.h"

namespace cafe {

// The value of key in section with blanks at both ends removed; "" when the file or the key
// is missing, or when the value equals the key's own name.
std::string GetIniValue(const std::filesystem::path& file, const std::string& section,
                        const std::string& key);
// The same from a file read before (an empty profile stands for a missing file).
std::string GetIniValue(const ini::Profile& profile, const std::string& section,
                        const std::string& key);
// Writes key = value, creating file and section as needed; an empty value is written as one
// blank (read back as ""). Failures are ignored, as the callers rely on nothing.
void SetIniValue(const std::filesystem::path& file, const std::string& section,
                 const std::string& key, const std::string& value);
// Deletes the key, or the whole section, of an existing file.
void RemoveIniKey(const std::filesystem::path& file, const std::string& section,
                  const std::string& key);
void RemoveIniSection(const std::filesystem::path& file, const std::string& section);

}  // namespace cafe
