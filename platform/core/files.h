// Program folder and data-file look-up without regard to the case of names.
#pragma once
#include <filesystem>
#include <string_view>

namespace cafe {

// The folder of the running executable.
std::filesystem::path ProgramFolder();

// folder + relative, where relative uses "/" or "\" separators (a leading one is ignored).
// Each component is matched without regard to ASCII case against what exists on disk; when
// no entry matches, that component and the rest are kept as given (so the path can be
// created). An exact match wins over a case-folded one.
std::filesystem::path FindNoCase(const std::filesystem::path& folder, std::string_view relative);

}  // namespace cafe
