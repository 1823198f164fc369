/*
 * Fills a colour scheme with the literal palette of the requested style. The slots that differ
 * between styles are set in the branch for that style, while the close button's slots come from a
 * shared helper that runs after either branch. Together they assign every slot, so loading over
 * another scheme leaves none of its colours behind.
 */
#include "colourscheme.h"

namespace skin {
namespace {

using C = QColor;

// Both styles share these colours, so a change here shows in the light and the dark scheme alike.
void loadCloseSlots(ColourScheme& s) {
  s.closeBorder = C(67, 20, 34);
  s.closeInner = C(244, 211, 204);
  s.closeFace = C(228, 159, 146);
  s.closeHover = C(252, 185, 173);
  s.closePressed = C(191, 143, 118);
  s.closeFaceShades = {C(184, 67, 44), C(186, 73, 50), C(191, 84, 63), C(197, 98, 79),
                       C(197, 98, 79), C(205, 115, 99), C(213, 133, 118)};
  s.closeHoverShades = {C(210, 35, 2), C(210, 35, 2), C(213, 51, 13), C(218, 81, 33),
                        C(218, 81, 33), C(224, 116, 57), C(232, 160, 86)};
  s.closePressedShades = {C(131, 24, 0), C(135, 25, 0), C(133, 43, 1), C(145, 67, 18),
                          C(145, 67, 18), C(168, 104, 44), C(193, 147, 74)};
}

}  // namespace

bool loadColourScheme(int style, ColourScheme& s) {
  if (style == 0) {
    s.text = C(0, 0, 0);
    s.titleTop = C(152, 180, 208);
    s.titleBottom = C(185, 209, 234);
    s.frameLight = C(193, 211, 231);
    s.frameMid = C(40, 207, 228);
    s.frameOuter = C(0, 0, 0);
    s.buttonBorder = C(93, 111, 136);
    s.buttonInner = C(222, 231, 242);
    s.buttonFace = C(193, 211, 231);
    s.buttonHover = C(150, 203, 239);
    s.buttonPressed = C(110, 136, 156);
    s.buttonFaceShades = {C(152, 177, 204), C(158, 183, 209), C(164, 190, 216), C(172, 197, 223),
                          C(172, 197, 223), C(178, 203, 229), C(183, 208, 233)};
    s.buttonHoverShades = {C(45, 115, 163), C(44, 123, 175), C(44, 137, 191), C(44, 154, 208),
                           C(44, 154, 208), C(41, 169, 223), C(36, 198, 235)};
    s.buttonPressedShades = {C(32, 59, 82), C(31, 68, 91), C(35, 98, 115), C(39, 135, 145),
                             C(39, 135, 145), C(43, 168, 172), C(39, 201, 200)};
  } else if (style == 1) {
    s.text = C(255, 255, 255);
    s.titleTop = C(148, 151, 158);
    s.titleBottom = C(36, 38, 50);
    s.frameLight = C(224, 224, 224);
    s.frameMid = C(180, 184, 185);
    s.frameOuter = C(0, 0, 0);
    s.buttonBorder = C(36, 38, 50);
    s.buttonInner = C(180, 184, 185);
    s.buttonFace = C(184, 189, 192);
    s.buttonHover = C(196, 202, 209);
    s.buttonPressed = C(77, 77, 77);
    // The fourth and fifth shades differ here, (53, 61, 64) and (55, 60, 64); every other ramp in
    // both schemes repeats the fourth.
    s.buttonFaceShades = {C(53, 62, 67), C(56, 65, 70), C(54, 62, 65), C(53, 61, 64),
                          C(55, 60, 64), C(56, 61, 65), C(57, 62, 66)};
    s.buttonHoverShades = {C(91, 105, 123), C(96, 111, 129), C(108, 123, 140), C(121, 137, 154),
                           C(121, 137, 154), C(136, 154, 170), C(151, 170, 186)};
    s.buttonPressedShades = {C(43, 43, 43), C(53, 53, 53), C(65, 65, 65), C(79, 79, 79),
                             C(79, 79, 79), C(83, 83, 83), C(102, 102, 102)};
  } else {
    // Returning before the close slots are loaded is what keeps the caller's scheme untouched for
    // an unknown style, for example 2 or -1.
    return false;
  }
  loadCloseSlots(s);
  return true;
}

}  // namespace skin
