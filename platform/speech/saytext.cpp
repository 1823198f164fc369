/*
 * Puts the speech component in place and creates its object. Installation copies the library from
 * the program folder to the system folder when it isn't there yet, then makes sure that a
 * registration points to an existing file. Creation tries the registered library first and falls
 * back to the copy beside the executable. Failures are described in the error text handed back to
 * the caller.
 */
#include "saytext.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "component.h"
#include "platform/core/files.h"
#include "saytext_ids.h"

namespace cafe::speech {
namespace fs = std::filesystem;

fs::path SystemFolder() { return component::SystemFolder(); }

bool InstallComponent(const fs::path& programFolder, std::string& error) {
  const fs::path target = SystemFolder() / kSayTextFile;
  const fs::path source = programFolder / kSayTextFile;
  std::error_code ec;
  // A library already in the system folder is kept as it is, whatever the program folder holds.
  if (!fs::exists(target, ec)) {
    // Having nothing to install counts as success, and no registration is attempted.
    if (!fs::is_regular_file(source, ec)) return true;
    // The copy would pass the check where it lands: the file it comes from must pass first.
    if (std::string unsafe = component::CheckLibraryFile(fs::absolute(source, ec)); !unsafe.empty()) {
      error = "not installed: " + unsafe;
      return false;
    }
    fs::create_directories(SystemFolder(), ec);
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    // Reading through buffer iterators leaves the stream's state alone, so the test of the stream
    // catches a file that couldn't be opened.
    if (!in || !ReplaceFile(target, bytes, &why, fs::perms(0755))) {
      error = "cannot copy " + source.string() + " to " + SystemFolder().string() + ": " + why;
      return false;
    }
  }
  auto registered = component::RegisteredLibrary(kSayTextClassId);
  // A registration whose file still exists is left alone, even if it names another folder; one
  // whose file is gone is replaced.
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
  // If the registered file is the very one beside the program, a second try would load the same
  // file again, so it is skipped and the first error stands.
  if (!object && (!registered || !fs::equivalent(*registered, beside, ec))) {
    // Not registered, or the registered copy cannot serve this program (gone, unsafe, or
    // of another build): the file this program ships with.
    std::string besideError;
    if (fs::exists(beside, ec))
      object = component::CreateObjectFrom(beside, kSayTextClassId, kSayTextInterfaceId, besideError);
    else
      besideError = std::string("no ") + kSayTextFile + " beside " + component::ExecutableFolder().string();
    // When both tries fail, both reasons are joined. After a success by the second route the text
    // may still hold the first failure, so callers should go by the pointer.
    if (!object) error = registered ? error + "; " + besideError
                                    : "speech component not registered, and " + besideError;
  }
  // The cast from void* checks nothing; it relies on the interface id requested above matching
  // ISayText.
  return std::unique_ptr<ISayText>(static_cast<ISayText*>(object));
}

}  // namespace cafe::speech
