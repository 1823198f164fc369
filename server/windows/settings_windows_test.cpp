/*
 * Drives the settings, client settings and goods windows through their controls and checks the
 * files, messages, registry value and visibility that result. The fixture gives each test a
 * temporary data folder and a call server built on fakes; a test writes its input, loads a window,
 * sets texts and clicks buttons, then compares what was saved byte for byte. Closed windows delete
 * themselves later, so those a test closes are held in a QPointer, while those on the stack are
 * left open. The tests near the end open the windows through MainWindow and render them at their
 * design size.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QAbstractItemView>
#include <QTreeWidget>
#include <cstdlib>

#include "common/ini_ok.h"
#include "platform/core/codepage.h"
#include "platform/core/test_support.h"
#include "platform/registry/autostart.h"
#include "platform/registry/regset.h"
#include "server/core/test_fakes.h"
#include "server/settings/client_rules.h"
#include "server/windows/client_settings_window.h"
#include "server/windows/goods_window.h"
#include "server/windows/main_window.h"
#include "server/windows/settings_window.h"
#include "skin/chameleonbutton.h"
#include "skin/textbox.h"
#include "skin/xpcombo.h"

namespace cafe::server {
namespace {

namespace fs = std::filesystem;
using namespace cafe::server::testing;
using cafe::testing::ReadBytes;
using cafe::testing::TempDir;
using cafe::testing::WriteBytes;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The data folder of one test, its files in code page 936, and a call server on fakes.
class SettingsWindowsTest : public ::testing::Test {
 protected:
  // QApplication keeps references to argc and argv for its whole life, so they are static. One
  // instance serves all tests of the process and is left alive, since Qt allows only one at a
  // time.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "server_settings_windows_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // Points the registry file and the configuration folder into the temporary folder, so the
  // start-with-login value and its entry file do not touch the user's own. The members, server_
  // among them, are already built when this body runs.
  SettingsWindowsTest() {
    setenv("CAFE_REGISTRY_FILE", (dir_ / "registry.txt").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    fs::create_directories(data_ / "Client");
  }

  void Write(const char* relative, const char* utf8) { WriteBytes(data_ / relative, FromUtf8(utf8)); }
  // Returns the raw bytes in the file's code page, so expected text has to go through FromUtf8
  // before it is compared; Log() converts the other way for searching.
  std::string Read(const char* relative) { return ReadBytes(data_ / relative); }
  std::string Log() { return ToUtf8(ReadBytes(data_ / "HalvioLog.txt")); }

  // The stray spaces are deliberate input: those after the first service must survive a load,
  // while those around the advertisement are trimmed from what the window shows.
  void WriteSystemFiles() {
    Write("SysTem.ini",
          "[系统设置]\r\n广告播报=开启\r\n广告间隔=60分钟\r\n播 报 者=1\r\n播报速度=4\r\n"
          "播报音量=70\r\n默认呼叫=号需要帮助\r\n");
    Write("Client/Sel.txt", "需要饮料  \r\n加钟\r\n");
    Write("Ad.txt", "  今日特价  \r\n");
  }

  // A settings window, loaded and shown as the main window's button opens it.
  SettingsWindow* OpenSettings() {
    // The window deletes itself after it closes, so callers keep the result in a QPointer or turn
    // that attribute off.
    auto* w = new SettingsWindow(server_, "服务端");
    w->Load();
    w->show();
    return w;
  }

  // Leaves a save in the Client folder nothing to write into.
  void BlockClientFolder() {
    // A plain file in the folder's place makes every write below it fail, whatever rights the test
    // runs with.
    fs::remove_all(data_ / "Client");
    WriteBytes(data_ / "Client", "not a folder");
  }
  void UnblockClientFolder() {
    // The blocking file has to go first, because a folder cannot be created where a file of that
    // name exists.
    fs::remove(data_ / "Client");
    fs::create_directories(data_ / "Client");
  }

  // The order matters: data_ is derived from dir_, speech_ uses record_, and server_ is built from
  // the members above it, so it comes last and is destroyed first.
  TempDir dir_;
  fs::path data_ = dir_ / "data";
  FakeClock clock_;
  FakeTimer timer1_{true}, timer2_;
  FakeLogView logView_;
  FakeView view_;
  FakeMessages messages_;
  FakeSocket socket_;
  SpeechRecord record_;
  SpeechComponent speech_{FakeSpeechFactory(record_)};
  CallServer server_{CallServerParts{data_, clock_, timer1_, timer2_, logView_, view_, messages_,
                                     socket_, speech_}};
};

// ---- the settings window ----

TEST_F(SettingsWindowsTest, SettingsRoundTripThroughTheControls) {
  WriteSystemFiles();
  record_.voices = {"普通话", "粤语", "English"};
  QPointer<SettingsWindow> w = OpenSettings();
  EXPECT_EQ(record_.created, 1);
  // The registry file of a new test holds no start value, which the window shows as switched off.
  EXPECT_EQ(w->Combo(1)->Text(), Q("关闭"));
  EXPECT_EQ(w->Combo(3)->Text(), Q("开启"));
  EXPECT_EQ(w->Combo(4)->Text(), Q("60分钟"));
  EXPECT_EQ(w->Combo(4)->ListCount(), 6);
  EXPECT_EQ(w->Combo(5)->ListCount(), 3);
  // The stored voice 1 counts from zero and selects the second of the three names.
  EXPECT_EQ(w->Combo(5)->ListIndex(), 1);
  EXPECT_EQ(w->Combo(6)->Text(), Q("4"));
  EXPECT_EQ(w->Combo(6)->ListCount(), 11);
  // The file holds the volume as 70 while the combo offers 1 to 10, so it is shown divided by ten.
  EXPECT_EQ(w->Combo(7)->Text(), Q("7"));
  EXPECT_EQ(w->Combo(7)->ListCount(), 10);
  EXPECT_EQ(w->TextBox(2)->Text(), Q("号需要帮助"));
  EXPECT_EQ(w->TextBox(3)->Text(), Q("今日特价"));
  ASSERT_EQ(w->ServiceList()->count(), 2);
  EXPECT_EQ(w->ServiceList()->item(0)->text(), Q("需要饮料  "));

  w->Combo(1)->SetText(Q("开启"));
  // The text is stored as typed, so the file later reads 45 and not one of the listed intervals
  // with their unit.
  w->Combo(4)->setEditText(Q("45"));  // typed without a unit: minutes
  w->Combo(5)->SetListIndex(2);
  w->Combo(7)->SetText(Q("3"));
  w->TextBox(2)->SetText(Q("  号机器要结账 "));
  w->TextBox(1)->SetText(Q(" 送水 "));
  w->Command(2)->click();
  EXPECT_EQ(messages_.shown.back(), "提示: 添加服务内容成功!");
  // Selected only after the add, because adding rebuilds the list. It then holds three services,
  // and removing the first leaves 加钟 and the trimmed 送水.
  w->ServiceList()->setCurrentRow(0);
  w->Command(3)->click();
  w->TextBox(3)->SetText(Q(" 新广告 "));
  w->Command(1)->click();

  // Deletion is deferred, so after the click the window may be hidden or already gone; both count
  // as closed.
  EXPECT_FALSE(w && w->isVisible());
  EXPECT_EQ(view_.shown, 1);
  // Edited and untouched keys stand together in their old order: volume 3 is written as 30, voice
  // index 2 as 2, and the call text has lost its outer spaces.
  EXPECT_EQ(Read("SysTem.ini"),
            FromUtf8("[系统设置]\r\n广告播报=开启\r\n广告间隔=45\r\n播 报 者=2\r\n播报速度=4\r\n"
                     "播报音量=30\r\n默认呼叫=号机器要结账\r\n"));
  EXPECT_EQ(Read("Client/Sel.txt"), FromUtf8("加钟\r\n送水\r\n"));
  // Unlike the call text, the advertisement is saved with its outer spaces; they are trimmed when
  // it is loaded.
  EXPECT_EQ(Read("Ad.txt"), FromUtf8(" 新广告 \r\n"));
  const std::string runValue = (data_ / "服务端.EXE").string();
  EXPECT_EQ(std::get<std::string>(GetRegValue(kHkeyLocalMachine, kRunKeyPath, kRunValueName)), runValue);
  EXPECT_TRUE(fs::exists(autostart::EntryFile(kRunValueName)));
  // The save also has to reach the running server, so the speech state must match the file without
  // a restart.
  const SpeechState& state = server_.Speech();
  EXPECT_EQ(state.defaultCallText, "号机器要结账");
  EXPECT_EQ(state.voice, "2");
  EXPECT_EQ(state.speed, 4);
  EXPECT_EQ(state.volume, 30);

  // The next opening shows what was saved; switching the start off removes the value.
  QPointer<SettingsWindow> again = OpenSettings();
  EXPECT_EQ(again->Combo(1)->Text(), Q("开启"));
  EXPECT_EQ(again->Combo(7)->Text(), Q("3"));
  EXPECT_EQ(again->Combo(5)->ListIndex(), 2);
  again->Combo(1)->SetText(Q("关闭"));
  // Removed from the bottom up, so row 0 is still valid for the second removal after the list was
  // rebuilt.
  again->ServiceList()->setCurrentRow(1);
  again->Command(3)->click();
  again->ServiceList()->setCurrentRow(0);
  again->Command(3)->click();
  again->TextBox(3)->SetText(Q("  "));
  again->Command(1)->click();
  // An empty variant means that the value does not exist, which is more than it being an empty
  // string.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      GetRegValue(kHkeyLocalMachine, kRunKeyPath, kRunValueName)));
  EXPECT_FALSE(fs::exists(autostart::EntryFile(kRunValueName)));
  // An empty service list and a blank advertisement remove their files instead of leaving empty
  // ones.
  EXPECT_FALSE(fs::exists(data_ / "Client/Sel.txt"));
  EXPECT_FALSE(fs::exists(data_ / "Ad.txt"));
}

// The chosen voice's name stands whole in the combo, and the open list holds every name whole.
TEST_F(SettingsWindowsTest, VoiceComboShowsWholeNames) {
  WriteSystemFiles();
  record_.voices = {"普通话 (Chinese Mandarin)", "Chinese (Cantonese, latin as Jyutping)", "粤语"};
  QPointer<SettingsWindow> w = OpenSettings();
  skin::XPCombo* voices = w->Combo(5);
  for (int i = 0; i < voices->ListCount(); ++i) {
    voices->SetListIndex(i);
    // The option is filled by hand so that the style can be asked for the edit field it would lay
    // out for this combo, without the frame and the arrow.
    QStyleOptionComboBox option;
    option.initFrom(voices);
    option.currentText = voices->Text();
    const QRect field = voices->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, voices);
    const int needed = voices->fontMetrics().horizontalAdvance(voices->Text());
    // Only the first name has to fit the closed combo; the longer second one is required to fit
    // the open list alone.
    if (i == 0) {
      EXPECT_GE(field.width(), needed);
    }
    // The list is measured while it is open, since the popup gets its final width when shown.
    voices->showPopup();
    EXPECT_GE(voices->view()->viewport()->width(), needed) << voices->Text().toStdString();
    voices->hidePopup();
  }
  // Nothing of the window is pushed off or overlapped by the wider row.
  for (int n : {1, 3, 4, 5, 6, 7}) {
    EXPECT_TRUE(w->rect().contains(w->Combo(n)->geometry())) << n;
    for (int m : {1, 3, 4, 5, 6, 7})
      if (m != n) {
        EXPECT_FALSE(w->Combo(n)->geometry().intersects(w->Combo(m)->geometry())) << n << m;
      }
  }
  // Closing saves here too, with the last voice chosen by the loop, which is harmless in the
  // temporary folder.
  w->close();
}

TEST_F(SettingsWindowsTest, FailedLoadLeavesUntouchedSettingsAsStored) {
  // The volume stops the load; the default call text is read all the same.
  WriteSystemFiles();
  // The volume is a word and not a number, and the voice key is missing altogether, so the load
  // meets an unreadable value and an absent one.
  Write("SysTem.ini",
        "[系统设置]\r\n广告播报=开启\r\n广告间隔=60分钟\r\n播报速度=4\r\n播报音量=七十\r\n"
        "默认呼叫=号需要帮助\r\n");
  QPointer<SettingsWindow> w = OpenSettings();
  EXPECT_NE(Log().find("系统设置载入"), std::string::npos);
  EXPECT_EQ(w->TextBox(2)->Text(), Q("号需要帮助"));
  EXPECT_EQ(w->Combo(6)->Text(), Q("4"));
  w->Combo(3)->SetText(Q("关闭"));
  w->Command(1)->click();
  EXPECT_EQ(view_.shown, 1);
  // Only the advertisement switch was edited. The unreadable volume keeps its text instead of
  // being replaced by a default, while the missing voice is written as 0 at the end of the
  // section.
  EXPECT_EQ(Read("SysTem.ini"),
            FromUtf8("[系统设置]\r\n广告播报=关闭\r\n广告间隔=60分钟\r\n播报速度=4\r\n播报音量=七十\r\n"
                     "默认呼叫=号需要帮助\r\n播 报 者=0\r\n"));
  EXPECT_EQ(server_.Speech().defaultCallText, "号需要帮助");
}

TEST_F(SettingsWindowsTest, NoSpeechComponentLeavesTheSpeechSettingsAlone) {
  WriteSystemFiles();
  const std::string ini = Read("SysTem.ini");
  // The factory then fails to make the component, which ends the load at the voices.
  record_.failCreation = true;
  QPointer<SettingsWindow> w = OpenSettings();
  EXPECT_NE(Log().find("系统设置载入"), std::string::npos);
  EXPECT_EQ(w->Combo(5)->ListCount(), 0);
  EXPECT_EQ(w->Combo(6)->ListCount(), 0);
  EXPECT_EQ(w->Combo(7)->ListCount(), 0);
  // The advertisement text is read before the speech component and the switch after it, so the box
  // below is filled while this combo stays empty.
  EXPECT_EQ(w->Combo(3)->Text(), QString());
  EXPECT_EQ(w->TextBox(3)->Text(), Q("今日特价"));
  w->Command(1)->click();
  EXPECT_FALSE(w && w->isVisible());
  // Nothing was marked as set after the failure, so saving must leave the file byte for byte as it
  // was.
  EXPECT_EQ(Read("SysTem.ini"), ini);
  EXPECT_EQ(Read("Client/Sel.txt"), FromUtf8("需要饮料  \r\n加钟\r\n"));
  // The running volume stays at 100; the 70 in the file was never taken over.
  EXPECT_EQ(server_.Speech().volume, 100);
}

TEST_F(SettingsWindowsTest, SettingsRefusals) {
  WriteSystemFiles();
  const std::string ini = Read("SysTem.ini");
  QPointer<SettingsWindow> w = OpenSettings();
  // The first case is refused although the stored service ends in two spaces and the typed one
  // does not, so the comparison ignores them. A repeated entry empties the box, while a blank one
  // is left in it.
  struct Case {
    const char* typed;
    const char* message;
    const char* left;  // what stays in text1
  } cases[] = {
      {"需要饮料", "错误: 已经存在该服务内容了!", ""},
      {"   ", "错误: 请输入服务内容!", "   "},
  };
  for (const Case& c : cases) {
    w->TextBox(1)->SetText(Q(c.typed));
    w->Command(2)->click();
    EXPECT_EQ(messages_.shown.back(), c.message) << c.typed;
    EXPECT_EQ(w->TextBox(1)->Text(), Q(c.left)) << c.typed;
    EXPECT_EQ(w->ServiceList()->count(), 2) << c.typed;
  }
  // Nothing selected: nothing removed.
  w->ServiceList()->clearSelection();
  w->Command(3)->click();
  EXPECT_EQ(w->ServiceList()->count(), 2);

  // A typed interval of no minutes is refused; the window stays open with what was typed.
  w->TextBox(2)->SetText(Q("号要加水"));
  w->Combo(4)->setEditText(Q("0"));
  w->Command(1)->click();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(messages_.shown.back(), "错误: 广告间隔必须是大于0的分钟数!");
  // The new call text was valid, but the refused interval stops the save before anything is
  // written, so no half of the edits reaches the file.
  EXPECT_EQ(Read("SysTem.ini"), ini);
  EXPECT_EQ(view_.shown, 0);
  EXPECT_EQ(w->TextBox(2)->Text(), Q("号要加水"));
  // The refused close left the window unsaved, so a second press runs the whole save again and
  // also writes the call text typed before the refusal.
  w->Combo(4)->SetText(Q("30分钟"));
  w->Command(1)->click();
  EXPECT_EQ(view_.shown, 1);
  EXPECT_EQ(GetIniValue(data_ / "SysTem.ini", "系统设置", "默认呼叫"), "号要加水");
}

// ---- the client settings window ----

TEST_F(SettingsWindowsTest, ClientSettingsRoundTrip) {
  // Blank lines between rules are dropped when they are shown, whereas those of the information
  // text are part of it and stay.
  Write("Client/Client.INI", "[呼号设置]\r\n\r\n192.168.1.2=2号机\r\n\r\n192.168.1.3=3号机\r\n");
  Write("Client/Info.TXT", "欢迎光临\r\n\r\n本店规则\r\n");
  int closed = 0;
  QPointer<ClientSettingsWindow> w = new ClientSettingsWindow(data_, server_.Errors(), messages_,
                                                              [&] { ++closed; });
  w->Load();
  w->show();
  EXPECT_EQ(w->RuleBox()->toPlainText(), Q("192.168.1.2=2号机\n192.168.1.3=3号机\n"));
  EXPECT_EQ(w->InfoBox()->toPlainText(), Q("欢迎光临\n\n本店规则\n"));
  // The last number of the first address and the last value span 11 to 13, giving three rules,
  // each named by its number and the suffix.
  w->FirstAddress()->setText(Q("192.168.1.11"));
  w->LastValue()->setText(Q("13"));
  w->CallSuffix()->setText(Q("号机"));
  w->Button(2)->click();
  w->Button(1)->click();
  EXPECT_FALSE(w && w->isVisible());
  EXPECT_EQ(closed, 1);
  // The generated block starts with a line break, hence the blank line after the older rules.
  // Saving turns each line end into CR LF and adds one more at the end.
  EXPECT_EQ(Read("Client/Client.INI"),
            FromUtf8("[呼号设置]\r\n\r\n192.168.1.2=2号机\r\n192.168.1.3=3号机\r\n\r\n"
                     "192.168.1.11=11号机\r\n192.168.1.12=12号机\r\n192.168.1.13=13号机\r\n\r\n"));
  // The loaded text already ends in a line break and the save appends another, so the file grows
  // by one empty line.
  EXPECT_EQ(Read("Client/Info.TXT"), FromUtf8("欢迎光临\r\n\r\n本店规则\r\n\r\n"));
  // Reading a generated rule back through the ini reader shows that the blank lines do not hide
  // the keys behind them.
  EXPECT_EQ(GetIniValue(data_ / "Client/Client.INI", "呼号设置", "192.168.1.12"), "12号机");
}

TEST_F(SettingsWindowsTest, ClientRuleGeneratorAndEmptying) {
  // On the stack and without a callback: this window must not be closed, since closing it would
  // make it delete itself.
  ClientSettingsWindow w(data_, server_.Errors(), messages_, nullptr);
  w.Load();
  // The first row runs 10 to 12 and yields three rules after a line break. A last value below the
  // first, 9 to 8, is an empty range and adds only that break. Numbers 255 and 0 and an address
  // without dots bring the range message and leave the box as it was.
  struct Case {
    const char *first, *last, *prefix, *suffix;
    const char* rules;  // Text1 afterwards, nullptr for the range message
  } cases[] = {
      {"10.0.0.10", "12", "A", "", "\n10.0.0.10=A10\n10.0.0.11=A11\n10.0.0.12=A12\n"},
      {"10.0.0.9", "8", "", "", "\n"},
      {"10.0.0.1", "255", "", "", nullptr},
      {"10.0.0.0", "3", "", "", nullptr},
      {"1000", "3", "", "", nullptr},
  };
  for (const Case& c : cases) {
    w.RuleBox()->clear();
    messages_.shown.clear();
    w.FirstAddress()->setText(Q(c.first));
    w.LastValue()->setText(Q(c.last));
    w.CallPrefix()->setText(Q(c.prefix));
    w.CallSuffix()->setText(Q(c.suffix));
    w.Button(2)->click();
    if (c.rules) {
      EXPECT_EQ(w.RuleBox()->toPlainText(), Q(c.rules)) << c.first;
      EXPECT_TRUE(messages_.shown.empty()) << c.first;
    } else {
      EXPECT_EQ(w.RuleBox()->toPlainText(), QString()) << c.first;
      // Comparing the whole list also proves that the message appeared exactly once.
      EXPECT_EQ(messages_.shown, std::vector<std::string>{std::string("错误: ") + kRangeMessage});
    }
  }
  w.RuleBox()->setPlainText(Q("10.0.0.1=1\n"));
  // The fake answers the question with no, so the rules must survive; only the second press,
  // answered with yes, empties the box.
  messages_.answer = false;
  w.Button(3)->click();
  EXPECT_EQ(w.RuleBox()->toPlainText(), Q("10.0.0.1=1\n"));
  messages_.answer = true;
  w.Button(3)->click();
  EXPECT_EQ(w.RuleBox()->toPlainText(), QString());
  EXPECT_EQ(messages_.asked.back(), "提示信息: 您确定要清空当前的呼号规则么?");
}

TEST_F(SettingsWindowsTest, ClientSettingsFailedSaveKeepsTheWindowOpen) {
  Write("Client/Client.INI", "[呼号设置]\r\n10.0.0.1=1号\r\n");
  int closed = 0;
  QPointer<ClientSettingsWindow> w = new ClientSettingsWindow(data_, server_.Errors(), messages_,
                                                              [&] { ++closed; });
  w->Load();
  w->show();
  w->InfoBox()->setPlainText(Q("新的提示"));
  // Blocked only after the load, so that the window holds good content which the failed save could
  // lose.
  BlockClientFolder();
  w->Button(1)->click();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(closed, 0);
  ASSERT_FALSE(messages_.shown.empty());
  // Searching backwards from position 0 tests for a prefix; what follows it in the message is not
  // fixed by the test.
  EXPECT_EQ(messages_.shown.back().rfind("错误: 呼号设置保存失败", 0), 0u) << messages_.shown.back();
  EXPECT_NE(Log().find("呼号设置保存"), std::string::npos);
  EXPECT_EQ(w->RuleBox()->toPlainText(), Q("10.0.0.1=1号\n"));
  EXPECT_EQ(w->InfoBox()->toPlainText(), Q("新的提示"));

  UnblockClientFolder();
  // The same window saves once the folder is back, and only this close runs the callback.
  w->Button(1)->click();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Read("Client/Info.TXT"), FromUtf8("新的提示\r\n"));
}

// ---- the goods window ----

TEST_F(SettingsWindowsTest, GoodsRoundTrip) {
  // Each line is name, price and description between bars. The last line repeats a name and must
  // not add a row.
  Write("Client/Pay.txt", "可乐|3|冰镇\r\n雪碧|3.5|\r\n泡面|5|加蛋另收\r\n可乐|9|重复\r\n");
  int closed = 0;
  QPointer<GoodsWindow> w = new GoodsWindow(data_, messages_, [&] { ++closed; });
  w->Load();
  w->show();
  QTreeWidget* view = w->ListView();
  // Four lines give three rows, the later ones on top: 泡面, 雪碧, 可乐. The first 可乐 wins, so its price
  // stays 3 and not 9.
  ASSERT_EQ(view->topLevelItemCount(), 3);
  EXPECT_EQ(view->topLevelItem(0)->text(0), Q("泡面"));
  EXPECT_EQ(view->topLevelItem(2)->text(1), Q("3"));
  EXPECT_EQ(view->topLevelItem(2)->text(2), Q("冰镇"));
  EXPECT_EQ(view->headerItem()->text(1), Q("商品价格(单位为元)"));

  view->setCurrentItem(view->topLevelItem(1));
  // Selecting an item from code is not a click, so the handler that copies the row into the boxes
  // is called directly.
  w->OnListClick();
  EXPECT_EQ(w->TextBox(1)->Text(), Q("雪碧"));
  EXPECT_EQ(w->TextBox(2)->Text(), Q("3.5"));
  w->TextBox(2)->SetText(Q("4"));
  w->Button(2)->click();
  EXPECT_EQ(view->topLevelItem(1)->text(1), Q("4"));

  w->TextBox(1)->SetText(Q("咖啡"));
  // Typing a name raises the flag and a successful add lowers it again.
  EXPECT_TRUE(w->NameChanged());
  w->TextBox(2)->SetText(Q("8"));
  w->TextBox(3)->SetText(Q("热饮"));
  w->Button(1)->click();
  EXPECT_FALSE(w->NameChanged());
  // A new row goes on top and moves the others down, so 泡面 is now row 1 and 可乐 row 3.
  EXPECT_EQ(view->topLevelItem(0)->text(0), Q("咖啡"));

  // A rename keeps the row's key: the old name stays taken.
  view->setCurrentItem(view->topLevelItem(1));
  w->TextBox(1)->SetText(Q("方便面"));
  w->TextBox(2)->SetText(Q("5"));
  w->TextBox(3)->SetText(Q("加蛋另收"));
  w->Button(2)->click();
  // The lookup by the old name still finds the renamed row, so adding 泡面 again is refused although
  // no row shows that name.
  EXPECT_EQ(w->Goods().Item("泡面"), view->topLevelItem(1));
  EXPECT_EQ(view->topLevelItem(1)->text(0), Q("方便面"));
  w->TextBox(1)->SetText(Q("泡面"));
  w->Button(1)->click();
  EXPECT_EQ(messages_.shown.back(), "错误提示: 已经存在该商品了!");
  EXPECT_EQ(view->topLevelItemCount(), 4);

  view->setCurrentItem(view->topLevelItem(3));
  w->Button(3)->click();
  EXPECT_EQ(view->topLevelItemCount(), 3);
  // Removing the row has to free its key too, otherwise the name could not be added again.
  EXPECT_EQ(w->Goods().Item("可乐"), nullptr);
  w->Button(4)->click();

  EXPECT_FALSE(w && w->isVisible());
  EXPECT_EQ(closed, 1);
  // Rows are written from the top down as they are shown, and an empty description still leaves
  // its bar at the end of the line.
  EXPECT_EQ(Read("Client/Pay.txt"), FromUtf8("咖啡|8|热饮\r\n方便面|5|加蛋另收\r\n雪碧|4|\r\n"));
}

TEST_F(SettingsWindowsTest, GoodsRefusalsLeaveTheListAsItWas) {
  Write("Client/Pay.txt", "可乐|3|冰镇\r\n雪碧|3.5|\r\n");
  GoodsWindow w(data_, messages_, nullptr);
  w.Load();
  QTreeWidget* view = w.ListView();
  const std::string bad = "错误提示: " + GoodsRefusalMessage(GoodsRefusal::kBadCharacter);
  // The last three cases place a comma, a quotation mark and a bar in a different field each, so
  // the check has to cover the name, the price and the description.
  struct Case {
    const char *name, *price, *description;
    std::string message;
  } cases[] = {
      {"", "1", "", "错误提示: " + GoodsRefusalMessage(GoodsRefusal::kEmptyName)},
      {"可乐", "1", "", "错误提示: 已经存在该商品了!"},
      {"橙汁,大", "1", "", bad},
      {"橙汁", "1\"", "", bad},
      {"橙汁", "1", "甜|冰", bad},
  };
  for (const Case& c : cases) {
    w.TextBox(1)->SetText(Q(c.name));
    w.TextBox(2)->SetText(Q(c.price));
    w.TextBox(3)->SetText(Q(c.description));
    for (int button : {1, 2}) {  // add, then change of the selected row
      // The selection is renewed for each press because the change button works on the selected
      // row.
      view->setCurrentItem(view->topLevelItem(0));
      if (std::string(c.name) == "可乐" && button == 2) continue;  // its own name
      messages_.shown.clear();
      w.Button(button)->click();
      // Exactly one message is expected, so one refusal must not be followed by a second.
      EXPECT_EQ(messages_.shown, std::vector<std::string>{c.message}) << c.name << button;
      EXPECT_EQ(view->topLevelItemCount(), 2);
      EXPECT_EQ(view->topLevelItem(0)->text(0), Q("雪碧"));
      EXPECT_EQ(view->topLevelItem(0)->text(1), Q("3.5"));
    }
  }
  // Renaming a row to another row's name is refused like a repeated add.
  view->setCurrentItem(view->topLevelItem(0));
  // Row 0 is 雪碧, loaded last and therefore on top, so this name belongs to the row below it.
  w.TextBox(1)->SetText(Q("可乐"));
  w.TextBox(2)->SetText(Q("3"));
  w.TextBox(3)->SetText(QString());
  w.Button(2)->click();
  EXPECT_EQ(messages_.shown.back(), "错误提示: 已经存在该商品了!");
  EXPECT_EQ(view->topLevelItem(0)->text(0), Q("雪碧"));

  // Without a selected row, click, change and remove do nothing.
  view->clearSelection();
  // This text would be overwritten if the click took over a row, and would show up in row 0 if the
  // change went through.
  w.TextBox(1)->SetText(Q("果汁"));
  w.OnListClick();
  w.Button(2)->click();
  w.Button(3)->click();
  EXPECT_EQ(w.TextBox(1)->Text(), Q("果汁"));
  EXPECT_EQ(view->topLevelItemCount(), 2);
  EXPECT_EQ(view->topLevelItem(0)->text(0), Q("雪碧"));
}

TEST_F(SettingsWindowsTest, GoodsFailedSaveKeepsTheWindowOpen) {
  int closed = 0;
  QPointer<GoodsWindow> w = new GoodsWindow(data_, messages_, [&] { ++closed; });
  w->Load();
  w->show();
  // There is no goods file, so the list starts empty and this one row is all that a failed save
  // could lose.
  w->TextBox(1)->SetText(Q("可乐"));
  w->TextBox(2)->SetText(Q("3"));
  w->Button(1)->click();
  BlockClientFolder();
  w->Button(4)->click();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(messages_.shown.back().rfind("错误提示: 商品设置保存失败", 0), 0u) << messages_.shown.back();
  EXPECT_EQ(w->ListView()->topLevelItemCount(), 1);

  // Only the blocking file is removed and the folder is not put back, so the save itself has to
  // create it.
  fs::remove(data_ / "Client");  // a missing folder is made
  w->Button(4)->click();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Read("Client/Pay.txt"), FromUtf8("可乐|3|\r\n"));
}

// ---- opening and closing from the main window ----

TEST_F(SettingsWindowsTest, WindowsHideTheirOpenerUntilTheyClose) {
  WriteSystemFiles();
  Write("Client/Pay.txt", "可乐|3|冰镇\r\n");
  // This window brings its own server on the same data folder, while its messages still go to the
  // fixture's fake.
  MainWindow main(data_, FakeSpeechFactory(record_), messages_, clock_);
  AttachSettingsWindow(main);
  main.show();
  main.Command(3)->click();
  EXPECT_FALSE(main.isVisible());
  QPointer<SettingsWindow> form2;
  // The press returns no pointer, so the window is looked up by its object name. Asking for a
  // visible one skips closed windows that still await deletion, and the cast relies on that name
  // belonging to this class alone.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("Form2") && w->isVisible()) form2 = static_cast<SettingsWindow*>(w);
  ASSERT_TRUE(form2);

  form2->Command(4)->click();
  QPointer<QWidget> form4 = form2->OpenChild();
  ASSERT_TRUE(form4);
  EXPECT_EQ(form4->objectName(), QLatin1String("Form4"));
  EXPECT_TRUE(form4->isVisible());
  EXPECT_FALSE(form2->isVisible());
  // Saves and closes the client settings window, whose callback shows the settings window again
  // before the click returns.
  static_cast<ClientSettingsWindow*>(form4.data())->Button(1)->click();
  EXPECT_TRUE(form2->isVisible());
  // No such file was written beforehand, so the save has created it.
  EXPECT_TRUE(fs::exists(data_ / "Client/Client.INI"));

  form2->GoodsButton()->click();
  QPointer<QWidget> form6 = form2->OpenChild();
  ASSERT_TRUE(form6);
  EXPECT_EQ(form6->objectName(), QLatin1String("Form6"));
  EXPECT_FALSE(form2->isVisible());
  static_cast<GoodsWindow*>(form6.data())->Button(4)->click();
  EXPECT_TRUE(form2->isVisible());
  // Cleared by the callback at once, although the goods window object may exist until the deferred
  // deletions below.
  EXPECT_EQ(form2->OpenChild(), nullptr);

  form2->Command(1)->click();
  EXPECT_TRUE(main.isVisible());
  // No event loop runs in the test, so the deferred deletions are delivered by hand before the
  // pointers are checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form2);
  EXPECT_FALSE(form4);
  EXPECT_FALSE(form6);
}

TEST_F(SettingsWindowsTest, ASecondPressBringsUpTheOpenWindow) {
  WriteSystemFiles();
  MainWindow main(data_, FakeSpeechFactory(record_), messages_, clock_);
  AttachSettingsWindow(main);
  // Collects every visible window of a name, so that a second one opened by mistake would show up
  // in the count.
  auto visible = [](const char* name) {
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) found.push_back(w);
    return found;
  };
  main.show();
  main.Command(3)->click();
  ASSERT_EQ(visible("Form2").size(), 1u);
  QPointer<SettingsWindow> form2 = static_cast<SettingsWindow*>(visible("Form2")[0]);
  // Qt still counts a minimised window as visible, so the minimised state is checked separately
  // after the press.
  form2->showMinimized();
  main.show();  // as the tray brings it back
  main.Command(3)->click();
  // The same pointer and no other: the press restored the open window and made no second one.
  EXPECT_EQ(visible("Form2"), std::vector<QWidget*>{form2.data()});
  EXPECT_FALSE(form2->isMinimized());
  EXPECT_FALSE(main.isVisible());

  // With the client settings window open, a press brings that one up.
  form2->Command(4)->click();
  QPointer<QWidget> form4 = form2->OpenChild();
  ASSERT_TRUE(form4);
  main.show();
  main.Command(3)->click();
  // The press must not bring up the settings window beneath its child, or both could be edited at
  // once.
  EXPECT_TRUE(visible("Form2").empty());
  EXPECT_EQ(visible("Form4"), std::vector<QWidget*>{form4.data()});
  static_cast<ClientSettingsWindow*>(form4.data())->Button(1)->click();

  // Saved and closed, the next press opens a fresh window on what was saved.
  form2->TextBox(2)->SetText(Q("号要加水"));
  form2->Command(1)->click();
  // The saved window has not been deleted yet, so this press depends on Closed() and not on a null
  // pointer to open a new one.
  main.Command(3)->click();
  const std::vector<QWidget*> next = visible("Form2");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(static_cast<SettingsWindow*>(next[0])->TextBox(2)->Text(), Q("号要加水"));
  // Closing without the button saves in the same way and lets the deferred deletions below remove
  // this window too.
  next[0]->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form2);
  EXPECT_FALSE(form4);
}

// ---- drawing ----

// Renders each window at its design size; with CAFE_SHOT_DIR set the pictures are kept there.
TEST_F(SettingsWindowsTest, WindowsRenderAtTheirDesignSize) {
  WriteSystemFiles();
  Write("Client/Client.INI", "[呼号设置]\r\n\r\n192.168.1.2=2号机\r\n192.168.1.3=3号机\r\n");
  Write("Client/Info.TXT", "欢迎光临本店\r\n");
  Write("Client/Pay.txt", "可乐|3|冰镇\r\n泡面|5|加蛋另收\r\n");
  std::unique_ptr<SettingsWindow> form2(OpenSettings());
  // The unique_ptr owns the window, so it must not also delete itself on closing; that would free
  // it twice.
  form2->setAttribute(Qt::WA_DeleteOnClose, false);
  ClientSettingsWindow form4(data_, server_.Errors(), messages_, nullptr);
  form4.Load();
  form4.show();
  GoodsWindow form6(data_, messages_, nullptr);
  form6.Load();
  form6.show();
  struct Shot {
    QWidget* window;
    int widthTwips, heightTwips;
    const char* file;
  } shots[] = {
      {form2.get(), kSettingsWidthTwips, kSettingsHeightTwips, "form2.png"},
      {&form4, kClientSettingsWidthTwips, kClientSettingsHeightTwips, "form4.png"},
      {&form6, kGoodsWidthTwips, kGoodsHeightTwips, "form6.png"},
  };
  const char* shotDir = std::getenv("CAFE_SHOT_DIR");
  for (const Shot& s : shots) {
    // Every command button is a chameleonButton of the standard design.
    EXPECT_TRUE(s.window->findChildren<QPushButton*>().isEmpty()) << s.file;
    const auto buttons = s.window->findChildren<skin::chameleonButton*>();
    EXPECT_FALSE(buttons.isEmpty()) << s.file;
    // Type and colour are checked on each button, since one made without applyStandardDesign()
    // would still be found by the search above.
    for (const skin::chameleonButton* b : buttons) {
      EXPECT_EQ(b->BTYPE(), 3) << s.file << " " << b->Caption().toStdString();
      EXPECT_EQ(b->BCOL(), 13160660u) << s.file << " " << b->Caption().toStdString();
    }
    // A resize other than minimising is put back.
    s.window->resize(s.window->width() + 40, s.window->height() + 40);
    // Grabbed after the attempt to enlarge it by 40 pixels each way; the picture must still be 369
    // x 299 for the settings window.
    const QImage image = s.window->grab().toImage();
    EXPECT_EQ(image.size(), QSize(TwipsToPx(s.widthTwips), TwipsToPx(s.heightTwips))) << s.file;
    // The title bar is drawn over the top rows: its middle differs from the window body.
    EXPECT_NE(image.pixelColor(image.width() / 2, 12), image.pixelColor(image.width() / 2, image.height() - 3))
        << s.file;
    // Without the variable nothing is written and the pictures serve only the checks above.
    if (shotDir) {
      fs::create_directories(shotDir);
      image.save(QString::fromStdString((fs::path(shotDir) / s.file).string()));
    }
  }
}

}  // namespace
}  // namespace cafe::server
