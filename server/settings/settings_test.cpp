/*
 * Checks the rule text, the goods list, the announcement files and the line-end helpers through
 * their public functions, often down to the exact bytes on disk. Texts in memory are UTF-8 while
 * the files hold the code page, so expected file contents pass through Gb before they are
 * compared. Each test builds its own list or temporary folder, so no state passes from one to the
 * next.
 */
#include <gtest/gtest.h>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/test_support.h"
#include "server/settings/announcements.h"
#include "server/settings/client_rules.h"
#include "server/settings/goods_list.h"
#include "server/settings/text_lines.h"

namespace cafe {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Needed for file bytes only; texts returned by the loaders are compared with plain UTF-8
// literals.
std::string Gb(const std::string& utf8) { return FromUtf8(utf8); }

TEST(GenerateRules, Ranges) {
  struct Case {
    const char *first, *last, *prefix, *suffix;
    bool ok;
    const char* appended;
  } cases[] = {
      {"192.168.1.11", "13", "", "号机", true,
       "\r\n192.168.1.11=11号机\r\n192.168.1.12=12号机\r\n192.168.1.13=13号机\r\n"},
      {"10.0.0.10", "12", "A", "", true, "\r\n10.0.0.10=A10\r\n10.0.0.11=A11\r\n10.0.0.12=A12\r\n"},
      {"10.0.0.254", "254", "", "", true, "\r\n10.0.0.254=254\r\n"},
      {"10.0.0.9", "3", "", "", true, "\r\n"},        // start above end: no line
      {"10.0.0.1", "255", "", "", false, ""},         // end out of range
      {"10.0.0.0", "5", "", "", false, ""},           // start below 1
      {"abc", "5", "", "", false, ""},                // no dot
      {"1.2.3.40000", "5", "", "", false, ""},        // start too large for 16 bits
      {"1.2.3.4x", "6号", "", "", true, "\r\n1.2.3.4=4\r\n1.2.3.5=5\r\n1.2.3.6=6\r\n"},
  };
  for (const auto& c : cases) {
    std::string text = "old\r\n";
    EXPECT_EQ(GenerateRules(c.first, c.last, c.prefix, c.suffix, text), c.ok) << c.first;
    EXPECT_EQ(text, std::string("old\r\n") + c.appended) << c.first;
  }
}

TEST(ClientSettings, LoadDropsHeaderAndBlankLinesAndSaveRestoresThem) {
  TempDir dir;
  const auto client = dir / "Client";
  std::filesystem::create_directory(client);
  // The line of two spaces counts as blank just like the empty ones, so two rules remain. The file
  // names differ in case from those the save asks for.
  WriteBytes(client / "client.ini", Gb("[呼号设置]\r\n\r\n10.0.0.1=1号\r\n  \r\n\r\n10.0.0.2=2号\r\n"));
  WriteBytes(client / "INFO.txt", Gb("欢迎\r\n\r\n"));
  const std::string rules = LoadRuleText(client / "client.ini");
  EXPECT_EQ(rules, "10.0.0.1=1号\r\n10.0.0.2=2号\r\n");
  const std::string info = LoadInfoText(client / "INFO.txt");
  EXPECT_EQ(info, "欢迎\r\n\r\n");
  SaveClientSettings(client, rules, info);
  // The existing files keep their names; each open and save adds one line to the info text.
  EXPECT_EQ(ReadBytes(client / "client.ini"), Gb("[呼号设置]\r\n\r\n10.0.0.1=1号\r\n10.0.0.2=2号\r\n\r\n"));
  EXPECT_EQ(ReadBytes(client / "INFO.txt"), Gb("欢迎\r\n\r\n\r\n"));
  // The header, the empty line after it and the one the save leaves at the end all drop out again,
  // so the rules survive the round trip.
  EXPECT_EQ(LoadRuleText(client / "client.ini"), rules);
  // On a case-sensitive file system a second file could have appeared here; its absence shows that
  // the save found client.ini by ignoring case.
  EXPECT_FALSE(std::filesystem::exists(client / "Client.INI"));
}

TEST(ClientSettings, MissingFilesAndFolder) {
  TempDir dir;
  EXPECT_EQ(LoadRuleText(dir / "Client/Client.INI"), "");
  // The Client folder does not exist yet, so this save has to create it. The empty info text still
  // produces a file, made of the single CR LF that PrintLine adds.
  SaveClientSettings(dir / "Client", "1.1.1.1=甲\r\n", "");
  EXPECT_EQ(ReadBytes(dir / "Client/Client.INI"), Gb("[呼号设置]\r\n\r\n1.1.1.1=甲\r\n\r\n"));
  EXPECT_EQ(ReadBytes(dir / "Client/Info.TXT"), "\r\n");
}

TEST(ClientSettings, FailedSaveLeavesFilesAsTheyWere) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Client/Info.TXT");  // a folder where the file goes
  WriteBytes(dir / "Client/Client.INI", "old");
  EXPECT_THROW(SaveClientSettings(dir / "Client", "a=b\r\n", "x"), RuntimeError);
  // BA F4 is the code page form of 呼, the first character of the header. Finding it proves that
  // Client.INI had been replaced before Info.TXT failed: the two files are not saved as one unit.
  EXPECT_EQ(ReadBytes(dir / "Client/Client.INI").substr(0, 3), "[\xba\xf4");  // written first
  // A text the code page cannot hold is refused before anything is replaced.
  WriteBytes(dir / "Client/Client.INI", "old");
  EXPECT_THROW(SaveClientSettings(dir / "Client", "\xF0\x9F\x98\x80\r\n", ""), RuntimeError);
  EXPECT_EQ(ReadBytes(dir / "Client/Client.INI"), "old");
}

TEST(GoodsList, LoadReversesAndSaveKeepsTopToBottom) {
  TempDir dir;
  // Four records and an empty line: P, Q and R are listed, and the second Q is counted as skipped,
  // so the first Q keeps its price 2.5.
  WriteBytes(dir / "Pay.txt", Gb("P|1|甲\r\nQ|2.5|乙\r\nR|3|丙\r\nQ|9|again\r\n\r\n"));
  GoodsList list;
  EXPECT_EQ(list.Load(dir / "Pay.txt"), 1);  // the second Q; the empty line is no record
  ASSERT_EQ(list.Rows().size(), 3u);
  EXPECT_EQ(list.Rows()[0].name, "R");
  EXPECT_EQ(list.Rows()[2].description, "甲");
  ASSERT_EQ(list.Add("S", "4", "丁"), GoodsRefusal::kNone);
  list.Save(dir / "Client/Pay.txt");  // folder created
  // The added S is on top and comes first, followed by the loaded rows in reverse file order.
  EXPECT_EQ(ReadBytes(dir / "Client/Pay.txt"), Gb("S|4|丁\r\nR|3|丙\r\nQ|2.5|乙\r\nP|1|甲\r\n"));
}

TEST(GoodsList, CommaInDescriptionSplitsARecordOnLoad) {
  TempDir dir;
  // The comma splits the line into the records "A|1|x" and "y"; the second is read later and so
  // ends up on top.
  WriteBytes(dir / "Pay.txt", "A|1|x,y\r\n");
  GoodsList list;
  list.Load(dir / "Pay.txt");
  ASSERT_EQ(list.Rows().size(), 2u);
  // The rest has no "|": a row without name or price, shown so that it can be mended.
  EXPECT_EQ(list.Rows()[0].name, "");
  // A record without a separator comes back as its third part, which is why "y" lands in the
  // description.
  EXPECT_EQ(list.Rows()[0].description, "y");
  EXPECT_EQ(list.Rows()[1].description, "x");
}

TEST(GoodsList, Refusals) {
  GoodsList list;
  ASSERT_EQ(list.Add("P", "1", ""), GoodsRefusal::kNone);
  ASSERT_EQ(list.Add("Q", "1", ""), GoodsRefusal::kNone);
  struct Case {
    const char *name, *price, *desc;
    GoodsRefusal add;
  } cases[] = {
      {"P", "2", "", GoodsRefusal::kDuplicate}, {"", "2", "", GoodsRefusal::kEmptyName},
      {"a,b", "2", "", GoodsRefusal::kBadCharacter}, {"c", "2|3", "", GoodsRefusal::kBadCharacter},
      {"d", "2", "say \"hi\"", GoodsRefusal::kBadCharacter}, {"e", "", "", GoodsRefusal::kNone},
  };
  // Only "e" is accepted, with its empty price, and it goes on top; the row indexes used below
  // depend on that.
  for (const auto& c : cases) EXPECT_EQ(list.Add(c.name, c.price, c.desc), c.add) << c.name;
  EXPECT_EQ(GoodsRefusalMessage(GoodsRefusal::kDuplicate), "已经存在该商品了!");

  // Rows: e, Q, P. Renaming keeps the key: P renamed to S still blocks P.
  ASSERT_EQ(list.Change(2, "S", "1", ""), GoodsRefusal::kNone);
  EXPECT_EQ(list.Rows()[2].key, "P");
  EXPECT_EQ(list.Add("P", "1", ""), GoodsRefusal::kDuplicate);
  EXPECT_EQ(list.Add("S", "1", ""), GoodsRefusal::kDuplicate);
  // S is the name of row 2 but not its key, so this refusal comes from the name comparison.
  EXPECT_EQ(list.Change(1, "S", "1", ""), GoodsRefusal::kDuplicate);  // Q to another row's name
  EXPECT_EQ(list.Change(1, "Q", "7", "new"), GoodsRefusal::kNone);     // its own name is fine
  EXPECT_EQ(list.Rows()[1].price, "7");
  EXPECT_EQ(list.Change(1, "Q", "7,5", ""), GoodsRefusal::kBadCharacter);
  // Still the 7 of the accepted change: the refused one wrote no field.
  EXPECT_EQ(list.Rows()[1].price, "7");
  list.Remove(0);
  EXPECT_EQ(list.Rows().front().name, "Q");
  list.Remove(9);  // no selection: nothing happens
  EXPECT_EQ(list.Rows().size(), 2u);
}

// Path separators, drive colons, wildcards, quotes and control characters are refused, and so are
// blank titles and "..". A dot inside a name and spaces around it are accepted.
TEST(Announcements, TitlesThatAreNotPlainNamesAreRefused) {
  const char* hostile[] = {"", "   ", "../x", "..", "a/b", "a\\b", "C:x", "*", "a?", "\"q\"",
                           "<a", "b>", "a|b", "tab\there", "nl\nx", "\x7f"};
  for (const char* t : hostile) EXPECT_FALSE(IsPlainTitle(t)) << t;
  EXPECT_TRUE(IsPlainTitle("早班"));
  EXPECT_TRUE(IsPlainTitle("a.b"));
  EXPECT_TRUE(IsPlainTitle(" 晚班 "));
  // The text is stored between double quotes, so a quote inside is refused while a comma is
  // harmless.
  EXPECT_FALSE(IsStorableAnnouncement("say \"hi\""));
  EXPECT_TRUE(IsStorableAnnouncement("a,b"));
}

TEST(Announcements, ListReadWrite) {
  TempDir dir;
  std::filesystem::create_directory(dir / "voicetxt");
  WriteBytes(dir / "voicetxt/早班.txt", Gb("\"请注意,早班开始\"\r\n"));
  WriteBytes(dir / "voicetxt/b.TXT", "\"x\"\r\n");
  WriteBytes(dir / "voicetxt/c.txt.txt", "");
  WriteBytes(dir / "voicetxt/readme.md", "");
  std::filesystem::create_directory(dir / "voicetxt/d.txt");
  // The lower-case ending is cut off, even twice for c.txt.txt, but b.TXT keeps its own. readme.md
  // is left out, and so is d.txt, because it is a folder.
  const std::vector<std::string> want = {"b.TXT", "c", "早班"};
  EXPECT_EQ(ListAnnouncementTitles(dir.path()), want);
  EXPECT_EQ(ReadAnnouncement(AnnouncementFile(dir.path(), "早班")), "请注意,早班开始");
  // An existing file is matched without regard to case and its own spelling is returned; for a
  // title with no file, as 新 below, the path ends in ".txt".
  EXPECT_EQ(AnnouncementFile(dir.path(), "B"), dir / "voicetxt/b.TXT");
  WriteBytes(dir / "voicetxt/Morning.txt", "\"m\"\r\n");
  EXPECT_EQ(AnnouncementFile(dir.path(), "MORNING"), dir / "voicetxt/Morning.txt");

  const std::string text = "第一行,有逗号\r\n第二行";
  WriteAnnouncement(AnnouncementFile(dir.path(), "新"), text);
  // Line breaks and commas inside the quotes are kept as they are, which lets the two-line text
  // read back unchanged.
  EXPECT_EQ(ReadBytes(dir / "voicetxt/新.txt"), Gb("\"" + text + "\"\r\n"));
  EXPECT_EQ(ReadAnnouncement(dir / "voicetxt/新.txt"), text);
  // A missing announcement is an error, unlike a missing rule file, which loads as empty text.
  EXPECT_THROW(ReadAnnouncement(dir / "voicetxt/none.txt"), RuntimeError);
}

TEST(TextLines, Conversions) {
  // An existing CR LF pair must not gain a second CR.
  EXPECT_EQ(ToCrLf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
  // Only whole pairs are converted, so the lone CR after b stays.
  EXPECT_EQ(FromCrLf("a\r\nb\rc\r\n"), "a\nb\rc\n");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_TRUE(IsBlank("   "));
  EXPECT_FALSE(IsBlank(" x "));
}

}  // namespace
}  // namespace cafe
