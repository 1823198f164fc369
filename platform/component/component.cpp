/*
 * Finds, checks and loads component libraries and creates objects from them by class identifier.
 * Registration loads a library, asks it for its class identifiers and records each with the
 * library's path in a text registry; creation looks the class up there, loads the library and
 * calls its create function. Both ways go through Load, which applies the file checks first and
 * keeps one handle per library for the life of the process. Failures come back as a null, false or
 * empty result, mostly with a message in the error argument.
 */
#include "component.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <vector>

#include "platform/core/files.h"

namespace cafe::component {
namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one look the same to callers, which treat both as not given.
std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The lengths are compared first because the views need not end in a zero byte; strncasecmp then
// stays within both. Case is ignored.
bool SameClass(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct Record {
  std::string classId;
  std::string library;
};

// Each line is split at its first "=", so a library path may contain more of them: "A=/x/b=c.so"
// gives class "A" and path "/x/b=c.so". Lines without "=" or with nothing before it are skipped,
// and a registry file that does not exist yet gives an empty list.
std::vector<Record> ReadRegistry() {
  std::vector<Record> records;
  std::ifstream in(RegistryFile());
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    records.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  return records;
}

bool WriteRegistry(const std::vector<Record>& records, std::string& error) {
  std::string text;
  for (const auto& r : records) text += r.classId + '=' + r.library + '\n';
  // Whole or not at all: a reader sees the old or the new registry.
  return ReplaceFile(RegistryFile(), text, &error);
}

// Loaded libraries by canonical path; never closed.
std::mutex gMutex;
std::map<std::string, void*> gLoaded;

// The check comes before dlopen because a library's initialisers already run while it is being
// loaded.
void* Load(const fs::path& library, std::string& error) {
  if (std::string why = CheckLibraryFile(library); !why.empty()) {
    error = why;
    return nullptr;
  }
  std::error_code ec;
  // The canonical path makes different spellings and links to one file share a single entry.
  const std::string key = fs::canonical(library, ec).string();
  // Held across dlopen as well, so two threads asking for the same library cannot both load and
  // insert it.
  std::lock_guard lock(gMutex);
  if (auto it = gLoaded.find(key); it != gLoaded.end()) return it->second;
  // RTLD_NOW reports unresolved symbols here instead of in a later call. RTLD_LOCAL keeps the
  // exports of one component out of the others, which all use the same entry names.
  void* handle = dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = "cannot load " + key + ": " + (why ? why : "unknown reason");
    return nullptr;
  }
  gLoaded.emplace(key, handle);
  return handle;
}

template <typename F>
F Entry(void* handle, const char* name, const fs::path& library, std::string& error) {
  void* sym = dlsym(handle, name);
  if (!sym) error = library.string() + " exports no " + name;
  return reinterpret_cast<F>(sym);
}

}  // namespace

// Reads the names from the ELF file itself, since loading the library to ask would run its code. A
// file that is unreadable, not ELF or not 64-bit gives an empty list, the same as a library that
// needs nothing.
std::vector<std::string> NeededLibraries(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> needed;
  if (data.size() < sizeof(Elf64_Ehdr) || data.compare(0, 4, ELFMAG) != 0 || data[EI_CLASS] != ELFCLASS64)
    return needed;
  Elf64_Ehdr eh;
  std::memcpy(&eh, data.data(), sizeof eh);
  // Copies header i out with memcpy, as the file data need not be aligned for the struct. It fails
  // when the entry size differs from the struct or the section runs past the end of the file.
  auto section = [&](size_t i, Elf64_Shdr& sh) {
    const size_t at = eh.e_shoff + i * sizeof(Elf64_Shdr);
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || at + sizeof sh > data.size()) return false;
    std::memcpy(&sh, data.data() + at, sizeof sh);
    return sh.sh_offset + sh.sh_size <= data.size();
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr dyn, str;
    // The sh_link field of a dynamic section is the index of its string table; the DT_NEEDED
    // values below are offsets into that table.
    if (!section(i, dyn) || dyn.sh_type != SHT_DYNAMIC || !section(dyn.sh_link, str)) continue;
    for (size_t at = dyn.sh_offset; at + sizeof(Elf64_Dyn) <= dyn.sh_offset + dyn.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      std::memcpy(&d, data.data() + at, sizeof d);
      // DT_NULL ends the list; the section may be padded with more entries after it.
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag == DT_NEEDED && d.d_un.d_val < str.sh_size)
        needed.emplace_back(data.c_str() + str.sh_offset + d.d_un.d_val);
    }
  }
  return needed;
}

// CAFE_SYSTEM_DIR is taken as it stands, without a subfolder, and wins over the rest. A relative
// XDG_DATA_HOME is ignored in favour of the folder under HOME.
fs::path SystemFolder() {
  if (std::string dir = EnvOrEmpty("CAFE_SYSTEM_DIR"); !dir.empty()) return fs::path(dir);
  if (std::string data = EnvOrEmpty("XDG_DATA_HOME"); !data.empty() && fs::path(data).is_absolute())
    return fs::path(data) / "cafecall" / "system";
  return fs::path(EnvOrEmpty("HOME")) / ".local" / "share" / "cafecall" / "system";
}

fs::path RegistryFile() { return SystemFolder() / "components.reg"; }

fs::path ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

// Returns an empty string when the file is accepted, else the reason. The file must belong to the
// current user or root and be writable by neither group nor others.
std::string CheckLibraryFile(const fs::path& library) {
  if (!library.is_absolute()) return "component path is not absolute: " + library.string();
  struct stat st {};
  if (stat(library.c_str(), &st) != 0) return "component file not found: " + library.string();
  if (!S_ISREG(st.st_mode)) return "component is not a regular file: " + library.string();
  if (st.st_uid != getuid() && st.st_uid != 0)
    return "component file belongs to another user: " + library.string();
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return "component file is writable by others: " + library.string();
  // Whoever may write the folder may put another file in its place.
  struct stat folder {};
  // A folder that others may write passes only with the sticky bit, which stops them from
  // replacing files they do not own: mode 1777 passes, 0777 does not.
  if (stat(library.parent_path().c_str(), &folder) != 0 ||
      (folder.st_uid != getuid() && folder.st_uid != 0) ||
      ((folder.st_mode & (S_IWGRP | S_IWOTH)) && !(folder.st_mode & S_ISVTX)))
    return "component folder is writable by others: " + library.parent_path().string();
  // A library built with AddressSanitizer ends a process built without it at load time.
  if (!dlsym(RTLD_DEFAULT, "__asan_init")) {
    for (const auto& name : NeededLibraries(library))
      if (name.starts_with("libasan.so"))
        return "component was built with AddressSanitizer, this program was not: " + library.string();
  }
  return {};
}

// The registry is written once, after the last identifier has been checked, so a library with one
// unusable name changes nothing. Registering runs code of the library, both on loading and in its
// class list function.
bool RegisterLibrary(const fs::path& library, std::string& error) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(library, ec);
  void* handle = Load(absolute, error);
  if (!handle) return false;
  auto classes = Entry<ClassesFunction>(handle, kClassesEntry, absolute, error);
  if (!classes) return false;
  const char* const* ids = classes();
  if (!ids || !ids[0]) {
    error = absolute.string() + " names no class";
    return false;
  }
  fs::create_directories(SystemFolder(), ec);
  if (ec) {
    error = "cannot create " + SystemFolder().string() + ": " + ec.message();
    return false;
  }
  std::vector<Record> records = ReadRegistry();
  for (; *ids; ++ids) {
    const std::string id = *ids;
    // These characters would break the line format: ReadRegistry would cut the identifier at an
    // "=" or split the record at a line end.
    if (id.empty() || id.find_first_of("=\r\n") != std::string::npos) {
      error = absolute.string() + " names an unusable class identifier";
      return false;
    }
    // Older records of the class go first, whatever their case, so the library registered last is
    // the one that RegisteredLibrary finds.
    std::erase_if(records, [&](const Record& r) { return SameClass(r.classId, id); });
    records.push_back({id, absolute.string()});
  }
  return WriteRegistry(records, error);
}

std::optional<fs::path> RegisteredLibrary(std::string_view classId) {
  for (const auto& r : ReadRegistry())
    if (SameClass(r.classId, classId)) return fs::path(r.library);
  return std::nullopt;
}

void* CreateObjectFrom(const fs::path& library, std::string_view classId,
                       std::string_view interfaceId, std::string& error) {
  void* handle = Load(library, error);
  if (!handle) return nullptr;
  auto create = Entry<CreateFunction>(handle, kCreateEntry, library, error);
  if (!create) return nullptr;
  void* object = nullptr;
  // The create function takes C strings, and a view need not end in a zero byte, hence the copies.
  const std::string cls(classId), itf(interfaceId);
  // A return code of 0 without an object counts as a failure too, and the message then shows code
  // 0.
  if (int rc = create(cls.c_str(), itf.c_str(), &object); rc != 0 || !object) {
    error = library.string() + " cannot create " + cls + " with " + itf + " (code " +
            std::to_string(rc) + ")";
    return nullptr;
  }
  return object;
}

// The library is checked again on each creation, so a file whose owner or mode has changed since
// registration is refused here.
void* CreateObject(std::string_view classId, std::string_view interfaceId, std::string& error) {
  auto library = RegisteredLibrary(classId);
  if (!library) {
    error = "class not registered: " + std::string(classId);
    return nullptr;
  }
  return CreateObjectFrom(*library, classId, interfaceId, error);
}

}  // namespace cafe::component
