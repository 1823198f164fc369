/*
 * Drives the real window, main window and call server over a temporary program folder, with clock,
 * message boxes and speech replaced by fakes. A test usually opens the window, types into the
 * boxes, presses a button and then checks three things: the messages recorded, the bytes on disk
 * and the speech calls. The fakes are shared by the whole window stack, so a test clears
 * messages_.shown or notes speech_.created before the step it measures. The last tests cover the
 * way in from the main window, the way back and the fixed size.
 */
#include "server/windows/manual_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/core/codepage.h"
#include "platform/core/test_support.h"
#include "server/core/test_fakes.h"
#include "server/windows/main_window.h"
#include "skin/chameleonbutton.h"
#include "skin/textbox.h"
#include "skin/vistaform.h"
#include "skin/xpcombo.h"

namespace cafe::server {
namespace {

namespace fs = std::filesystem;
using namespace cafe::server::testing;
using cafe::testing::ReadBytes;
using cafe::testing::WriteBytes;

// The values are the window's own button numbers, so Press can hand them straight to Command.
enum Button { kAdd = 1, kModify = 2, kDelete = 3, kSpeak = 4, kEmpty = 5 };

std::string Message(const char* title, const std::string& text) {
  return std::string(title) + ": " + text;
}

// Members are destroyed in reverse order: the form goes first, while the server it uses still
// exists, and the folder goes last.
class ManualWindowTest : public ::testing::Test {
 protected:
  // QApplication keeps references to argc and argv, so they are static. One instance serves the
  // whole process and is never deleted here.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "server_manual_window_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // The two files outside VoiceTxT are there to be left untouched; the title test reads them back.
  // The speech settings 3 and 80 return in the speak test as speed and volume.
  ManualWindowTest() {
    fs::create_directory(dir_ / "Client");
    WriteBytes(dir_ / "Client" / "Sel.txt", FromUtf8("倒水\r\n"));
    WriteBytes(dir_ / "SysTem.txt", "keep");
    Server().Speech() = SpeechState{"", "1", 3, 80};
  }

  CallServer& Server() { return main_.Server(); }

  // The window as "手工播报" opens it, loaded and shown.
  ManualAnnouncementWindow& Open() {
    // form_ owns the window and delete-on-close is not set, so a test can still examine it after
    // close. A second Open replaces the earlier window.
    form_ = std::make_unique<ManualAnnouncementWindow>(Server(), &messages_);
    form_->Load();
    form_->show();
    return *form_;
  }

  void Type(const std::string& title, const std::string& lfText) {
    form_->text2()->SetText(QString::fromStdString(title));
    form_->Text1()->setPlainText(QString::fromStdString(lfText));
  }
  void Press(Button b) { form_->Command(b)->click(); }
  // The title bar's close glyph, pointed at and clicked.
  void ClickCloseGlyph() {
    QWidget* bar = form_->VistaForm1()->bar();
    const QPointF at(bar->width() - 20, 10);
    const QPointF global(bar->mapToGlobal(at.toPoint()));
    for (auto [type, button, held] :
         {std::tuple{QEvent::MouseMove, Qt::NoButton, Qt::MouseButtons(Qt::NoButton)},
          std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)},
          std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MouseButtons(Qt::NoButton)}}) {
      QMouseEvent e(type, at, global, button, held, Qt::NoModifier);
      QApplication::sendEvent(bar, &e);
    }
  }

  // An empty name gives the folder itself, which the tests use to check that it exists or is
  // empty.
  fs::path Voice(const std::string& name) const { return dir_.path() / "VoiceTxT" / name; }
  std::vector<std::string> Listed() const {
    std::vector<std::string> titles;
    for (int i = 0; i < form_->XPCombo1()->ListCount(); ++i)
      titles.push_back(form_->XPCombo1()->itemText(i).toStdString());
    return titles;
  }
  std::string ShownText() const { return form_->Text1()->toPlainText().toStdString(); }
  // A log that was never written reads as empty text, so a search in it fails instead of the read.
  std::string ErrorLogText() const {
    const fs::path log = dir_.path() / "HalvioLog.txt";
    return fs::exists(log) ? ToUtf8(ReadBytes(log)) : "";
  }
  // Every file under the program folder, so a write outside VoiceTxT shows.
  std::vector<std::string> AllFiles() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      files.push_back(fs::relative(e.path(), dir_.path()).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  cafe::testing::TempDir dir_;
  FakeClock clock_;
  FakeMessages messages_;
  SpeechRecord speech_;
  MainWindow main_{dir_.path(), FakeSpeechFactory(speech_), messages_, clock_};
  std::unique_ptr<ManualAnnouncementWindow> form_;
};

// Covers the list and the combo: what gets listed, what a choice fills in, and what stays when the
// file is gone or unreadable.
TEST_F(ManualWindowTest, LoadCreatesTheFolderListsTitlesAndChoosingFillsTheBoxes) {
  Open();
  EXPECT_TRUE(fs::is_directory(Voice("")));
  EXPECT_TRUE(Listed().empty());
  form_->close();

  // Code-page files; every ".txt" is cut from a name, a folder is no announcement.
  WriteBytes(Voice("早班.txt"), FromUtf8("\"请注意,早班开始,\r\n请换班\"\r\n"));
  WriteBytes(Voice("晚班.txt.txt"), FromUtf8("\"晚班\"\r\n"));
  fs::create_directory(Voice("目录.txt"));
  Open();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"早班", "晚班"}));
  // Filling the list chooses nothing and leaves the boxes alone.
  EXPECT_EQ(form_->XPCombo1()->ListIndex(), -1);
  EXPECT_EQ(form_->text2()->Text(), QString());
  EXPECT_EQ(ShownText(), "");

  // Raises Change as a user's choice does. The "\r\n" in the file shows as "\n" in the box, and
  // the quotes around the field are gone.
  ASSERT_TRUE(form_->XPCombo1()->SetText(QStringLiteral("早班")));
  EXPECT_EQ(form_->text2()->Text(), QStringLiteral("早班"));
  EXPECT_EQ(ShownText(), "请注意,早班开始,\n请换班");
  // A listed title whose file has gone only fills the title.
  fs::remove(Voice("晚班.txt.txt"));
  ASSERT_TRUE(form_->XPCombo1()->SetText(QStringLiteral("晚班")));
  EXPECT_EQ(form_->text2()->Text(), QStringLiteral("晚班"));
  EXPECT_EQ(ShownText(), "请注意,早班开始,\n请换班");
  EXPECT_TRUE(messages_.shown.empty());

  // Bytes that are no code-page text are reported, and the boxes keep what they hold.
  WriteBytes(Voice("坏.txt"), "\"\x81\x20\"\r\n");
  // The file was written behind the window's back, so the list must be read again before its title
  // can be chosen.
  form_->Logic().LoadAnnouncementList();
  ASSERT_TRUE(form_->XPCombo1()->SetText(QStringLiteral("坏")));
  ASSERT_EQ(messages_.shown.size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves the detail after the title open.
  EXPECT_EQ(messages_.shown[0].rfind("错误: ", 0), 0u) << messages_.shown[0];
  EXPECT_EQ(ShownText(), "请注意,早班开始,\n请换班");
}

TEST_F(ManualWindowTest, AddWritesOneQuotedFieldAndRefusesATakenTitle) {
  Open();
  Type("早班", "请注意, 早班开始,\n请 A,B 组换班");
  Press(kAdd);
  // The typed "\n" is stored as "\r\n", and commas need no escape because the whole text is a
  // single quoted field.
  EXPECT_EQ(ReadBytes(Voice("早班.txt")), FromUtf8("\"请注意, 早班开始,\r\n请 A,B 组换班\"\r\n"));
  EXPECT_EQ(messages_.shown, (std::vector<std::string>{Message("提示", manual::kAdded)}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"早班"}));

  // Loaded back whole, commas and line end included.
  Type("", "");
  ASSERT_TRUE(form_->XPCombo1()->SetText(QStringLiteral("早班")));
  EXPECT_EQ(ShownText(), "请注意, 早班开始,\n请 A,B 组换班");

  messages_.shown.clear();
  Type("早班", "别的内容");
  Press(kAdd);
  // A taken title is refused outright: no question is asked and the stored bytes stay as they
  // were.
  EXPECT_EQ(messages_.shown, (std::vector<std::string>{Message("错误", manual::kTitleExists)}));
  EXPECT_EQ(ReadBytes(Voice("早班.txt")), FromUtf8("\"请注意, 早班开始,\r\n请 A,B 组换班\"\r\n"));
  EXPECT_TRUE(messages_.asked.empty());
}

TEST_F(ManualWindowTest, ModifyAsksAndReplacesOrCreatesTheFile) {
  Open();
  WriteBytes(Voice("早班.txt"), FromUtf8("\"旧的内容,很长很长\"\r\n"));
  Type("早班", "新内容");
  // A "no" must leave the file alone and show nothing further.
  messages_.answer = false;
  Press(kModify);
  EXPECT_EQ(messages_.asked,
            (std::vector<std::string>{"修改提示: 您确定要修改早班这条自定义播报内容么?"}));
  EXPECT_EQ(ReadBytes(Voice("早班.txt")), FromUtf8("\"旧的内容,很长很长\"\r\n"));
  EXPECT_TRUE(messages_.shown.empty());

  messages_.answer = true;
  Press(kModify);
  // The new text is shorter than the old, so bytes left over from an overwrite in place would show
  // here.
  EXPECT_EQ(ReadBytes(Voice("早班.txt")), FromUtf8("\"新内容\"\r\n"));
  Type("午班", "午班内容");
  // No file has this title yet; Modify creates it after the same question and reports it with the
  // same message.
  Press(kModify);
  EXPECT_EQ(ReadBytes(Voice("午班.txt")), FromUtf8("\"午班内容\"\r\n"));
  EXPECT_EQ(messages_.shown, (std::vector<std::string>(2, Message("提示", manual::kModified))));
  // The first file was added without a reload, so its title appears because Modify reads the list
  // again.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"午班", "早班"}));
}

TEST_F(ManualWindowTest, DeleteAsksAndRemovesOnlyAnExistingFile) {
  Open();
  WriteBytes(Voice("早班.txt"), FromUtf8("\"早班\"\r\n"));
  // Puts the title in the list first; otherwise the empty list after the deletion would prove
  // nothing.
  form_->Logic().LoadAnnouncementList();
  // The text is left blank on purpose: deleting needs only a title.
  Type("早班", "");
  messages_.answer = false;
  Press(kDelete);
  EXPECT_EQ(messages_.asked,
            (std::vector<std::string>{"删除提示: 您确定要删除早班这条自定义播报内容么?"}));
  EXPECT_TRUE(fs::exists(Voice("早班.txt")));

  messages_.answer = true;
  Press(kDelete);
  EXPECT_FALSE(fs::exists(Voice("早班.txt")));
  EXPECT_TRUE(Listed().empty());
  // A title without a file, or no title at all: asked, then nothing changes.
  const auto before = AllFiles();
  for (const char* title : {"无此标题", ""}) {
    Type(title, "");
    Press(kDelete);
  }
  // Two questions for the existing title, one refused and one accepted, and one for each of the
  // two titles without a file.
  EXPECT_EQ(messages_.asked.size(), 4u);
  EXPECT_EQ(AllFiles(), before);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(ManualWindowTest, BlankTitleOrTextIsRefusedButABlankTextIsSpoken) {
  Open();
  // A box holding only spaces counts as blank. Five pairs with two buttons give ten refusals, each
  // with the same message, whichever box is blank.
  const struct {
    const char* title;
    const char* text;
  } blanks[] = {{"", "内容"}, {"   ", "内容"}, {"早班", ""}, {"早班", "   "}, {" ", " "}};
  for (const auto& c : blanks) {
    for (Button b : {kAdd, kModify}) {
      messages_.shown.clear();
      Type(c.title, c.text);
      Press(b);
      EXPECT_EQ(messages_.shown, (std::vector<std::string>{Message("错误", manual::kNeedBoth)}))
          << '"' << c.title << "\" \"" << c.text << "\" button " << b;
    }
  }
  EXPECT_TRUE(fs::is_empty(Voice("")));

  // Speaking follows a different rule from saving: three spaces are spoken and use one new speech
  // instance, while an empty text creates no instance at all.
  const int created = speech_.created;
  Type("", "   ");
  Press(kSpeak);
  ASSERT_EQ(speech_.spoken.size(), 1u);
  EXPECT_EQ(speech_.spoken[0].text, "   ");
  EXPECT_EQ(speech_.created, created + 1);
  Type("", "");
  Press(kSpeak);  // an empty text is not spoken
  EXPECT_EQ(speech_.spoken.size(), 1u);
  EXPECT_EQ(speech_.created, created + 1);
}

TEST_F(ManualWindowTest, TitlesThatAreNotPlainNamesNeverReachAFile) {
  Open();
  const auto before = AllFiles();
  // The names hold path separators, "..", drive colons, wildcards, quotes or control characters.
  // "../SysTem" seen from VoiceTxT would lead to the SysTem.txt planted by the fixture. A lone tab
  // is refused as a bad title, not as a blank one, unlike spaces.
  const char* hostile[] = {"../SysTem",   "..\\SysTem", "..",     "a..b",  "Client/Sel",
                           "C:\\boot",    "C:早班",     "早*",    "早?",   "早\"班\"",
                           "<早班>",      "早|班",      "早\x01班", "\t",    "/tmp/x"};
  // With every question answered yes, a file left unchanged is due to the refusal and not to a
  // "no".
  messages_.answer = true;
  for (const char* title : hostile) {
    for (Button b : {kAdd, kModify, kDelete}) {
      messages_.shown.clear();
      Type(title, "内容");
      Press(b);
      EXPECT_EQ(messages_.shown,
                (std::vector<std::string>{Message("错误", manual::kTitleRefused)}))
          << title << " button " << b;
    }
  }
  // Comparing the full listing catches a file created or removed anywhere under the program
  // folder; the byte checks below catch a changed one.
  EXPECT_EQ(AllFiles(), before);
  EXPECT_EQ(ReadBytes(dir_ / "SysTem.txt"), "keep");
  EXPECT_EQ(ReadBytes(dir_.path() / "Client" / "Sel.txt"), FromUtf8("倒水\r\n"));
}

// A double quote encloses the saved field, so one inside the text would end it early.
TEST_F(ManualWindowTest, ATextWithADoubleQuoteIsRefused) {
  Open();
  WriteBytes(Voice("早班.txt"), FromUtf8("\"早班\"\r\n"));
  for (Button b : {kAdd, kModify}) {
    messages_.shown.clear();
    // Add gets an unused title, so the refusal can't come from the title being taken; Modify gets
    // one that has a file.
    Type(b == kAdd ? "新的" : "早班", "他说\"你好\",然后走了");
    Press(b);
    EXPECT_EQ(messages_.shown, (std::vector<std::string>{Message("错误", manual::kQuoteRefused)}));
  }
  EXPECT_FALSE(fs::exists(Voice("新的.txt")));
  EXPECT_EQ(ReadBytes(Voice("早班.txt")), FromUtf8("\"早班\"\r\n"));
  EXPECT_EQ(ShownText(), "他说\"你好\",然后走了");  // nothing typed is lost
}

TEST_F(ManualWindowTest, ATextTheCodePageCannotHoldIsReportedAndKept) {
  Open();
  Type("早班", "表情 \xF0\x9F\x98\x80");
  Press(kAdd);
  ASSERT_EQ(messages_.shown.size(), 1u);
  // Only the start of the message is fixed, as details of the failure may follow it.
  EXPECT_EQ(messages_.shown[0].rfind(Message("错误", manual::kSaveFailed), 0), 0u)
      << messages_.shown[0];
  // The failed save must not leave an empty or partial file, which would then be listed as an
  // announcement.
  EXPECT_FALSE(fs::exists(Voice("早班.txt")));
  EXPECT_EQ(ShownText(), "表情 \xF0\x9F\x98\x80");
}

TEST_F(ManualWindowTest, SpeakAsksAndUsesAFreshInstanceWithTheHeldSettings) {
  Open();
  Type("", "请 3 号桌\n到前台");
  messages_.answer = false;
  Press(kSpeak);
  EXPECT_EQ(messages_.asked,
            (std::vector<std::string>{"播报提示: 您确定要播报当前自定义内容么?"}));
  EXPECT_TRUE(speech_.spoken.empty());

  messages_.answer = true;
  // Makes an instance beforehand, so the count taken next shows that the press creates another
  // instead of using this one.
  Server().SpeechInstance().Renew();
  const int created = speech_.created;
  Press(kSpeak);
  ASSERT_EQ(speech_.spoken.size(), 1u);
  const SpeechRecord::Call& call = speech_.spoken[0];
  // The speech component receives the text with "\r\n", as AnnouncementText returns it.
  EXPECT_EQ(call.text, "请 3 号桌\r\n到前台");
  EXPECT_EQ(call.flag, 1);
  EXPECT_EQ(call.volume, 80);
  EXPECT_EQ(call.speed, 3);
  EXPECT_EQ(call.voice, 1);
  EXPECT_EQ(speech_.created, created + 1);

  // A component that can't be made is logged; the window stays.
  speech_.failCreation = true;
  Press(kSpeak);
  EXPECT_EQ(speech_.spoken.size(), 1u);
  EXPECT_NE(ErrorLogText().find("错误位置:手工播报语音信息"), std::string::npos);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(ManualWindowTest, EmptyAsksBeforeClearingTheText) {
  Open();
  Type("早班", "内容");
  messages_.answer = false;
  Press(kEmpty);
  EXPECT_EQ(ShownText(), "内容");
  messages_.answer = true;
  Press(kEmpty);
  EXPECT_EQ(ShownText(), "");
  // Both presses asked, the refused one included. The title outlives the clearing, which touches
  // the text alone.
  EXPECT_EQ(messages_.asked,
            (std::vector<std::string>(2, "清空提示: 您确定要清空当前自定义播报内容么?")));
  EXPECT_EQ(form_->text2()->Text(), QStringLiteral("早班"));
}

TEST_F(ManualWindowTest, OpenedFromTheMainWindowAndClosedItGivesTheQueueBack) {
  main_.show();
  // This hook stands in for the attached one so that form_ owns the window and the helpers can
  // work on it.
  main_.openManualAnnouncement = [this] { Open(); };
  Server().Timer2().Start();
  // The press stops Timer2, started just above, along with Timer1; both must run again after the
  // close.
  main_.Command(2)->click();
  ASSERT_TRUE(form_);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(main_.isVisible());
  EXPECT_FALSE(Server().Timer1().IsRunning());
  EXPECT_FALSE(Server().Timer2().IsRunning());

  const int created = speech_.created;
  ClickCloseGlyph();
  // Closing makes one new speech instance and stops speech once before the checks on the queue.
  EXPECT_EQ(speech_.created, created + 1);
  EXPECT_EQ(speech_.stops, 1);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(main_.isVisible());
  EXPECT_TRUE(Server().Timer1().IsRunning());
  EXPECT_TRUE(Server().Timer2().IsRunning());

  // Without a speech component the queue still comes back, and the failure is logged.
  main_.Command(2)->click();
  // Set once the window is open, so the failure falls in the close and not in the opening.
  speech_.failCreation = true;
  form_->close();
  EXPECT_TRUE(main_.isVisible());
  EXPECT_TRUE(Server().Timer1().IsRunning());
  EXPECT_TRUE(Server().Timer2().IsRunning());
  EXPECT_NE(ErrorLogText().find("错误位置:手工播报语音信息"), std::string::npos);
}

TEST_F(ManualWindowTest, ASecondPressBringsUpTheOpenWindow) {
  QPointer<ManualAnnouncementWindow> open;
  AttachManualAnnouncementWindow(main_, open);
  // Counts by object name among all top-level windows, so a second window is found even if the
  // pointer no longer refers to it.
  auto visibleForms = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      n += w->objectName() == QLatin1String("Form3") && w->isVisible();
    return n;
  };
  main_.show();
  main_.Command(2)->click();
  ASSERT_TRUE(open);
  // A separate pointer, because a faulty second press would move the other one to a new window.
  QPointer<ManualAnnouncementWindow> first = open;
  first->showMinimized();
  emit main_.TitleBar()->Execute(2);  // the tray brings the main window back meanwhile
  main_.Command(2)->click();
  EXPECT_EQ(open, first);
  EXPECT_EQ(visibleForms(), 1);
  EXPECT_FALSE(first->isMinimized());
  EXPECT_FALSE(main_.isVisible());

  // Closing the one window gives the queue back; the next press opens a fresh window.
  first->close();
  EXPECT_TRUE(Server().Timer1().IsRunning());
  main_.Command(2)->click();
  EXPECT_NE(open, nullptr);
  EXPECT_FALSE(open->Closed());
  EXPECT_EQ(visibleForms(), 1);
  EXPECT_FALSE(Server().Timer1().IsRunning());
  delete open.data();
  // Carries out the deletion still pending for the first window, so that it is gone before the
  // main window is destroyed.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ManualWindowTest, KeepsItsDesignSizeAndDrawsItsTitleBar) {
  Open();
  // The design size in numbers: 6990 / 15 = 466 and 3300 / 15 = 220.
  EXPECT_EQ(form_->size(), QSize(466, 220));
  // Too wide and too low at once, so both directions are shown to be put back.
  form_->resize(600, 100);
  QApplication::processEvents();
  EXPECT_EQ(form_->size(), QSize(kManualWidth, kManualHeight));

  const QImage shot = form_->grab().toImage();
  // The bar's gradient differs from the window's ground below it.
  const QColor bar = shot.pixelColor(kManualWidth / 2, 10);
  // Row 168 is bare ground: the boxes above end at 140 + 22 = 162 and the buttons begin at 176.
  const QColor ground = shot.pixelColor(kManualWidth / 2, 168);
  EXPECT_NE(bar, ground);
  EXPECT_EQ(form_->VistaForm1()->Caption(), QStringLiteral("手工播报"));
  EXPECT_TRUE(form_->VistaForm1()->ShowCloseButton());
  EXPECT_FALSE(form_->VistaForm1()->ShowMinimiseButton());
  EXPECT_FALSE(form_->VistaForm1()->ShowMaximiseButton());
}

}  // namespace
}  // namespace cafe::server
