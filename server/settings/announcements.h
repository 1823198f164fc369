// Saved manual announcements: one file "<title>.txt" per title in the VoiceTxT folder, holding
// the text as one quoted field. Texts hold CR LF line ends, as the window's text box does.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace cafe {

// A title becomes a file name, so only a plain name is accepted: not blank, no path
// separator, drive colon, wildcard, quote, angle bracket, bar, ".." or control character.
bool IsPlainTitle(const std::string& title);
// A text that holds a double quote would be cut where the quoted field is read back.
bool IsStorableAnnouncement(const std::string& text);

// programFolder/VoiceTxT, found without regard to case.
std::filesystem::path AnnouncementFolder(const std::filesystem::path& programFolder);
std::filesystem::path AnnouncementFile(const std::filesystem::path& programFolder,
                                       const std::string& title);

// The titles of the "*.txt" files, sorted; every ".txt" in a name is removed.
std::vector<std::string> ListAnnouncementTitles(const std::filesystem::path& programFolder);

// The text between the first double quote and the next one (the whole rest when none
// closes it); "" when the file holds no quote. Throws RuntimeError when it can't be read.
std::string ReadAnnouncement(const std::filesystem::path& file);
// Writes the text as one quoted field, replacing the file whole. Throws RuntimeError; the
// caller checks IsPlainTitle and IsStorableAnnouncement first.
void WriteAnnouncement(const std::filesystem::path& file, const std::string& text);

}  // namespace cafe
