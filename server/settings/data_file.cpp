#include "server/settings/data_file.h"

#include <unistd.h>

#include "platform/core/error.h"

namespace cafe {
namespace fs = std::filesystem;

void ReplaceTextFile(const fs::path& file, const std::function<void(TextWriter&)>& write) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  fs::path tmp = file;
  tmp += ".new" + std::to_string(::getpid());
  try {
    TextWriter out(tmp, TextWriter::Mode::kOutput);
    write(out);
    out.Close();
  } catch (...) {
    fs::remove(tmp, ec);
    throw;
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw errors::PathAccess(file.string());
  }
}

}  // namespace cafe
