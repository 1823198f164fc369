/*
 * Checks the path and data-file helpers, the error log and the call log. The file tests each work
 * in a TempDir of their own and compare what is on disk or returned. Time comes from a FakeClock
 * that the tests move by hand, so the repeat interval passes without waiting. Text files are
 * written and read as code page bytes, hence the FromUtf8 and ToUtf8 around the literals.
 */
#include "server/core/helpers.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/ini_ok.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/test_support.h"
#include "server/core/call_log.h"
#include "server/core/error_set.h"
#include "server/core/test_fakes.h"

namespace cafe::server {
namespace {

using cafe::testing::ReadBytes;
using cafe::testing::TempDir;
using cafe::testing::WriteBytes;

TEST(Helpers, MusicVolumeText) {
  TempDir dir;
  EXPECT_EQ(MusicVolumeText(dir.path()), "未知");  // no SysTem.ini
  const std::pair<const char*, const char*> cases[] = {
      {"550", "55%"}, {"5", "0.5%"}, {"1000", "100%"}, {"1", "0.1%"}, {"1001", "未知"},
      {"0", "未知"},  {"abc", "未知"}, {"300x", "30%"}, {"", "未知"}, {"99999999999", "未知"}};
  // Each pass overwrites the one stored value, so the cases share a file but do not affect each
  // other.
  for (auto [stored, shown] : cases) {
    SetIniValue(dir / "SysTem.ini", "系统设置", "音乐音量", stored);
    EXPECT_EQ(MusicVolumeText(dir.path()), shown) << stored;
  }
}

TEST(Helpers, WithBackslashAndPathTests) {
  std::string a = "/srv/music/", b = "/srv/music", c = "   ";
  EXPECT_EQ(WithBackslash(a), "/srv/music/");
  EXPECT_EQ(WithBackslash(b), "/srv/music/");
  EXPECT_EQ(WithBackslash(c), "");
  // The blank path is also cleared in the caller's variable.
  EXPECT_EQ(c, "");
  TempDir dir;
  WriteBytes(dir / "f", "");
  EXPECT_TRUE(IsFolder(dir.path()));
  EXPECT_FALSE(IsFile(dir.path()));
  EXPECT_TRUE(IsFile(dir / "f"));
  EXPECT_FALSE(IsFolder(dir / "f"));
  EXPECT_FALSE(IsFile(dir / "none"));
  EXPECT_FALSE(IsFolder(dir / "none"));
}

TEST(Helpers, ReadSelLine) {
  TempDir dir;
  // Gives the number of the RuntimeError raised, or 0 when the line was read.
  auto number = [&](int index) {
    try {
      ReadSelLine(dir.path(), index);
    } catch (const RuntimeError& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number(0), 53);  // no Client folder
  std::filesystem::create_directory(dir / "client");
  // The names differ in case from "Client/Sel.txt", so this covers the look-up without regard to
  // case too.
  WriteBytes(dir / "client" / "SEL.TXT", FromUtf8("需要饮料\r\n加钟\r\n"));
  EXPECT_EQ(ReadSelLine(dir.path(), 0), "需要饮料");
  EXPECT_EQ(ReadSelLine(dir.path(), 1), "加钟");
  EXPECT_EQ(number(2), 62);  // one past the last line
  EXPECT_EQ(number(-1), 62);
}

TEST(ErrorLogTest, RecordsAreByteExactAndSeparatedByOneEmptyLine) {
  TempDir dir;
  testing::FakeClock clock;
  // The expected text shows the date form: no leading zeros in month, day and hour, but "05:03"
  // for minutes and seconds.
  clock.now = MakeLocalTime(2026, 1, 5, 9, 5, 3);
  ErrorLog log(dir.path(), clock);
  log.WriteErrorLog(places::kQueueTick, errors::FileNotFound());
  // At midnight the time is left out of the record altogether.
  clock.now = MakeLocalTime(2026, 12, 18, 0, 0, 0);
  log.WriteErrorLog(places::kMainLoad, std::runtime_error("x"));
  const std::string first = FromUtf8(
      "Halvio运行时出现错误:\r\n发生时间:2026-1-5 9:05:03\r\n错误位置:1号定时器\r\n"
      "错误原因:文件未找到\r\n错误码为: 53\r\n\r\n");
  const std::string second = FromUtf8(
      "Halvio运行时出现错误:\r\n发生时间:2026-12-18\r\n错误位置:主界面载入\r\n"
      "错误原因:x\r\n错误码为: 5\r\n\r\n");
  EXPECT_EQ(ReadBytes(dir / "HalvioLog.txt"), first + second);
}

// Holds a log that a test can close early. log_ is declared last and so destroyed first: its
// destructor still writes counts, for which it needs the folder and the clock.
class ErrorLogRepeatTest : public ::testing::Test {
 protected:
  std::string Log() const { return ToUtf8(ReadBytes(dir_ / "HalvioLog.txt")); }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Going on from at + 1 would count overlapping matches too; the texts searched for here do not
    // overlap themselves.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  TempDir dir_;
  testing::FakeClock clock_;
  std::optional<ErrorLog> log_{std::in_place, dir_.path(), clock_};
};

// The clock runs from 0 s to 90 s: six like errors at 0 to 25 s, three different ones at 30 s, and
// the counts after another 60 s.
TEST_F(ErrorLogRepeatTest, TheSameErrorIsRecordedOncePerIntervalWithACount) {
  for (int i = 0; i < 6; ++i) {
    // Differing only in the number they quote, these are one error.
    log_->WriteErrorLog(places::kDatagram, "数据包过长 (" + std::to_string(9000 + i) + " 字节)", 6);
    clock_.now += std::chrono::seconds(5);
  }
  // Recorded at once: another place, number or text.
  log_->WriteErrorLog(places::kQueueTick, "数据包过长 (9000 字节)", 6);
  log_->WriteErrorLog(places::kDatagram, "数据包过长 (9000 字节)", 13);
  log_->WriteErrorLog(places::kDatagram, "类型不匹配", 6);
  std::string log = Log();
  // One record for the six like errors, whose other five are only counted, and one for each of the
  // three above.
  EXPECT_EQ(Count(log, "Halvio运行时出现错误:"), 4u) << log;
  // The first of the six and the one from kQueueTick; the third with this text has number 13.
  EXPECT_EQ(Count(log, "错误原因:数据包过长 (9000 字节)\r\n错误码为: 6"), 2u) << log;

  clock_.now += kErrorRepeatInterval;
  log_->WriteRepeatCounts();
  // The second call must add nothing, since the first set the count back to 0.
  log_->WriteRepeatCounts();
  log = Log();
  EXPECT_EQ(Count(log, "Halvio运行时出现错误:"), 5u) << log;
  // The count is written with the description first recorded, the one with 9000, not with that of
  // the last repeat.
  EXPECT_EQ(Count(log, "错误位置:Winsock数据触发\r\n错误原因:数据包过长 (9000 字节) (上次记录后又发生 5 次)\r\n"
                       "错误码为: 6\r\n"),
            1u)
      << log;
  // Counted again from the count's record; what is left is written when the log closes.
  log_->WriteErrorLog(places::kDatagram, "数据包过长 (9100 字节)", 6);
  log_->WriteErrorLog(places::kDatagram, "数据包过长 (9200 字节)", 6);
  EXPECT_EQ(Count(Log(), "Halvio运行时出现错误:"), 5u);
  // The destructor writes the count of 2 although its interval has not passed.
  log_.reset();
  EXPECT_EQ(Count(Log(), "(上次记录后又发生 2 次)"), 1u) << Log();
}

TEST_F(ErrorLogRepeatTest, AFullLogIsRenamedAndANewOneBegun) {
  WriteBytes(dir_ / "HalvioLog.old.txt", "older");
  // 60 bytes below the bound: the record with its CR LF is longer than that, so the log is renamed
  // before the write.
  WriteBytes(dir_ / "HalvioLog.txt", std::string(kErrorLogBytes - 60, 'a'));
  log_->WriteErrorLog(places::kQueueTick, "第一", 5);
  // The renamed log has taken the place of the one that held "older".
  EXPECT_EQ(ReadBytes(dir_ / "HalvioLog.old.txt"), std::string(kErrorLogBytes - 60, 'a'));
  ASSERT_EQ(Count(Log(), "Halvio运行时出现错误:"), 1u);
  // rfind from position 0 finds the text only at the very start, so nothing of the full log is
  // left before the record.
  EXPECT_EQ(Log().rfind("Halvio运行时出现错误:", 0), 0u);
  // Below the bound the log grows as before.
  log_->WriteErrorLog(places::kQueueTick, "第二", 5);
  EXPECT_EQ(Count(Log(), "Halvio运行时出现错误:"), 2u);
  EXPECT_LT(std::filesystem::file_size(dir_ / "HalvioLog.txt"), kErrorLogBytes);
}

TEST(CallLogTest, EmptiesBeforeEvery200thLine) {
  testing::FakeLogView view;
  CallLog log(view);
  for (int i = 1; i <= 199; ++i) log.AppendLogLine("line " + std::to_string(i), 3);
  ASSERT_EQ(view.lines.size(), 199u);
  EXPECT_EQ(view.lines.front().text, "line 1");
  log.AppendLogLine("line 200", 2);
  // The view is emptied before the 200th line is added, so that line stays as the only one.
  ASSERT_EQ(view.lines.size(), 1u);
  EXPECT_EQ(view.lines[0].text, "line 200");
  // The 400th line brings the next emptying and again stands alone.
  for (int i = 201; i <= 400; ++i) log.AppendLogLine("line " + std::to_string(i), 0);
  ASSERT_EQ(view.lines.size(), 1u);
  EXPECT_EQ(view.lines[0].text, "line 400");
  EXPECT_EQ(view.lastPointSize, 9);
}

TEST(CallLogTest, ColourCodes) {
  EXPECT_EQ(ColourForCode(2), (Rgb{0, 0, 255}));
  EXPECT_EQ(ColourForCode(3), (Rgb{156, 88, 0}));
  EXPECT_EQ(ColourForCode(4), (Rgb{255, 0, 0}));
  EXPECT_EQ(ColourForCode(5), (Rgb{50, 100, 0}));
  EXPECT_EQ(ColourForCode(1), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace cafe::server
