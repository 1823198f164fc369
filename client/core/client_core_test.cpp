/*
 * Checks the client's logic without a window: the pause between calls, the basket, the files read
 * at startup and the request texts. Files are written into temporary folders and the clock is
 * passed in as a function, so the cases need neither real waiting nor an installed program. The
 * expected strings fix file formats and message layouts exactly, down to blanks and line ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/core/basket.h"
#include "client/core/repeat_limit.h"
#include "client/core/requests.h"
#include "client/core/startup.h"
#include "platform/core/codepage.h"
#include "platform/core/test_support.h"

namespace cafe::client {
namespace {

using cafe::testing::ReadBytes;
using cafe::testing::TempDir;
using cafe::testing::WriteBytes;

// Times are seconds since midnight, and a second press needs a distance of at least 30. From 86390
// to 5 the difference is negative, which counts as a new day and is allowed.
TEST(RepeatLimit, PressesOnAnInjectedClock) {
  struct Case {
    const char* name;
    double first, second;
    bool allowed;
  } cases[] = {
      {"10 s apart", 36000, 36010, false},
      {"29.9 s apart", 36000, 36029.9, false},
      {"30 s apart", 36000, 36030, true},
      {"across midnight", 86390, 5, true},
      {"same instant", 100, 100, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    double now = c.first;
    RepeatLimit limit(dir / "state/Data.Dat", [&] { return now; });
    EXPECT_TRUE(limit.CheckCallInterval()) << c.name;
    const std::string stored = ReadBytes(dir / "state/Data.Dat");
    now = c.second;
    EXPECT_EQ(limit.CheckCallInterval(), c.allowed) << c.name;
    // A refused press must not rewrite the file, or repeated pressing would keep extending the
    // wait.
    if (!c.allowed) {
      EXPECT_EQ(ReadBytes(dir / "state/Data.Dat"), stored) << c.name;
    }
  }
}

TEST(RepeatLimit, FileFormatAndBrokenFiles) {
  EXPECT_EQ(RepeatFileText(43200.5), " 43200.5\r\n");
  EXPECT_EQ(RepeatFileText(86399.99), " 86399.99\r\n");
  // Content that gives no time within the day counts as no earlier press; 86400 is already one
  // past the last second.
  const char* broken[] = {"", "garbage\r\n", "\xff\xfe", " 12,34\r\n", " 1e400\r\n", "-1\r\n",
                          " 1e-400x\r\n", " 86400\r\n", "nan\r\n", "-1e400\r\n"};
  for (const char* content : broken) {
    TempDir dir;
    WriteBytes(dir / "Data.Dat", content);
    RepeatLimit limit(dir / "Data.Dat", [] { return 20.0; });
    // " 12,34": the first field is 12, eight seconds before: refused, the others are no press.
    const bool expected = std::string(content) != " 12,34\r\n";
    EXPECT_EQ(limit.CheckCallInterval(), expected) << content;
    // The accepted press replaces the broken content with the current time.
    if (expected) {
      EXPECT_EQ(ReadBytes(dir / "Data.Dat"), " 20\r\n");
    }
  }
  // A press whose request could not be sent is given back.
  {
    TempDir dir;
    double now = 100;
    RepeatLimit limit(dir / "Data.Dat", [&] { return now; });
    ASSERT_TRUE(limit.CheckCallInterval());
    limit.GiveBack();
    // With no earlier press to return to, giving back removes the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "Data.Dat"));
    now = 200;
    ASSERT_TRUE(limit.CheckCallInterval());
    now = 240;
    ASSERT_TRUE(limit.CheckCallInterval());
    limit.GiveBack();
    EXPECT_EQ(ReadBytes(dir / "Data.Dat"), " 200\r\n");
    // Giving back restored 200, so 41 seconds have passed; measured from 240 it would be only one,
    // and refused.
    now = 241;
    EXPECT_TRUE(limit.CheckCallInterval());
  }
  // A file that cannot be written does not block the press.
  TempDir dir;
  // A plain file stands where the folder should be, so nothing can be stored and the second press
  // at the same instant passes too.
  WriteBytes(dir / "file", "");
  RepeatLimit unwritable(dir / "file/Data.Dat", [] { return 20.0; });
  EXPECT_TRUE(unwritable.CheckCallInterval());
  EXPECT_TRUE(unwritable.CheckCallInterval());
  setenv("CAFE_CLIENT_STATE", "/x/y/Data.Dat", 1);
  EXPECT_EQ(DefaultRepeatFile(), "/x/y/Data.Dat");
  // Cleared so that the next expectation depends on XDG_STATE_HOME alone.
  unsetenv("CAFE_CLIENT_STATE");
  setenv("XDG_STATE_HOME", "/st", 1);
  EXPECT_EQ(DefaultRepeatFile(), "/st/cafecall/Data.Dat");
}

TEST(Basket, TotalsAndText) {
  struct Step {
    const char *name, *price, *total;
  };
  const Step steps[] = {
      {"可乐", "3", "3元"}, {"雪 碧", "2.5", "5.5元"}, {"可乐", "3", "8.5元"},
      {"茶", "0.1", "8.6元"}, {"茶", "0.2", "8.8元"}, {"糖", "0.30", "9.1元"},
  };
  Basket b;
  EXPECT_EQ(b.TotalText(), "0.00元");
  EXPECT_EQ(b.Text(), "(共计:0.00元)");
  for (const auto& s : steps) {
    ASSERT_TRUE(b.Add(s.name, s.price));
    EXPECT_EQ(b.TotalText(), s.total) << s.name;
  }
  // Rows appear newest first, and buying 可乐 again raises its count without moving it to the top.
  EXPECT_EQ(b.Text(), "糖X1/茶X2/雪碧X1/可乐X2/(共计:9.1元)");
  EXPECT_FALSE(b.Add("坏", "abc"));
  EXPECT_FALSE(b.Add("坏", ""));
  // The rejected goods must leave no row behind.
  EXPECT_EQ(b.Rows().size(), 4u);
  EXPECT_EQ(b.TotalText(), "9.1元");
  b.Clear();
  EXPECT_EQ(b.TotalText(), "0.00元");
  ASSERT_TRUE(b.Add("x", "0.1"));
  ASSERT_TRUE(b.Add("x", "0.2"));
  EXPECT_EQ(b.TotalText(), "0.3元");  // no binary tail
}

TEST(Basket, CatalogueFromPayTxt) {
  TempDir dir;
  // The last record repeats a name with another price; the 3 expected below shows that the first
  // one stays.
  WriteBytes(dir / "pay.TXT", FromUtf8("可乐|3|冰镇\r\n\r\n雪碧|2.5|\r\n可乐|9|again\r\n"));
  const auto rows = LoadCatalogue(dir.path() / "pay.TXT");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "雪碧");
  EXPECT_EQ(rows[1].price, "3");
  EXPECT_EQ(rows[1].description, "冰镇");
  EXPECT_TRUE(LoadCatalogue(dir / "none.txt").empty());
}

TEST(Startup, FilesOfTheProgramFolder) {
  TempDir dir;
  EXPECT_EQ(ReadServerAddress(dir.path()), "");
  // The blanks around the equals sign and after the value must not end up in the address.
  WriteBytes(dir / "serverip.ini", FromUtf8("[服务器]\r\n服务器IP = 127.0.0.1 \r\n"));
  WriteBytes(dir / "CLIENT.ini", FromUtf8("[呼号设置]\r\n\r\n127.0.0.1=12号机\r\n"));
  // Holds a repeated line and an empty one, and both must keep their place: the five lines give
  // ids 0 to 4.
  WriteBytes(dir / "sel.txt", FromUtf8("需要饮料\r\n需要打印\r\n需要饮料\r\n\r\n结账\r\n"));
  EXPECT_EQ(ReadServerAddress(dir.path()), "127.0.0.1");
  EXPECT_EQ(ReadCallNumber(dir.path(), "127.0.0.1"), "12号机");
  EXPECT_EQ(ReadCallNumber(dir.path(), "10.0.0.9"), "");
  const auto items = ReadServiceItems(dir.path(), "12号机");
  ASSERT_EQ(items.size(), 5u);  // ids stay the line indexes
  EXPECT_EQ(items[1].text, "12号机需要打印");
  EXPECT_EQ(items[2].text, "12号机需要饮料");
  // Items with the same text still need different aliases to be told apart.
  EXPECT_NE(items[2].alias, items[0].alias);
  // An empty line leaves just the call number as the item's text.
  EXPECT_EQ(items[3].text, "12号机");
  EXPECT_EQ(items[4].text, "12号机结账");
  EXPECT_EQ(ReadInfoText(dir.path()), "");
  // The last line has no line end here, but the text read back has one after every line.
  WriteBytes(dir / "Info.txt", FromUtf8("欢迎光临\r\n\r\n上网须知"));
  EXPECT_EQ(ReadInfoText(dir.path()), "欢迎光临\r\n\r\n上网须知\r\n");
}

TEST(Requests, TextsAndLocalAddress) {
  EXPECT_EQ(CallRequest("10.0.0.5"), "CALL|10.0.0.5");
  EXPECT_EQ(ServiceRequest(1, "10.0.0.5"), "BUY|1|10.0.0.5");
  EXPECT_EQ(PurchaseRequest("(共计:0.00元)", "10.0.0.5"), "PAY|(共计:0.00元)|10.0.0.5");
  std::string address, error;
  ASSERT_TRUE(LocalAddressTowards("127.0.0.1", address, error)) << error;
  EXPECT_EQ(address, "127.0.0.1");
  // The .invalid domain is reserved and never resolves, so the lookup fails on any network.
  EXPECT_FALSE(LocalAddressTowards("no-such-host.invalid", address, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace cafe::client
