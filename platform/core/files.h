// Program folder and data-file look-up without regard to the case of names.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cafe {

// The folder of the running executable.
std::filesystem::path ProgramFolder();

// folder + relative, where relative uses "/" or "\" separators (a leading one is ignored).
// Each component is matched without regard to ASCII case against what exists on disk; when
// no entry matches, that component and the rest are kept as given (so the path can be
// created). An exact match wins over a case-folded one.
std::filesystem::path FindNoCase(const std::filesystem::path& folder, std::string_view relative);

// Replaces the file's content with bytes, whole or not at all: they go to a temporary file
// beside it (".NAME.part-XXXXXX"), which is flushed to disk and then takes its place, and
// the folder is flushed after. The file keeps its permissions unless perms is given; a new
// one gets what the umask allows. false (the old file untouched, no temporary left) and a
// message in *error when that fails. The folder must exist. This is the one way our
// programs replace a file.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes,
                 std::string* error = nullptr,
                 std::optional<std::filesystem::perms> perms = std::nullopt);

inline constexpr const char* kTemporaryInfix = ".part-";
// Whether the name is one of ReplaceFile's temporary files.
bool IsReplacementTemporary(const std::filesystem::path& file);
// Removes the temporary files an interrupted replacement left in the folder; how many.
// Only for a folder no other process is replacing files in at the time.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder);

}  // namespace cafe
