/*
 * Runs the file helpers and the instance claim against the real file system: look-up without
 * regard to case, replacement of a whole file, and removal of leftover temporaries. Several tests
 * compare the folder's complete sorted listing, so a stray file fails them as surely as a wrong
 * result. No test relies on another having run.
 */
#include "platform/core/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/instance.h"
#include "platform/core/test_support.h"

namespace cafe {
namespace {

TEST(Files, FindsWithoutRegardToCase) {
  cafe::testing::TempDir dir;
  std::filesystem::create_directory(dir / "client");
  cafe::testing::WriteBytes(dir / "client" / "CLIENT.ini", "");
  cafe::testing::WriteBytes(dir / "System.INI", "");
  EXPECT_EQ(FindNoCase(dir.path(), "\\Client\\Client.INI"), dir / "client" / "CLIENT.ini");
  EXPECT_EQ(FindNoCase(dir.path(), "SysTem.ini"), dir / "System.INI");
  // Missing parts keep their spelling so they can be created.
  EXPECT_EQ(FindNoCase(dir.path(), "Client/Sel.txt"), dir / "client" / "Sel.txt");
  EXPECT_EQ(FindNoCase(dir.path(), "VoiceTxT/a.txt"), dir / "VoiceTxT" / "a.txt");
}

// Directory iteration has no fixed order, so the names are sorted by byte before they are
// compared: "." comes before "C", and "C" before "f".
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, ReplaceFileIsWholeOrNothingAndKeepsPermissions) {
  cafe::testing::TempDir dir;
  const auto file = dir / "Client.INI";
  std::string error;
  ASSERT_TRUE(ReplaceFile(file, "first", &error)) << error;
  std::filesystem::permissions(file, std::filesystem::perms(0640));
  // The explicit length 7 keeps the trailing NUL, which a plain literal would lose.
  ASSERT_TRUE(ReplaceFile(file, std::string("second\0", 7), &error)) << error;
  EXPECT_EQ(cafe::testing::ReadBytes(file), std::string("second\0", 7));
  // No mode was passed to the second call, so the 0640 set on the old file must carry over to the
  // new one.
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
  ASSERT_TRUE(ReplaceFile(file, "third", &error, std::filesystem::perms(0755))) << error;
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0755));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Client.INI"});  // no temporary left

  // Failures leave the old file and no temporary.
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(ReplaceFile(dir / "folder", "x", &error));  // a folder is not replaced
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_FALSE(ReplaceFile(dir / "missing" / "x", "x", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Client.INI", "folder"}));
  EXPECT_EQ(cafe::testing::ReadBytes(file), "third");
}

TEST(Files, StaleTemporariesAreRemovedAndNothingElse) {
  cafe::testing::TempDir dir;
  // Only the first two names have the full form: a leading dot, a name, ".part-" and six
  // characters. The others lack the name, have eight characters at the end, or lack the leading
  // dot or the suffix.
  for (const char* name : {".Sel.txt.part-a1B2c3", ".Pay.txt.part-zzzzzz", "Sel.txt", ".part-abcdef",
                           ".Sel.txt.part-toolong1", "Sel.txt.part-abcdef"})
    cafe::testing::WriteBytes(dir / name, "x");
  EXPECT_EQ(RemoveStaleTemporaries(dir.path()), 2u);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".Sel.txt.part-toolong1", ".part-abcdef",
                                                         "Sel.txt", "Sel.txt.part-abcdef"}));
}

TEST(Files, ProgramFolderHoldsTheExecutable) {
  EXPECT_TRUE(std::filesystem::exists(ProgramFolder() / "platform_core_test"));
}

TEST(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstEnds) {
  // The process id keeps two runs of this test on one machine from refusing each other.
  const std::string name = "test." + std::to_string(::getpid());
  {
    SingleInstance first(name);
    EXPECT_TRUE(first.IsFirst());
    SingleInstance second(name);
    EXPECT_FALSE(second.IsFirst());
  }
  SingleInstance again(name);
  EXPECT_TRUE(again.IsFirst());
}

}  // namespace
}  // namespace cafe
