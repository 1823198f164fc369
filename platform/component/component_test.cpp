/*
 * Exercises the component layer against a real test library whose path is TEST_COMPONENT_LIB. Each
 * ComponentTest runs in its own temporary folder, with CAFE_SYSTEM_DIR pointing into it, so
 * registrations never reach the user's own registry. The tests register the library, create
 * objects through the recorded path and check the cause given for each kind of failure.
 * SystemFolderTest stands outside the fixture because it sets the environment variables itself.
 */
#include "component.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using namespace cafe::component;

#include "test_greeter.h"

namespace {
using cafe::component::test::Greeter;

class ComponentTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's in place, so the template must be a writable array. The folder it
  // makes is open to its owner alone, which lets files placed in it pass the folder part of
  // CheckLibraryFile. system_ is only named here; RegisterLibrary has to create it.
  void SetUp() override {
    char tmpl[] = "/tmp/cafe_component_XXXXXX";
    dir_ = mkdtemp(tmpl);
    system_ = dir_ / "system";
    setenv("CAFE_SYSTEM_DIR", system_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("CAFE_SYSTEM_DIR");
    fs::remove_all(dir_);
  }
  // A registry that does not exist reads as an empty string.
  std::string Registry() const {
    std::ifstream in(RegistryFile());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_, system_;
};
}  // namespace

// Walks down the three choices in order. An empty CAFE_SYSTEM_DIR must count as unset, or the
// second check would get an empty path.
TEST(SystemFolderTest, EnvironmentOverridesDataHome) {
  setenv("CAFE_SYSTEM_DIR", "/srv/sys", 1);
  EXPECT_EQ(SystemFolder(), fs::path("/srv/sys"));
  setenv("CAFE_SYSTEM_DIR", "", 1);
  setenv("XDG_DATA_HOME", "/home/u/data", 1);
  EXPECT_EQ(SystemFolder(), fs::path("/home/u/data/cafecall/system"));
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(SystemFolder(), fs::path("/home/u/.local/share/cafecall/system"));
  EXPECT_EQ(RegistryFile(), fs::path("/home/u/.local/share/cafecall/system/components.reg"));
}

TEST_F(ComponentTest, RegisterRecordsEveryClassAndCreatesByClass) {
  std::string error;
  ASSERT_TRUE(RegisterLibrary(TEST_COMPONENT_LIB, error)) << error;
  // The records follow the order of the library's class list, and the path is compared as text, so
  // TEST_COMPONENT_LIB must be absolute.
  EXPECT_EQ(Registry(), std::string("{test-morning}=") + TEST_COMPONENT_LIB + "\n{test-evening}=" +
                            TEST_COMPONENT_LIB + "\n");
  // Registering again replaces the records instead of adding copies.
  ASSERT_TRUE(RegisterLibrary(TEST_COMPONENT_LIB, error)) << error;
  const std::string again = Registry();
  EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 2);

  // The second class is asked for in upper case, though it was recorded in lower case.
  for (auto [cls, hello] : {std::pair{"{test-morning}", "morning"}, {"{TEST-EVENING}", "evening"}}) {
    // The library stored a Greeter* in the void*, so the cast back must name exactly that type.
    // Deleting through it works because Greeter has a virtual destructor.
    std::unique_ptr<Greeter> g(static_cast<Greeter*>(CreateObject(cls, "test.Greeter", error)));
    ASSERT_TRUE(g) << error;
    EXPECT_STREQ(g->Hello(), hello);
  }
}

TEST_F(ComponentTest, CreationFailuresNameTheCause) {
  std::string error;
  EXPECT_EQ(CreateObject("{test-morning}", "test.Greeter", error), nullptr);
  EXPECT_NE(error.find("not registered"), std::string::npos) << error;

  ASSERT_TRUE(RegisterLibrary(TEST_COMPONENT_LIB, error)) << error;
  // The class is registered, so this gets as far as the library, which refuses the interface with
  // 2.
  EXPECT_EQ(CreateObject("{test-morning}", "other.Interface", error), nullptr);
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  EXPECT_EQ(CreateObject("{test-noon}", "test.Greeter", error), nullptr);
  EXPECT_NE(error.find("not registered"), std::string::npos) << error;

  // A registry that points at a file that has gone.
  { std::ofstream(RegistryFile()) << "{test-morning}=" << (dir_ / "gone.so").string() << "\n"; }
  // The write above truncates the registry to this one record and is closed at the end of its
  // statement. The class is therefore found, but its file is not.
  EXPECT_EQ(CreateObject("{test-morning}", "test.Greeter", error), nullptr);
  EXPECT_NE(error.find("not found"), std::string::npos) << error;
}

TEST_F(ComponentTest, UnsafeOrInvalidLibrariesAreNotLoaded) {
  std::string error;
  // A copy is used so that the mode change does not touch the library the other tests load.
  const fs::path open = dir_ / "open.so";
  fs::copy_file(TEST_COMPONENT_LIB, open);
  chmod(open.c_str(), 0777);
  EXPECT_FALSE(RegisterLibrary(open, error));
  EXPECT_NE(error.find("writable by others"), std::string::npos) << error;
  EXPECT_EQ(CreateObjectFrom(open, "{test-morning}", "test.Greeter", error), nullptr);

  const fs::path text = dir_ / "text.so";
  std::ofstream(text) << "not a library";
  // Mode 0644 passes the permission check whatever the umask, so the failure has to come from
  // loading.
  chmod(text.c_str(), 0644);
  EXPECT_FALSE(RegisterLibrary(text, error));
  EXPECT_NE(error.find("cannot load"), std::string::npos) << error;

  EXPECT_FALSE(RegisterLibrary(dir_, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  // A safe file in a folder anyone may write is as unsafe as the folder.
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  fs::copy_file(TEST_COMPONENT_LIB, shared / "lib.so");
  chmod(shared.c_str(), 0777);
  EXPECT_NE(CheckLibraryFile(shared / "lib.so").find("folder is writable by others"), std::string::npos);
  chmod(shared.c_str(), 01777);  // sticky: no one may replace another's file
  EXPECT_EQ(CheckLibraryFile(shared / "lib.so"), "");
  EXPECT_NE(CheckLibraryFile("relative/lib.so"), "");
  // None of the refused registrations above may leave a registry behind.
  EXPECT_FALSE(fs::exists(RegistryFile()));
}

TEST_F(ComponentTest, NeededLibrariesOfAnElfFile) {
  const auto needed = NeededLibraries(TEST_COMPONENT_LIB);
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libstdc++.so.6"), needed.end());
  const fs::path text = dir_ / "text.so";
  std::ofstream(text) << "not a library";
  // Text and a missing file both give an empty list, not an exception.
  EXPECT_TRUE(NeededLibraries(text).empty());
  EXPECT_TRUE(NeededLibraries(dir_ / "gone.so").empty());
}
