/*
 * Exercises the property store through its public interface: how keys match, what a read leaves in
 * its target, how numbers convert, and what the key list and read log show. The checks for
 * unreadable values start from a target that differs from the default, so an untouched target can
 * be told from a defaulted one.
 */
#include "skin/propstore.h"

#include <gtest/gtest.h>

namespace skin {
namespace {

TEST(PropertyStore, KeysCompareWithoutCaseAndKeepTheLastSpelling) {
  PropertyStore s;
  s.write("FrameColor", 5);
  std::uint32_t c = 0;
  // The type is spelled out because c and the literal 9 would otherwise deduce two different types
  // for T.
  EXPECT_TRUE(s.read<std::uint32_t>("Framecolor", c, 9));
  EXPECT_EQ(c, 5u);
  s.write("FRAMECOLOR", 6);
  EXPECT_EQ(s.keys(), QStringList{"FRAMECOLOR"});
  s.remove("framecolor");
  EXPECT_FALSE(s.contains("FrameColor"));
}

TEST(PropertyStore, ReadGivesDefaultWhenAbsentAndKeepsPreviousWhenUnreadable) {
  PropertyStore s;
  s.write("Level", QString("abc"));
  // Too large for the 16-bit reads, yet readable as text further down.
  s.write("Big", 70000);
  s.write("Flag", QString("True"));
  s.write("Num", QString(" 12 "));

  std::int16_t level = 33;
  EXPECT_FALSE(s.read<std::int16_t>("Level", level, 15));
  EXPECT_EQ(level, 33);
  EXPECT_FALSE(s.read<std::int16_t>("Big", level, 15));  // out of range
  EXPECT_EQ(level, 33);
  EXPECT_TRUE(s.read<std::int16_t>("Absent", level, 15));
  EXPECT_EQ(level, 15);
  EXPECT_TRUE(s.read<std::int16_t>("Num", level, 15));
  EXPECT_EQ(level, 12);

  bool flag = false;
  EXPECT_TRUE(s.read("Flag", flag, false));
  EXPECT_TRUE(flag);

  QFont font("Serif");
  EXPECT_FALSE(s.read("Level", font, QFont()));  // text is no font
  EXPECT_EQ(font.family(), "Serif");

  QString text = "old";
  EXPECT_FALSE(s.readIfPresent("Absent", text));
  EXPECT_EQ(text, "old");
  EXPECT_TRUE(s.read("Big", text, QString()));
  EXPECT_EQ(text, "70000");
}

TEST(PropertyStore, ConversionsRoundHalfEvenAndColoursTakeAnySignedPattern) {
  PropertyStore s;
  s.write("a", 2.5);
  // 0x8000000F is 2147483663; less 2^32 that is -2147483633, the same bit pattern.
  s.write("b", -2147483633);  // 0x8000000F stored as a signed 32-bit value
  s.write("c", 0x8000000Fu);
  s.write("d", true);
  std::int32_t n = 0;
  EXPECT_TRUE(s.read<std::int32_t>("a", n, 0));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(s.read<std::int32_t>("d", n, 0));
  // A stored true reads as -1, not 1.
  EXPECT_EQ(n, -1);
  std::uint32_t c = 0;
  EXPECT_TRUE(s.read<std::uint32_t>("b", c, 0));
  EXPECT_EQ(c, 0x8000000Fu);
  EXPECT_TRUE(s.read<std::uint32_t>("c", c, 0));
  EXPECT_EQ(c, 0x8000000Fu);
}

TEST(PropertyStore, WriteWithDefaultLeavesTheKeyOutAndLogsKeepOrder) {
  PropertyStore s;
  // Value and default are equal, so the key is never stored.
  s.write<std::int32_t>("MaxWidth", 0, 0);
  s.write<QString>("Caption", "Main", "VistaForm1");
  s.write<bool>("Transparency", true, false);
  s.write<QString>("Caption", "VistaForm1", "VistaForm1");  // back to the default: removed
  EXPECT_EQ(s.keys(), QStringList{"Transparency"});

  bool b = false;
  s.read("Transparency", b, false);
  // Caption is gone by now, yet the log still records the request, in the spelling used here.
  s.read("caption", b, false);
  EXPECT_EQ(s.readLog(), (QStringList{"Transparency", "caption"}));
  s.clearReadLog();
  EXPECT_TRUE(s.readLog().isEmpty());
}

// propertyChanged is protected, so a derived class has to make the call.
class Probe : public PropertyNotifier {
 public:
  void change() { propertyChanged("Caption"); }
};

TEST(PropertyNotifier, TellsTheListenerByName) {
  Probe p;
  p.change();  // no listener: nothing happens
  QStringList heard;
  p.SetPropertyListener([&](const QString& n) { heard << n; });
  p.change();
  EXPECT_EQ(heard, QStringList{"Caption"});
}

}  // namespace
}  // namespace skin
