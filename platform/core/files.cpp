/*
 * Finds files without regard to case and replaces them so that a reader sees either the old
 * content or the new. ReplaceFile writes a temporary file beside the target, flushes it and
 * renames it over the target. If the process dies before the rename, the temporary stays behind,
 * and RemoveStaleTemporaries recognises it later by its name.
 */
#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <vector>

namespace cafe {
namespace {

// Folds A to Z only; other bytes, such as those of UTF-8 characters, must be equal.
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
  // Runs one step past the end so that the last component is also stored. Empty components are
  // dropped: "\a//b" gives "a" and "b". The views point into relative and are valid only as long
  // as its text is.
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
  // Without a readable /proc the current folder stands in.
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

std::filesystem::path FindNoCase(const std::filesystem::path& folder, std::string_view relative) {
  std::filesystem::path result = folder;
  bool matching = true;
  for (std::string_view part : SplitComponents(relative)) {
    std::filesystem::path next = result / std::string(part);
    std::error_code ec;
    // Once a component has no match, matching stays false and the remaining ones are appended
    // without looking at the disk. A folder that cannot be listed counts as having no match.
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

namespace {

// The permissions a new file gets from this process: 0666 less the umask.
mode_t NewFileMode() {
  // Read from /proc because umask() can only tell the mask by changing it, which would affect
  // other threads creating files. A mask of 0022 gives 0644.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 0644;
}

bool WriteAll(int fd, std::string_view bytes) {
  // write may take only part of the bytes or be interrupted by a signal: if 4 of 10 are taken, the
  // loop goes on with the other 6.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool IsReplacementTemporary(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (name.empty()) return false;
  const std::size_t at = name.rfind(kTemporaryInfix);
  // At least one character must stand between the leading dot and the infix, and exactly six after
  // it. In ".x.part-abc123" the infix is at 2 and the length is 2 + 6 + 6 = 14.
  return name[0] == '.' && at != std::string::npos && at >= 2 &&
         name.size() == at + std::strlen(kTemporaryInfix) + 6;
}

bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes, std::string* error,
                 std::optional<std::filesystem::perms> perms) {
  const auto fail = [&](const std::string& what) {
    if (error) *error = what + " " + file.string() + ": " + std::strerror(errno);
    return false;
  };
  // The temporary must share the target's folder, since rename cannot move a file to another file
  // system. A bare file name means the current folder.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  std::string temp = (folder / ("." + file.filename().string() + kTemporaryInfix + "XXXXXX")).string();
  // mkostemp writes the chosen name into temp, which the later rename and unlink rely on. The file
  // starts out accessible to its owner only.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot write");
  // The file keeps its permissions; a new one gets what a plain create would give it.
  struct stat old {};
  const mode_t mode = perms ? static_cast<mode_t>(*perms)
                            : ::stat(file.c_str(), &old) == 0 ? old.st_mode & 07777 : NewFileMode();
  // The data must be flushed before the rename, or a crash could leave the new name on incomplete
  // content. The chain stops at the first failure.
  const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // Kept because close may overwrite the errno of the step that failed.
  const int saved = errno;
  // close comes first in the condition so that the descriptor is released even after a failed
  // write.
  if (::close(fd) != 0 || !written) {
    errno = written ? errno : saved;
    ::unlink(temp.c_str());
    return fail("cannot write");
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    // unlink may change errno, and fail reads it for the message.
    const int renameError = errno;
    ::unlink(temp.c_str());
    errno = renameError;
    return fail("cannot replace");
  }
  // The rename itself lasts only once the folder is on disk.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place, so a folder that cannot be opened does not fail the call.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  // increment resets ec, so a file that cannot be removed is passed over and not counted. Only a
  // failure to read the folder ends the loop.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (IsReplacementTemporary(it->path()) && it->is_regular_file(ec) &&
        std::filesystem::remove(it->path(), ec))
      ++removed;
  return removed;
}

}  // namespace cafe
