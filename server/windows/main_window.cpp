/*
 * Builds the call server's window and joins it to CallServer. Button clicks, tray commands, timer
 * ticks and datagrams go into the server, which answers through the view methods for the switches,
 * the log and the end of the program. The constructor creates and wires all of it, and Load then
 * starts the server's own loading. Log lines wait in pendingLog_ until one queued FlushLog writes
 * them together. The ending_ flag is shared by EndProgram, closeEvent and the destructor, so the
 * window unloads the server once and stops asking about closing.
 */
#include "server/windows/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>

#include "server/windows/settings_form.h"
#include "skin/vistaform.h"

namespace cafe::server {
namespace {

// The tray menu of the skinned title bar.
class VistaTitleBar : public ITitleBar {
 public:
  explicit VistaTitleBar(skin::VistaForm& bar) : bar_(bar) {}
  void AddSysTrayItem(int menuId, const std::string& caption, bool isDefault) override {
    bar_.AddSysTrayItem(menuId, QString::fromStdString(caption), isDefault);
  }
  void DeleteIconFromTray() override { bar_.DeleteIconFromTray(); }

 private:
  // Not owned. The bar is a child of the window and is deleted by QWidget's destructor, after the
  // window's members, this adapter among them, are gone.
  skin::VistaForm& bar_;
};

// The program's icon: a white "呼" on a blue rounded square.
QIcon ServerIcon() {
  QPixmap pixmap(32, 32);
  // A new pixmap holds undefined pixels, so the corners outside the rounded square have to be
  // cleared first.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(30, 90, 170));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(22);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("呼"));
  return QIcon(pixmap);
}

// Everything below the 26-pixel title bar moves down by this much.
constexpr int kBarOffset = 22;

}  // namespace

MainWindow::MainWindow(const std::filesystem::path& folder, SayTextFactory speechFactory,
                       IMessageBox& messages, IClock& clock, QWidget* parent)
    : QWidget(parent) {
  setWindowTitle(QStringLiteral("Halvio 语音呼叫系统服务端"));
  resize(kMainWidth, kMainHeight);
  const QIcon icon = ServerIcon();
  setWindowIcon(icon);
  vistaForm1_ = new skin::VistaForm(this, QStringLiteral("VistaForm1"));
  {
    skin::PropertyStore design;
    design.write("Caption", QStringLiteral("Halvio 语音呼叫系统服务端"));
    design.write("DisplayIcon", true);
    design.write("Icon", icon);
    design.write("ForeColor", 0xFFFFFF);  // scheme 1's text colour, as stored with it
    design.write("ShowMinimiseButton", false);
    design.write("ShowMaximiseButton", false);
    design.write("ShowSytemTrayIcon", true);
    design.write("Style", 1);
    vistaForm1_->ReadProperties(design);
  }

  auto* caption = new QLabel(QStringLiteral("呼叫信息列表:"), this);
  caption->setGeometry(8, 6 + kBarOffset, 200, 18);
  log_ = new QTextEdit(this);
  log_->setReadOnly(true);
  log_->setAcceptRichText(false);
  log_->setGeometry(8, 26 + kBarOffset, 447, 166);

  label2_ = new QLabel(this);
  label2_->setGeometry(8, 198 + kBarOffset, 140, 18);
  label3_ = new QLabel(this);
  label3_->setGeometry(156, 198 + kBarOffset, 140, 18);
  label4_ = new QLabel(QStringLiteral("音乐音量:"), this);
  label4_->setGeometry(304, 198 + kBarOffset, 151, 18);

  const char* captions[] = {"语音播报(关)", "手工播报", "系统设置", "退  出", "服务播报(关)"};
  // Order on screen: Command1, Command5, Command2, Command3, Command4.
  const int slot[] = {0, 2, 3, 4, 1};
  // The index is the button number less one, and slot gives its place on screen. Command5 has i =
  // 4 and slot 1, so x = 8 + 1 * 90 = 98; Command2 has i = 1 and slot 2, so x = 188.
  for (int i = 0; i < 5; ++i)
    commands_[i] = MakeButton(captions[i], QRect(8 + slot[i] * 90, 222 + kBarOffset, 86, 26));

  const char* musicCaptions[] = {"播放音乐", "停止播放", "上一首", "下一首", "-", "+"};
  const int musicX[] = {8, 90, 172, 238, 304, 382};
  const int musicW[] = {78, 78, 62, 62, 74, 73};
  for (int i = 0; i < 6; ++i)
    music_[i] = MakeButton(musicCaptions[i], QRect(musicX[i], 256 + kBarOffset, musicW[i], 26));

  playList_ = new QListWidget(this);
  playList_->hide();

  speech_ = std::make_unique<SpeechComponent>(std::move(speechFactory));
  // The callbacks use server_, which is made only further down because it takes references to
  // these objects. None of them may fire before then. The header declares server_ last, so it is
  // destroyed first, while the timers, the socket and the speech component still exist.
  timer1_ = std::make_unique<QtTimer>(kQueueTickMs, [this] { server_->OnQueueTick(); });
  timer2_ = std::make_unique<QtTimer>(kAdvertisementPauseMs, [this] { server_->OnPauseEnd(); });
  bindRetry_ = std::make_unique<QtTimer>(kBindRetryMs, [this] { server_->OnBindRetry(); });
  socket_ = std::make_unique<QtUdpSocket>(
      [this](std::string_view datagram, const std::string& source) {
        server_->OnDatagram(datagram, source);
      });
  server_ = std::make_unique<CallServer>(CallServerParts{
      folder, clock, *timer1_, *timer2_, *this, *this, messages, *socket_, *speech_,
      bindRetry_.get()});
  titleBarPort_ = std::make_unique<VistaTitleBar>(*vistaForm1_);
  server_->SetTitleBar(*titleBarPort_);
  connect(vistaForm1_, &skin::VistaForm::Execute, this, [this](int id) { server_->OnTrayCommand(id); });
  // Must stay after server_ is made, as each tick calls into it.
  timer1_->Start();

  connect(Command(1), &skin::chameleonButton::Click, this, [this] { server_->OnCallSwitch(); });
  connect(Command(5), &skin::chameleonButton::Click, this, [this] { server_->OnServiceSwitch(); });
  connect(Command(4), &skin::chameleonButton::Click, this, [this] { server_->OnExitButton(); });
  // Both timers stop before the window hides, so no queue or pause tick runs while the manual
  // window is in use; ManualAnnouncement::Unload starts them again. With no opener set, the early
  // return leaves the timers and the window as they were.
  connect(Command(2), &skin::chameleonButton::Click, this, [this] {
    if (!openManualAnnouncement) return;
    server_->Timer1().Stop();
    server_->Timer2().Stop();
    hide();
    openManualAnnouncement();
  });
  // Unlike the manual announcement, this leaves the timers running, so the queue ticks go on
  // behind the hidden window.
  connect(Command(3), &skin::chameleonButton::Click, this, [this] {
    if (!openSettings) return;
    hide();
    openSettings();
  });

  // There may be no primary screen, and then the window keeps its default place. Otherwise the top
  // left corner lies 231 pixels left of and 157 above the centre of the area free of task bars.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(kMainWidth / 2, kMainHeight / 2));
  }
}

// EndProgram has already unloaded the server when ending_ is set. In other cases it happens here,
// in the destructor's body, while the members the server refers to are still alive.
MainWindow::~MainWindow() {
  if (!ending_) server_->Unload();
}

skin::chameleonButton* MainWindow::MakeButton(const char* caption, QRect geometry) {
  // The window is the parent and deletes the button; the arrays keep plain pointers.
  auto* button = new skin::chameleonButton(this);
  button->applyStandardDesign();
  button->SetCaption(QString::fromUtf8(caption));
  button->setGeometry(geometry);
  return button;
}

void MainWindow::Load() {
  // resizeEvent puts the window back to this size, so a wanted change of size has to come before
  // Load.
  remembered_ = size();
  server_->Load();
}

void MainWindow::ShowSwitches(const std::string& command1, const std::string& label2,
                              const std::string& command5, const std::string& label3) {
  Command(1)->setText(QString::fromStdString(command1));
  label2_->setText(QString::fromStdString(label2));
  Command(5)->setText(QString::fromStdString(command5));
  label3_->setText(QString::fromStdString(label3));
}

// Without a tray the close glyph minimises, so a minimised window is the usual case.
void MainWindow::ShowAndRaise() { BringUp(this); }

void MainWindow::EndProgram() {
  if (ending_) return;
  // Set before Unload and quit, so that a second call returns at once and a close event arriving
  // from here on is accepted without a question.
  ending_ = true;
  server_->Unload();
  hide();
  QCoreApplication::quit();
}

void MainWindow::ClearLog() {
  // Lines still waiting belong to the log being cleared; left here, they would turn up in the
  // empty box at the next flush. LoggedLines keeps counting them.
  pendingLog_.clear();
  log_->clear();
}

void MainWindow::AppendLine(const std::string& text, Rgb colour, int pointSize) {
  // A repaint per line cannot keep up with a burst of requests: the lines of one event-loop
  // turn go into the box together.
  pendingLog_.push_back({text, colour, pointSize});
  ++loggedLines_;
  // Only the line that finds the buffer empty queues a flush, so a burst of 500 lines in one turn
  // causes one. After ClearLog a second flush may be queued; the first writes everything and the
  // other finds nothing.
  if (pendingLog_.size() == 1)
    QMetaObject::invokeMethod(this, &MainWindow::FlushLog, Qt::QueuedConnection);
}

void MainWindow::FlushLog() {
  if (pendingLog_.empty()) return;
  // A cursor of its own, set to the end, keeps the insertion independent of where the user has
  // clicked or selected in the box.
  QTextCursor cursor(log_->document());
  cursor.movePosition(QTextCursor::End);
  // The edit block joins all insertions into one change of the document, which saves a layout pass
  // for each line.
  cursor.beginEditBlock();
  for (const PendingLine& pending : pendingLog_) {
    QTextCharFormat format;
    format.setFontPointSize(pending.pointSize);
    format.setForeground(QColor(pending.colour.red, pending.colour.green, pending.colour.blue));
    // Plain text only: call numbers and goods names come from outside.
    QString line = QString::fromStdString(pending.text);
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Every newline starts a new text block. An entry of two lines fills two blocks, and the
    // closing newline leaves an empty block at the end for the next entry.
    cursor.insertText(line + QLatin1Char('\n'), format);
  }
  cursor.endEditBlock();
  pendingLog_.clear();
  // Moves the box's own cursor to the end, which scrolls the newest line into view.
  log_->setTextCursor(cursor);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The inner resize raises this event again, but then the size equals remembered_ and the
  // recursion ends. A minimised window is left alone.
  if (!isMinimized() && size() != remembered_) resize(remembered_);
}

// Until ending_ is set, a close request is turned down and becomes the exit question, so answering
// no leaves the window open.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (ending_) {
    event->accept();
    return;
  }
  // The title bar's close glyph only hides the window; any other close asks to exit like "退  出".
  event->ignore();
  server_->OnExitButton();
}

}  // namespace cafe::server
