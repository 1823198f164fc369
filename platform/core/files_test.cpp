#include "platform/core/files.h"

#include <gtest/gtest.h>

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

TEST(Files, ProgramFolderHoldsTheExecutable) {
  EXPECT_TRUE(std::filesystem::exists(ProgramFolder() / "platform_core_test"));
}

TEST(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstEnds) {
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
