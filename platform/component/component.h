// Our component layer: a system folder, registration of component libraries by class
// identifier, and creation of objects by class identifier.
//
// A component library exports two C functions:
//   const char* const* CafeComponentClasses();   // its class identifiers, ended by nullptr
//   int CafeComponentCreate(const char* classId, const char* interfaceId, void** object);
//                                                 // 0 and *object set on success
// Libraries are loaded once and never unloaded, so objects they made stay valid until exit.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cafe::component {

inline constexpr const char* kClassesEntry = "CafeComponentClasses";
inline constexpr const char* kCreateEntry = "CafeComponentCreate";
using ClassesFunction = const char* const* (*)();
using CreateFunction = int (*)(const char* classId, const char* interfaceId, void** object);

// CAFE_SYSTEM_DIR when set and not empty; else $XDG_DATA_HOME/cafecall/system; else
// $HOME/.local/share/cafecall/system. Not created here.
std::filesystem::path SystemFolder();

// The registry file in the system folder: one "classId=absolute library path" per line.
std::filesystem::path RegistryFile();

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

// Loads the library, asks it for its class identifiers and records each with the library's
// absolute path (replacing an older record of the same class). Creates the system folder.
bool RegisterLibrary(const std::filesystem::path& library, std::string& error);

// The library recorded for a class identifier (compared without regard to case).
std::optional<std::filesystem::path> RegisteredLibrary(std::string_view classId);

// Creates an object of the registered library of classId, asking for interfaceId.
// nullptr and error set when the class is not registered, the library fails the safety
// check or cannot be loaded, or it refuses the class or interface.
void* CreateObject(std::string_view classId, std::string_view interfaceId, std::string& error);

// The same from a given library file, registered or not.
void* CreateObjectFrom(const std::filesystem::path& library, std::string_view classId,
                       std::string_view interfaceId, std::string& error);

// The check every library passes before it is loaded or copied: an absolute path to a
// regular file, owned by the user or by root, writable by nobody else, in a folder of the
// user or root that nobody else may write (a sticky folder aside), and not built with
// AddressSanitizer unless this program is. Empty when it passes, else the reason.
std::string CheckLibraryFile(const std::filesystem::path& library);

// The shared objects a 64-bit ELF file names as needed; empty when it is no such file.
std::vector<std::string> NeededLibraries(const std::filesystem::path& file);

}  // namespace cafe::component
