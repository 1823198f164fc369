// Small helpers of the call server: path tests, the music volume label text, the service
// line reader, and the data-file names of the program folder.
#pragma once
#include <filesystem>
#include <string>

namespace cafe::server {

// Data files, relative to the program folder; found without regard to case.
namespace files {
inline constexpr const char* kSystemIni = "SysTem.ini";
inline constexpr const char* kClientIni = "Client/Client.INI";
inline constexpr const char* kSelTxt = "Client/Sel.txt";
inline constexpr const char* kPayTxt = "Client/Pay.txt";
inline constexpr const char* kInfoTxt = "Client/Info.TXT";
inline constexpr const char* kAdTxt = "Ad.txt";
inline constexpr const char* kVoiceFolder = "VoiceTxT";
inline constexpr const char* kMusicFolder = "Music";
}  // namespace files

inline constexpr const char* kSystemSection = "系统设置";
inline constexpr const char* kCallNumberSection = "呼号设置";

// folder + relative, each part matched without regard to case.
std::filesystem::path DataFile(const std::filesystem::path& folder, const std::string& relative);

// True when the path's attributes can be read and mark a folder (IsFolder) or anything else
// (IsFile). Never fails.
bool IsFolder(const std::filesystem::path& path);
bool IsFile(const std::filesystem::path& path);

// "55%" for a stored music volume of 550, "0.5%" for 5; "未知" outside 1..1000 or when unset.
std::string MusicVolumeText(const std::filesystem::path& folder);

// A folder path with its separator ("/") at the end; a blank path becomes "".
std::string WithBackslash(std::string& path);

// The service text of line index (0-based) of "Client/Sel.txt". RuntimeError 53 when the file
// is missing, 62 when it has no such line (also for a negative index).
std::string ReadSelLine(const std::filesystem::path& folder, int index);

}  // namespace cafe::server
