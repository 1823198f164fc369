// Colours as the windows store them: 32-bit values with red in the low byte, green in the
// second and blue in the third. A value 0x800000nn names system colour nn instead.
#pragma once

#include <QColor>
#include <cstdint>
#include <optional>

namespace skin {

using Colour = std::uint32_t;

constexpr Colour rgb(int r, int g, int b) {
  return Colour(r & 0xFF) | (Colour(g & 0xFF) << 8) | (Colour(b & 0xFF) << 16);
}
constexpr int redOf(Colour c) { return int(c & 0xFF); }
constexpr int greenOf(Colour c) { return int((c >> 8) & 0xFF); }
constexpr int blueOf(Colour c) { return int((c >> 16) & 0xFF); }
constexpr bool isSystemColour(Colour c) { return (c & 0xFF000000u) == 0x80000000u; }

// System colour names (the index is the low byte).
namespace sys {
constexpr Colour ScrollBar = 0x80000000, Desktop = 0x80000001, ActiveCaption = 0x80000002,
                 InactiveCaption = 0x80000003, Menu = 0x80000004, Window = 0x80000005,
                 WindowFrame = 0x80000006, MenuText = 0x80000007, WindowText = 0x80000008,
                 CaptionText = 0x80000009, ActiveBorder = 0x8000000A, InactiveBorder = 0x8000000B,
                 AppWorkspace = 0x8000000C, Highlight = 0x8000000D, HighlightText = 0x8000000E,
                 ButtonFace = 0x8000000F, ButtonShadow = 0x80000010, GrayText = 0x80000011,
                 ButtonText = 0x80000012, InactiveCaptionText = 0x80000013,
                 ButtonHighlight = 0x80000014, DarkShadow3D = 0x80000015, Light3D = 0x80000016,
                 InfoText = 0x80000017, InfoBack = 0x80000018, HotLight = 0x8000001A,
                 GradientActiveCaption = 0x8000001B, GradientInactiveCaption = 0x8000001C,
                 MenuHighlight = 0x8000001D, MenuBar = 0x8000001E;
}  // namespace sys

// The plain (red-low) value of a colour: system colours come from our one fixed table of
// classic defaults. Empty for an unknown system index or any other high byte.
std::optional<Colour> translateColour(Colour c);

// The colour as a QColor; what cannot be translated counts as white.
QColor toQColor(Colour c);
Colour fromQColor(const QColor& c);

}  // namespace skin
