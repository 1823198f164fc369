/*
 * Checks 32-bit colour values against QColor: plain values by their byte order, system names by
 * their table entries, and untranslatable values by both the empty result and the white fallback.
 */
#include "skin/syscolor.h"

#include <gtest/gtest.h>

namespace skin {
namespace {

TEST(SysColour, PlainValuesKeepRedInTheLowByte) {
  EXPECT_EQ(rgb(1, 2, 3), 0x030201u);
  // 13160660 is 0xC8D0D4: blue 200, green 208 and, in the low byte, red 212.
  EXPECT_EQ(toQColor(13160660), QColor(212, 208, 200));
  EXPECT_EQ(toQColor(rgb(84, 170, 177)), QColor(84, 170, 177));
  EXPECT_EQ(fromQColor(QColor(80, 80, 80)), rgb(80, 80, 80));
}

TEST(SysColour, SystemNamesResolveThroughTheTable) {
  struct Case { Colour in; QColor out; } cases[] = {
      {sys::ButtonFace, QColor(212, 208, 200)},   {sys::ButtonText, QColor(0, 0, 0)},
      {sys::Window, QColor(255, 255, 255)},       {sys::Menu, QColor(212, 208, 200)},
      {sys::MenuText, QColor(0, 0, 0)},           {sys::GrayText, QColor(128, 128, 128)},
      {sys::Highlight, QColor(10, 36, 106)},      {sys::HighlightText, QColor(255, 255, 255)},
      {sys::ButtonShadow, QColor(128, 128, 128)}, {sys::MenuBar, QColor(212, 208, 200)},
  };
  for (const auto& c : cases) EXPECT_EQ(toQColor(c.in), c.out) << std::hex << c.in;
}

TEST(SysColour, UntranslatableValuesFailAndCountAsWhite) {
  // Index 25 has no colour, 31 is one past the table, 0x80000100 sets a middle byte, and the last
  // two have a high byte that is neither 0 nor 0x80.
  for (Colour bad : {Colour(0x80000019), Colour(0x8000001F), Colour(0x80000100), Colour(0x01000000),
                     Colour(0xFF000000)}) {
    EXPECT_FALSE(translateColour(bad).has_value()) << std::hex << bad;
    EXPECT_EQ(toQColor(bad), QColor(255, 255, 255));
  }
  EXPECT_EQ(translateColour(sys::Highlight), rgb(10, 36, 106));
}

}  // namespace
}  // namespace skin
