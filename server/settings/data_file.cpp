/*
 * Builds the whole new content in memory before replacing the file, so a callback that throws
 * leaves the old file untouched.
 */
#include "server/settings/data_file.h"

#include "platform/core/error.h"
#include "platform/core/files.h"

namespace cafe {
namespace fs = std::filesystem;

void ReplaceTextFile(const fs::path& file, const std::function<void(TextWriter&)>& write) {
  std::error_code ec;
  // The error code is not examined; a folder that could not be made surfaces as a failed
  // ReplaceFile.
  fs::create_directories(file.parent_path(), ec);
  std::string bytes;
  TextWriter out(bytes);
  write(out);
  if (!ReplaceFile(file, bytes)) throw errors::PathAccess(file.string());
}

}  // namespace cafe
