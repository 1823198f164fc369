// Writing a data file whole or not at all: the text goes to a temporary file beside it,
// which then replaces the file.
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
