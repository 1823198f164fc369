#include "saytext.h"

#include <sys/stat.h>
#include <unistd.h>

#include "component.h"
#include "saytext_ids.h"

namespace cafe::speech {
namespace fs = std::filesystem;

fs::path SystemFolder() { return component::SystemFolder(); }

bool InstallComponent(const fs::path& programFolder, std::string& error) {
  const fs::path target = SystemFolder() / kSayTextFile;
  const fs::path source = programFolder / kSayTextFile;
  std::error_code ec;
  if (!fs::exists(target, ec)) {
    if (!fs::is_regular_file(source, ec)) return true;
    fs::create_directories(SystemFolder(), ec);
    // Copy under a temporary name so that no one loads a half-written library.
    const fs::path temp = target.string() + ".part" + std::to_string(getpid());
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(temp, fs::perms(0755), ec);
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
      fs::remove(temp);
      error = "cannot copy " + source.string() + " to " + SystemFolder().string() + ": " + ec.message();
      return false;
    }
  }
  auto registered = component::RegisteredLibrary(kSayTextClassId);
  if (registered && fs::exists(*registered, ec)) return true;
  return component::RegisterLibrary(target, error);
}

std::unique_ptr<ISayText> CreateSayText(std::string& error) {
  void* object = nullptr;
  const auto registered = component::RegisteredLibrary(kSayTextClassId);
  if (registered)
    object = component::CreateObject(kSayTextClassId, kSayTextInterfaceId, error);
  const fs::path beside = component::ExecutableFolder() / kSayTextFile;
  std::error_code ec;
  if (!object && (!registered || !fs::equivalent(*registered, beside, ec))) {
    // Not registered, or the registered copy cannot serve this program (gone, unsafe, or
    // of another build): the file this program ships with.
    std::string besideError;
    if (fs::exists(beside, ec))
      object = component::CreateObjectFrom(beside, kSayTextClassId, kSayTextInterfaceId, besideError);
    else
      besideError = std::string("no ") + kSayTextFile + " beside " + component::ExecutableFolder().string();
    if (!object) error = registered ? error + "; " + besideError
                                    : "speech component not registered, and " + besideError;
  }
  return std::unique_ptr<ISayText>(static_cast<ISayText*>(object));
}

}  // namespace cafe::speech
