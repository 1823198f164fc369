// Runs with a copy of saytext.dll beside the test binary, as the server has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "component.h"
#include "saytext.h"
#include "saytext_ids.h"

namespace fs = std::filesystem;
using namespace cafe::speech;

TEST(SayTextFallbackTest, TheFileBesideTheProgramServesWhenTheRegistrationCannot) {
  char tmpl[] = "/tmp/cafe_saytext_fb_XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  setenv("CAFE_SYSTEM_DIR", (dir / "system").c_str(), 1);
  fs::create_directories(dir / "system");
  const fs::path open = dir / "system" / kSayTextFile;
  fs::copy_file(cafe::component::ExecutableFolder() / kSayTextFile, open);
  // Mode 0666 lets others write the copy, which is what makes the third record below unusable
  // although the file exists and is whole.
  chmod(open.c_str(), 0666);

  const std::string records[] = {
      "",                                                              // not registered
      std::string(kSayTextClassId) + "=" + (dir / "gone.dll").string(),  // file gone
      std::string(kSayTextClassId) + "=" + open.string(),              // unsafe copy
  };
  for (const auto& record : records) {
    // Opening the stream truncates the registry, so one record is in force per round, and the
    // temporary closes at the end of the statement, before CreateSayText runs.
    std::ofstream(cafe::component::RegistryFile()) << record << "\n";
    std::string error;
    auto say = CreateSayText(error);
    ASSERT_TRUE(say) << record << ": " << error;
    // A voice count shows that the library beside the test binary was loaded and works.
    EXPECT_GT(say->GetVoiceCount(), 1);
  }
  fs::remove_all(dir);
}
