#include "platform/core/files.h"

#include <unistd.h>

#include <fstream>
#include <vector>

namespace cafe {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string_view> SplitComponents(std::string_view relative) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i == relative.size() || relative[i] == '/' || relative[i] == '\\') {
      if (i > start) parts.push_back(relative.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

std::filesystem::path FindNoCase(const std::filesystem::path& folder, std::string_view relative) {
  std::filesystem::path result = folder;
  bool matching = true;
  for (std::string_view part : SplitComponents(relative)) {
    std::filesystem::path next = result / std::string(part);
    std::error_code ec;
    if (matching && !std::filesystem::exists(next, ec)) {
      matching = false;
      for (std::filesystem::directory_iterator it(result, ec), end; !ec && it != end;
           it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (EqualNoCase(name, part)) {
          next = result / name;
          matching = true;
          break;
        }
      }
    }
    result = next;
  }
  return result;
}

bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
  std::filesystem::path temp = file;
  temp += ".tmp" + std::to_string(::getpid());
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      if (error) *error = "cannot write " + file.string();
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    if (error) *error = "cannot replace " + file.string() + ": " + ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace cafe
