// Mirrors the start-with-login values of the Run key into XDG autostart entries, so that the
// registry value really starts the program when the user logs in.
#pragma once
#include <filesystem>
#include <string>

namespace cafe::autostart {

// $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset).
std::filesystem::path Folder();
std::filesystem::path EntryFile(const std::string& valueName);

// The command line (desktop-entry Exec syntax) that starts the program a Run value names.
// The value names "<program folder>/<name>.EXE"; the executable is "<name>" in that folder
// when it is there, else the running executable with "--folder <program folder>".
std::string ExecLine(const std::string& runValue);

// Writes or removes the entry; false when it cannot be written or the value is unusable.
bool Write(const std::string& valueName, const std::string& runValue);
bool Remove(const std::string& valueName);

}  // namespace cafe::autostart
