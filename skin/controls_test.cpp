// The bordered text box, the button and the combo box.
#include "skin/chameleonbutton.h"
#include "skin/fonts.h"
#include "skin/gdi.h"
#include "skin/messagebox.h"
#include "skin/textbox.h"
#include "skin/xpcombo.h"

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace skin {
namespace {

TEST(TextBox, LaysOutTheInnerBoxInsideTheBorderAndKeepsAMinimumHeight) {
  text t;
  t.resize(200, 20);
  t.show();
  // At 15 twips per pixel, 40 / 15 rounds to 3, (3000 - 90) / 15 gives 194 and (300 - 90) / 15
  // gives 14.
  EXPECT_EQ(t.textbox1()->geometry(), QRect(3, 3, 194, 14));  // 40 twips in, 90 twips less
  t.resize(200, 8);  // 120 twips: grows to 290
  // 290 / 15 is 19.33, which rounds to 19 pixels.
  EXPECT_EQ(t.height(), 19);
  EXPECT_EQ(t.textbox1()->geometry(), QRect(3, 3, 194, 13));
}

TEST(TextBox, BorderWidthIsClampedAndMovesTheInnerBoxUntilTheNextResize) {
  text t;
  t.resize(200, 20);
  t.show();
  // Too large a width is accepted and cut to 5, whereas 0 below is refused and the old width
  // stays.
  EXPECT_TRUE(t.SetBorderWidth(9));
  EXPECT_EQ(t.BorderWidth(), 5);
  // 110 / 15 rounds to 7 and (3000 - 330) / 15 is 178; top and height do not move.
  EXPECT_EQ(t.textbox1()->geometry(), QRect(7, 3, 178, 14));  // 110 twips, width less 3 x 110
  EXPECT_FALSE(t.SetBorderWidth(0));
  EXPECT_EQ(t.BorderWidth(), 5);
  const QImage shot = t.grab().toImage();
  EXPECT_EQ(pixel(shot, 4, 10), toQColor(rgb(84, 170, 177)));  // five outline pixels
  // x = 5 lies just right of the five-pixel left outline, so this colour can come only from the
  // bottom one.
  EXPECT_EQ(pixel(shot, 5, 18), toQColor(rgb(84, 170, 177)));  // bottom outline rows 15..19
  // Row 14 is the last above the bottom outline, and x = 5 is still left of the inner box at 7, so
  // the margin shows.
  EXPECT_EQ(pixel(shot, 5, 14), toQColor(sys::ButtonFace));
  t.resize(201, 20);
  EXPECT_EQ(t.textbox1()->geometry().topLeft(), QPoint(3, 3));
}

TEST(TextBox, ChangeComesOncePerChangedText) {
  text t;
  QSignalSpy spy(&t, &text::Change);
  t.SetText("abc");
  EXPECT_EQ(spy.count(), 1);
  // Setting the text it already has must stay silent.
  t.SetText("abc");
  EXPECT_EQ(spy.count(), 1);
  QTest::keyClick(t.textbox1(), Qt::Key_X);
  EXPECT_EQ(spy.count(), 2);
  // The key lands in front because the cursor is still at 0 after SetText.
  EXPECT_EQ(t.Text(), "xabc");
  t.SetSelStart(1);
  t.SetSelLength(2);
  EXPECT_EQ(t.SelText(), "ab");
  t.SetSelText("Z");
  // Replacing "ab" removes and inserts text but counts as a single change.
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(t.Text(), "xZc");
}

TEST(TextBox, RuntimeBackColourFillsTheMarginButAStoredOneOnlyTheTextArea) {
  text t;
  t.resize(200, 20);
  t.show();
  t.SetBackColor(rgb(255, 255, 0));
  EXPECT_EQ(t.textbox1()->palette().color(QPalette::Base), QColor(255, 255, 0));
  // x = 1 is past the one-pixel outline and before the inner box at 3, so it samples the margin.
  EXPECT_EQ(pixel(t.grab().toImage(), 1, 10), QColor(255, 255, 0));

  text stored;
  stored.resize(200, 20);
  stored.show();
  PropertyStore s;
  s.write("BackColor", rgb(0, 255, 255));
  stored.ReadProperties(s);
  EXPECT_EQ(stored.textbox1()->palette().color(QPalette::Base), QColor(0, 255, 255));
  EXPECT_EQ(stored.cadreFill(), toQColor(sys::ButtonFace));
  EXPECT_EQ(pixel(stored.grab().toImage(), 1, 10), toQColor(sys::ButtonFace));
}

TEST(TextBox, ReadsInOrderWithDefaultsAndAStoredFontWins) {
  text t;
  PropertyStore s;
  // This and the size below are overridden, because Font is read after the single font values: the
  // result is 10 points and not bold.
  s.write("FontBold", true);
  s.write("fontsize", 12);
  s.write("BorderWidth", QString("thick"));  // unreadable: kept
  QFont f("DejaVu Serif");
  f.setPointSize(10);
  s.write("Font", f);
  t.ReadProperties(s);
  EXPECT_EQ(t.Text(), "Text1");
  EXPECT_EQ(t.LineColor(), sys::Window);
  EXPECT_EQ(t.BorderWidth(), 1);
  EXPECT_EQ(t.FontName(), "DejaVu Serif");
  EXPECT_EQ(t.FontSize(), 10.0f);
  EXPECT_FALSE(t.FontBold());
  // The log holds the names asked for, including those the store has no value for. Moving Font
  // ahead of FontBold would let the single values win.
  const QStringList order{"LineColor", "Text", "BackColor", "ForeColor", "BorderWidth", "Locked", "MaxLength",
                          "SelStart", "SelText", "SelLength", "PasswordChar", "FontBold", "FontItalic", "FontName",
                          "FontSize", "FontStrikethru", "FontUnderline", "Font", "Alignment", "BorderStyle"};
  EXPECT_EQ(s.readLog(), order);
}

TEST(TextBox, WritesChangedValuesInOrder) {
  text t;
  // Reading an empty store first puts the defaults in place, so the list below shows what the
  // setters changed.
  t.ReadProperties(PropertyStore());
  QFont f("Arial");
  f.setPointSizeF(8);
  t.SetFont(f);
  t.SetAlignment(1);
  t.SetLocked(true);
  t.SetMaxLength(10);
  t.SetPasswordChar("*");
  t.SetBorderWidth(3);
  t.SetLineColor(rgb(255, 0, 0));
  t.SetText("abc");
  t.SetBackColor(rgb(255, 255, 255));
  t.SetForeColor(rgb(0, 0, 255));
  PropertyStore out;
  t.WriteProperties(out);
  // The write order differs from the read order, and SetFont accounts for both FontName and Font.
  EXPECT_EQ(out.keys(), (QStringList{"Alignment", "FontName", "Locked", "MaxLength", "PasswordChar", "BorderWidth",
                                     "LineColor", "Text", "BackColor", "ForeColor", "Font"}));
  EXPECT_EQ(t.textbox1()->echoMode(), QLineEdit::Password);
  // Out-of-range values are refused. The store was filled before these calls, so the round trip
  // below does not depend on them.
  EXPECT_FALSE(t.SetAlignment(3));
  EXPECT_FALSE(t.SetMaxLength(-1));

  text back;
  back.ReadProperties(out);
  EXPECT_EQ(back.Text(), "abc");
  EXPECT_EQ(back.MaxLength(), 10);
  EXPECT_TRUE(back.Locked());
  EXPECT_EQ(back.PasswordChar(), "*");
  EXPECT_EQ(back.Alignment(), 1);
}

TEST(TextBox, SettersTellTheContainer) {
  text t;
  QStringList heard;
  t.SetPropertyListener([&](const QString& n) { heard << n; });
  t.SetText("x");
  t.SetBorderWidth(2);
  t.Refresh();
  // Refresh changes no property and so adds no name.
  EXPECT_EQ(heard, (QStringList{"Text", "BorderWidth"}));
}

TEST(Button, StandardDesignDrawsItsColoursAndClicks) {
  chameleonButton b;
  b.applyStandardDesign();
  b.SetCaption("语音播报(关)");
  b.resize(90, 25);
  EXPECT_EQ(b.Caption(), "语音播报(关)");
  EXPECT_EQ(b.font().pointSize(), 9);
  QImage shot = b.grab().toImage();
  // The corner pixel belongs to the outline: 12632256 is 192 in each of the three channels.
  EXPECT_EQ(pixel(shot, 0, 0), QColor(192, 192, 192));
  EXPECT_EQ(pixel(shot, 3, 3), QColor(212, 208, 200));
  QSignalSpy spy(&b, &chameleonButton::Click);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(spy.count(), 1);
  b.SetCOLTYPE(0);
  // In system colour mode BCOL is stored but not drawn; it appears once COLTYPE is 1 again.
  b.SetBCOL(rgb(255, 0, 0));
  EXPECT_EQ(pixel(b.grab().toImage(), 3, 3), toQColor(sys::ButtonFace));  // system colours
  b.SetCOLTYPE(1);
  // This holds while the button is not hovered: a lit button would take BCOLO, which is still
  // (212, 208, 200).
  EXPECT_EQ(pixel(b.grab().toImage(), 3, 3), QColor(255, 0, 0));
}

TEST(Combo, LockedTakesOnlyListTextsEditableTakesAny) {
  XPCombo c;
  QSignalSpy spy(&c, &XPCombo::Change);
  c.AddItem("关闭");
  c.AddItem("开启");
  EXPECT_EQ(c.ListIndex(), 0);  // the first item shows once there is one
  EXPECT_TRUE(c.SetText("开启"));
  EXPECT_EQ(c.ListIndex(), 1);
  // A refused text leaves both the selection and the shown text alone.
  EXPECT_FALSE(c.SetText("别的"));
  EXPECT_EQ(c.Text(), "开启");
  EXPECT_TRUE(c.SetListIndex(-1));
  EXPECT_EQ(c.Text(), "");
  EXPECT_FALSE(c.SetListIndex(2));
  const int changes = spy.count();
  // The shown text changed three times: to the first item, to the second and to empty. The refused
  // text and the refused index 2 add nothing.
  EXPECT_EQ(changes, 3);
  c.Clear();
  EXPECT_EQ(c.ListCount(), 0);
  EXPECT_EQ(c.ListIndex(), -1);

  XPCombo e;
  e.SetLocked(false);
  e.AddItem("30分钟");
  EXPECT_TRUE(e.SetText("45分钟"));
  EXPECT_EQ(e.Text(), "45分钟");
  // Free text that matches no item has no index.
  EXPECT_EQ(e.ListIndex(), -1);
  // A new spy starts at zero, so the changes made by AddItem and SetText are not counted.
  QSignalSpy typed(&e, &XPCombo::Change);
  QTest::keyClick(e.lineEdit(), Qt::Key_1);
  EXPECT_EQ(typed.count(), 1);
}

// A click on the border or the margin around the text area puts the cursor in the box.
TEST(TextBox, AClickOnTheMarginPutsTheCursorInTheBox) {
  QWidget window;
  QLineEdit other(&window);
  text t(&window);
  t.setGeometry(0, 30, 200, 24);
  t.SetBorderWidth(3);
  t.SetText("abcdef");
  window.show();
  // Keyboard focus is reported only for an active window, so the focus checks need this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QRect inner = t.textbox1()->geometry();
  // A click left of the text must give cursor 0 and one right of it 6, the end of "abcdef".
  const struct {
    const char* where;
    QPoint at;
    int cursor;
  } cases[] = {
      {"left border", {0, 12}, 0},
      {"left margin", {inner.left() - 1, 12}, 0},
      {"right margin", {199, 12}, 6},
      {"bottom margin", {199, inner.bottom() + 1}, 6},
  };
  for (const auto& c : cases) {
    // Guards the table itself: a point inside the inner box would be handled by the line edit and
    // prove nothing about the margin.
    ASSERT_FALSE(inner.contains(c.at)) << c.where;
    other.setFocus();
    // Position 3 is neither expected result, and focus is elsewhere, so a click that does nothing
    // fails in every case.
    t.textbox1()->setCursorPosition(3);
    QTest::mouseClick(&t, Qt::LeftButton, Qt::NoModifier, c.at);
    EXPECT_EQ(QApplication::focusWidget(), t.textbox1()) << c.where;
    EXPECT_EQ(t.textbox1()->cursorPosition(), c.cursor) << c.where;
  }
}

TEST(MessageBox, ButtonsReadChinese) {
  using B = QMessageBox;
  const struct {
    QMessageBox::StandardButtons buttons;
    std::vector<std::pair<QMessageBox::StandardButton, QString>> texts;
  } cases[] = {
      {B::Ok, {{B::Ok, "确定"}}},
      {B::Yes | B::No, {{B::Yes, "是"}, {B::No, "否"}}},
      {B::Yes | B::No | B::Cancel, {{B::Yes, "是"}, {B::No, "否"}, {B::Cancel, "取消"}}},
  };
  for (const auto& c : cases) {
    const auto box = makeMessageBox(B::Question, "提示信息", "您确定要退出么?", c.buttons, nullptr);
    // The count catches extra buttons, which the loop over the expected ones would miss.
    EXPECT_EQ(box->buttons().size(), qsizetype(c.texts.size()));
    for (const auto& [button, caption] : c.texts) {
      ASSERT_NE(box->button(button), nullptr);
      EXPECT_EQ(box->button(button)->text(), caption);
    }
  }
}

// A box asked for over the hidden main window stands over the window in use.
TEST(MessageBox, OwnerIsTheWindowInUse) {
  QWidget main, settings;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  // While the main window is visible and active it is its own owner.
  EXPECT_EQ(messageOwner(&main), &main);
  main.hide();
  settings.show();
  // The owner depends on which window is active, and activation arrives asynchronously.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
  EXPECT_EQ(messageOwner(&main), &settings);
  EXPECT_EQ(makeMessageBox(QMessageBox::Information, "提示", "x", QMessageBox::Ok, &main)->parentWidget(),
            &settings);
  settings.hide();
  // Deactivation also takes time; checking at once could still find the settings window active.
  QTRY_VERIFY(QApplication::activeWindow() == nullptr);
  EXPECT_EQ(messageOwner(&main), nullptr);  // centred on the screen
}

TEST(Fonts, DesignFaceNamesResolveToAFontWithChinese) {
  installFontSubstitutes();
  QFont f(QStringLiteral("宋体"));
  f.setPointSize(9);
  // Matches WenQuanYi Zen Hei as well as Micro Hei, so one of the two must be installed for this
  // test.
  EXPECT_TRUE(QFontInfo(f).family().contains("WenQuanYi")) << QFontInfo(f).family().toStdString();
  const QFontMetrics fm(f);
  // Checks real glyph coverage, since a family name alone does not prove it. The cast prints the
  // code point as a number.
  for (char32_t ch : {U'语', U'音', U'呼', U'叫'}) EXPECT_TRUE(fm.inFontUcs4(ch)) << uint32_t(ch);
}

}  // namespace
}  // namespace skin
