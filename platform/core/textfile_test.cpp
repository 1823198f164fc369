/*
 * Checks the text writer and reader against exact bytes on disk. Each test works in its own
 * TempDir and writes its input raw, so that mixed line ends and undecodable bytes reach the reader
 * unchanged. Failures are compared by error number through ErrorNumber.
 */
#include "platform/core/textfile.h"

#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/core/test_support.h"

namespace cafe {
namespace {

using cafe::testing::ReadBytes;
using cafe::testing::TempDir;
using cafe::testing::WriteBytes;

// Gives 0 when f throws nothing; an exception other than RuntimeError passes through and fails the
// test.
int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.Number();
  }
  return 0;
}

TEST(TextFile, WritesPrintedLinesAndQuotedFields) {
  TempDir dir;
  const auto file = dir / "t.txt";
  {
    TextWriter out(file, TextWriter::Mode::kOutput);
    out.PrintLine("你好");
    out.WriteQuoted("请注意");
    out.Close();
  }
  {
    // No Close here: the destructor at the end of the block flushes the line before the bytes are
    // compared.
    TextWriter out(file, TextWriter::Mode::kAppend);
    out.PrintLine();
  }
  EXPECT_EQ(ReadBytes(file), "\xC4\xE3\xBA\xC3\r\n\"\xC7\xEB\xD7\xA2\xD2\xE2\"\r\n\r\n");
  EXPECT_EQ(ErrorNumber([&] { TextWriter(dir / "no" / "x.txt", TextWriter::Mode::kOutput); }), 76);
}

TEST(TextFile, LineInput) {
  TempDir dir;
  const auto file = dir / "t.txt";
  // The second CR of the pair ends an empty line of its own, and the last line has no terminator
  // at all.
  WriteBytes(file, "one\r\n\r\ntwo\nCR only\r\rthree");
  TextReader in(file);
  EXPECT_EQ(in.LineInput(), "one");
  EXPECT_EQ(in.LineInput(), "");
  EXPECT_EQ(in.LineInput(), "two");
  EXPECT_EQ(in.LineInput(), "CR only");
  EXPECT_EQ(in.LineInput(), "");
  EXPECT_FALSE(in.Eof());
  EXPECT_EQ(in.LineInput(), "three");
  EXPECT_TRUE(in.Eof());
  EXPECT_EQ(ErrorNumber([&] { in.LineInput(); }), 62);
  EXPECT_EQ(ErrorNumber([&] { TextReader r(dir / "missing.txt"); }), 53);
}

TEST(TextFile, CommaDelimitedInput) {
  TempDir dir;
  const auto file = dir / "t.txt";
  // A goods line whose description holds a comma reads as two records.
  WriteBytes(file, FromUtf8("可乐|3|冰,镇") + "\r\n  \"quoted, text\" tail,next\r\nlast,\r\n");
  TextReader in(file);
  EXPECT_EQ(in.Input(), "可乐|3|冰");
  EXPECT_EQ(in.Input(), "镇");
  EXPECT_EQ(in.Input(), "quoted, text");
  EXPECT_EQ(in.Input(), "next");
  EXPECT_EQ(in.Input(), "last");
  // The comma after "last" leaves one empty field, which must be read before Eof turns true.
  EXPECT_EQ(in.Input(), "");
  EXPECT_TRUE(in.Eof());
  EXPECT_EQ(ErrorNumber([&] { in.Input(); }), 62);
}

TEST(TextFile, UndecodableLineIsAnError) {
  TempDir dir;
  const auto file = dir / "t.txt";
  WriteBytes(file, "\xFF\xFF\r\n");
  TextReader in(file);
  EXPECT_EQ(ErrorNumber([&] { in.LineInput(); }), 5);
}

}  // namespace
}  // namespace cafe
