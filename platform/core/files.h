// Program folder and data-file look-up without regard to the case of names.
#pragma once
#include <filesystem>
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

// Replaces the file's content with bytes, whole or not at all: they are written beside it
// and the temporary file then takes its place. false (the old file untouched) and a message
// in *error when that fails. The folder must exist.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes,
                 std::string* error = nullptr);

}  // namespace cafe
