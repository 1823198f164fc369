/*
 * Builds the window's widgets in code and joins them to a ManualAnnouncement, which does the real
 * work. Clicks and title choices go out to that object, and it reads and fills the boxes again
 * through the IManualView overrides at the end of each path. The constructor leaves the window
 * hidden, so an opener calls Load and then show. Closing marks the window as closed and runs the
 * logic's Unload. The attach function puts that order of calls into the main window's hook and
 * keeps to one open window at a time.
 */
#include "server/windows/manual_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>

#include "server/settings/text_lines.h"
#include "server/windows/main_window.h"
#include "server/windows/settings_form.h"
#include "skin/chameleonbutton.h"
#include "skin/fonts.h"
#include "skin/propstore.h"
#include "skin/textbox.h"
#include "skin/vistaform.h"
#include "skin/xpcombo.h"

namespace cafe::server {

ManualAnnouncementWindow::ManualAnnouncementWindow(CallServer& server, IMessageBox* messages,
                                                   QWidget* parent)
    : QWidget(parent) {
  skin::installFontSubstitutes();
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("手工播报"));
  QFont font(QStringLiteral("宋体"));
  font.setPointSize(9);
  setFont(font);
  resize(kManualWidth, kManualHeight);

  vistaForm1_ = new skin::VistaForm(this, QStringLiteral("VistaForm1"));
  // The title bar takes its settings from a property store in one ReadProperties call, so they
  // must all be written before it. Close is the one button switched on.
  skin::PropertyStore store;
  store.write("Style", 1);
  store.write("ForeColor", 0xFFFFFF);  // scheme 1's text colour, stored with the design
  store.write("Caption", QStringLiteral("手工播报"));
  store.write("ShowCloseButton", true);
  store.write("ShowMinimiseButton", false);
  store.write("ShowMaximiseButton", false);
  vistaForm1_->ReadProperties(store);
  // Reading the properties gives the window its taskbar button, which shows it; the opener
  // shows it after the load.
  hide();

  AddLabel("播报内容:", QRect(12, 36, 70, 18));
  text1_ = new QPlainTextEdit(this);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setGeometry(84, 34, 370, 96);

  AddLabel("自定义播报:", QRect(12, 143, 72, 18));
  xpCombo1_ = new skin::XPCombo(this);
  xpCombo1_->setObjectName(QStringLiteral("XPCombo1"));
  xpCombo1_->SetLocked(true);
  xpCombo1_->setGeometry(84, 140, 150, 22);

  AddLabel("播报标题:", QRect(246, 143, 60, 18));
  text2_ = new skin::text(this);
  text2_->setObjectName(QStringLiteral("text2"));
  text2_->setGeometry(306, 140, 148, 22);
  text2_->SetText(QString());

  // On screen from the left: Command4, Command5, Command1, Command2, Command3.
  const char* captions[] = {"添加", "修改", "删除", "语音播报", "清空播报"};
  // slot[i] is the column of Command(i+1), and columns are 89 pixels apart for 84-pixel buttons.
  // Command1 has slot 2 and starts at 12 + 2 * 89 = 190; Command3 has slot 4 and ends at 368 + 84
  // = 452, inside the 466-pixel width.
  const int slot[] = {2, 3, 4, 0, 1};
  for (int i = 0; i < 5; ++i) {
    auto* button = new skin::chameleonButton(this);
    button->setObjectName(QStringLiteral("Command%1").arg(i + 1));
    button->applyStandardDesign();
    button->SetCaption(QString::fromUtf8(captions[i]));
    button->setGeometry(12 + slot[i] * 89, 176, 84, 28);
    commands_[i] = button;
  }

  // The window's own message box is declared ahead of logic_ in the class, so it is destroyed
  // after the logic that was given a reference to it.
  if (!messages) {
    ownMessages_ = std::make_unique<QtMessageBox>(this);
    messages = ownMessages_.get();
  }
  // Made once every widget exists, because the logic gets this window as its view, and before the
  // connections, whose handlers use logic_ without a null check.
  logic_ = std::make_unique<ManualAnnouncement>(server, *this, *messages);

  connect(xpCombo1_, &skin::XPCombo::Change, this, [this] {
    if (!refilling_) logic_->OnTitleChosen(xpCombo1_->Text().toStdString());
  });
  connect(Command(1), &skin::chameleonButton::Click, this, [this] { logic_->OnAdd(); });
  connect(Command(2), &skin::chameleonButton::Click, this, [this] { logic_->OnModify(); });
  connect(Command(3), &skin::chameleonButton::Click, this, [this] { logic_->OnDelete(); });
  connect(Command(4), &skin::chameleonButton::Click, this, [this] { logic_->OnSpeak(); });
  connect(Command(5), &skin::chameleonButton::Click, this, [this] { logic_->OnEmpty(); });

  // Centres the window by its own middle: a free area of 1920 x 1040 at the origin has its centre
  // at 959,519, less 232,109, which puts the window at 727,410. Without a screen the position is
  // left as it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

ManualAnnouncementWindow::~ManualAnnouncementWindow() = default;

QLabel* ManualAnnouncementWindow::AddLabel(const char* caption, const QRect& geometry) {
  auto* label = new QLabel(QString::fromUtf8(caption), this);
  label->setGeometry(geometry);
  return label;
}

void ManualAnnouncementWindow::Load() {
  // From here on resizeEvent holds the window to this size.
  remembered_ = size();
  logic_->Load();
}

std::string ManualAnnouncementWindow::AnnouncementText() const {
  // The edit box separates lines with "\n" while the logic works with "\r\n", so "a\nb" leaves
  // here as "a\r\nb". SetAnnouncementText turns it back.
  return ToCrLf(text1_->toPlainText().toStdString());
}

void ManualAnnouncementWindow::SetAnnouncementText(const std::string& crlfText) {
  text1_->setPlainText(QString::fromStdString(FromCrLf(crlfText)));
}

std::string ManualAnnouncementWindow::Title() const { return text2_->Text().toStdString(); }

void ManualAnnouncementWindow::SetTitle(const std::string& title) {
  text2_->SetText(QString::fromStdString(title));
}

// Replaces the whole list. While refilling_ is set the Change handler ignores the combo, otherwise
// the first title added would load its text over what the boxes hold.
void ManualAnnouncementWindow::SetTitles(const std::vector<std::string>& titles) {
  // Filling an empty list chooses its first item; that is no choice of the user's.
  refilling_ = true;
  xpCombo1_->Clear();
  for (const std::string& title : titles) xpCombo1_->AddItem(QString::fromStdString(title));
  refilling_ = false;
  xpCombo1_->SetListIndex(-1);
}

void ManualAnnouncementWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Puts any other size back, so 600 x 100 returns to 466 x 220. The nested resize event finds the
  // sizes equal and ends there. A minimized window is left alone.
  if (!isMinimized() && size() != remembered_) resize(remembered_);
}

void ManualAnnouncementWindow::closeEvent(QCloseEvent* event) {
  // Set before Unload, so the window already counts as closed while Unload runs and until a
  // deferred deletion takes place.
  closed_ = true;
  logic_->Unload();
  event->accept();
}

void AttachManualAnnouncementWindow(MainWindow& mainWindow,
                                    QPointer<ManualAnnouncementWindow>& open) {
  // A second window's close would restart the queue while the first is still open.
  mainWindow.openManualAnnouncement = [&mainWindow, &open] {
    // The hook keeps references, so both the main window and the pointer must outlive it. The
    // pointer turns null only when the window is destroyed; a closed window may still await
    // deletion, and the Closed check lets a fresh one take its place.
    if (open && !open->Closed()) {
      BringUp(open);
      return;
    }
    open = new ManualAnnouncementWindow(mainWindow.Server());
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->Load();
    open->show();
  };
}

}  // namespace cafe::server
