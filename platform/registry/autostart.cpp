/*
 * Turns a Run value into a desktop entry that the login session starts. Write builds the command
 * with ExecLine, which looks for a program on disk and falls back to the running executable, and
 * stores it in the file EntryFile names. Remove derives the same file name, so both must be given
 * the same value name.
 */
#include "platform/registry/autostart.h"

#include "platform/core/files.h"

#include <cstdlib>
#include <system_error>

namespace cafe::autostart {
namespace fs = std::filesystem;
namespace {

bool EndsWithExe(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  for (char& c : tail)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return tail == ".EXE";
}

// Quoted argument of an Exec key: the quoting rule, then the string escape rule.
std::string QuoteArg(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    // For a dollar sign two backslashes are written; the string rule reduces them to one and the
    // quoting rule then yields the plain character.
    if (c == '"' || c == '`' || c == '$') out += "\\\\";  // backslash, itself escaped
    if (c == '\\') out += "\\\\\\";                      // four backslashes in all
    // A single percent sign starts a field code in Exec, so a literal one is doubled.
    if (c == '%') out += '%';
    out += c;
  }
  return out + '"';
}

// An empty path means the link could not be read; ExecLine then gives an empty string and Write
// fails.
fs::path SelfExe() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

// Replaces slashes and control characters, so the name stays one path component and one Name line:
// "a/b" becomes "a_b".
std::string Slug(const std::string& name) {
  std::string out;
  for (unsigned char c : name) out += (c < 0x20 || c == '/' || c == 0x7f) ? '_' : static_cast<char>(c);
  return out.empty() ? "_" : out;
}

}  // namespace

fs::path Folder() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return fs::path(x) / "autostart";
  const char* h = std::getenv("HOME");
  return fs::path(h && *h ? h : "/tmp") / ".config" / "autostart";
}

fs::path EntryFile(const std::string& valueName) { return Folder() / (Slug(valueName) + ".desktop"); }

std::string ExecLine(const std::string& runValue) {
  const fs::path value(runValue);
  std::error_code ec;
  // For "/opt/app/Cafe.EXE" this tries "/opt/app/Cafe", then the value as it stands, and at last
  // the running executable with --folder "/opt/app".
  if (EndsWithExe(runValue)) {
    fs::path plain(runValue.substr(0, runValue.size() - 4));
    if (fs::is_regular_file(plain, ec)) return QuoteArg(plain.string());
  }
  if (fs::is_regular_file(value, ec)) return QuoteArg(value.string());
  const fs::path self = SelfExe();
  if (self.empty()) return {};
  return QuoteArg(self.string()) + " --folder " + QuoteArg(value.parent_path().string());
}

bool Write(const std::string& valueName, const std::string& runValue) {
  for (char c : runValue)
    if (c == '\n' || c == '\r') return false;  // cannot stand on one Exec line
  const std::string exec = ExecLine(runValue);
  if (exec.empty()) return false;
  std::error_code ec;
  fs::create_directories(Folder(), ec);
  return ReplaceFile(EntryFile(valueName), "[Desktop Entry]\nType=Application\nName=" + Slug(valueName) +
                                               "\nExec=" + exec + "\nX-GNOME-Autostart-enabled=true\n");
}

bool Remove(const std::string& valueName) {
  std::error_code ec;
  // Also false when there was no entry to remove.
  return fs::remove(EntryFile(valueName), ec) && !ec;
}

}  // namespace cafe::autostart
