// Writing a data file whole or not at all (ReplaceFile) from text printed line by line.
#pragma once
#include <filesystem>
#include <functional>

#include "platform/core/textfile.h"

namespace cafe {

// Creates the file's folder when it is missing. Throws RuntimeError on failure; the old file
// then stays as it was.
void ReplaceTextFile(const std::filesystem::path& file,
                     const std::function<void(TextWriter&)>& write);

}  // namespace cafe
