/*
 * Builds the client's fixed-size main window, starts it from its data folder and turns button
 * presses into datagrams. Load has to follow construction: it sets the server and binds the port
 * before the service menu is read, because the call number is found by the socket's own address. A
 * press on call or service first takes the repeat limit, and a request then goes through
 * SendAndReport, whose result decides whether the limit is given back. The goods window takes this
 * window's place on screen, and closing this window frees the port before the unload callback
 * runs.
 */
#include "client/windows/main_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>

#include "client/controls/wwxpframe.h"
#include "client/core/requests.h"
#include "client/core/startup.h"
#include "client/windows/goods_window.h"
#include "skin/chameleonbutton.h"
#include "skin/fonts.h"
#include "skin/propstore.h"
#include "skin/syscolor.h"
#include "skin/vistaform.h"

namespace cafe::client {

namespace layout {

namespace {

// Puts the window back to its design size after every resize other than minimising: a window
// manager may stretch a window whatever its size hints say.
class DesignSize : public QObject {
 public:
  // The watched window is also the parent, so Qt deletes the filter together with it.
  DesignSize(QWidget* window, QSize size) : QObject(window), window_(window), size_(size) {}

 protected:
  // The resize made here raises a second Resize event, which finds the size already right and so
  // ends the recursion. Returning false lets the window handle the event as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Resize && !window_->isMinimized() &&
        window_->size() != size_)
      window_->resize(size_);
    return false;
  }

 private:
  QWidget* window_;
  QSize size_;
};

}  // namespace

// Px divides by 15 and drops any remainder: 4110 by 2925 twips become 274 by 195 pixels. The
// filter goes in after setFixedSize, so it acts only on later changes.
void SizeAndCentre(QWidget* window, int widthTwips, int heightTwips) {
  const QSize design(Px(widthTwips), Px(heightTwips));
  window->setFixedSize(design);
  window->installEventFilter(new DesignSize(window, design));
  // availableGeometry leaves out the task bar, so the window is centred in the free area of the
  // screen. Without any screen it stays where it is.
  if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
    window->move(screen->availableGeometry().center() - window->rect().center());
}

skin::VistaForm* AddTitleBar(QWidget* window, const QString& caption, bool displayIcon) {
  // The task bar shows the window's own title and icon, not the bar's.
  window->setWindowTitle(caption);
  const QIcon icon = window->style()->standardIcon(QStyle::SP_ComputerIcon);
  window->setWindowIcon(icon);
  // The window owns the bar as its Qt parent; the pointer returned is for access only.
  auto* bar = new skin::VistaForm(window, QStringLiteral("VistaForm1"));
  // The bar takes its settings as one set of named properties, so the store has to be filled
  // before ReadProperties. "Icon" is written only when the bar is to display it.
  skin::PropertyStore store;
  store.write("Style", 1);
  store.write("ForeColor", 0xFFFFFF);  // scheme 1's text colour, stored with the design
  store.write("Caption", caption);
  store.write("DisplayIcon", displayIcon);
  if (displayIcon) store.write("Icon", icon);
  store.write("ShowMinimiseButton", false);
  store.write("ShowMaximiseButton", false);
  store.write("ShowSytemTrayIcon", false);
  bar->ReadProperties(store);
  return bar;
}

skin::chameleonButton* AddButton(QWidget* window, const QString& caption, const QRect& geometry) {
  auto* b = new skin::chameleonButton(window);
  b->applyStandardDesign();
  b->SetCaption(caption);
  b->setGeometry(geometry);
  return b;
}

}  // namespace layout

// The result tells the caller whether the request left, which the click handlers need to settle
// the repeat limit. The reason for a failure goes on the second line of the message.
bool SendAndReport(RequestSocket& socket, IMessages& messages, const std::string& request) {
  std::string error;
  if (socket.Send(request, error)) {
    messages.Show(kSentMessage, kInfoTitle, IMessages::Icon::kInformation);
    return true;
  }
  messages.Show("呼叫信息发送失败!\n" + error, "错误提示", IMessages::Icon::kError);
  return false;
}

using layout::Px;

// Only a reference to messages is kept, so that object has to outlive the window.
MainWindow::MainWindow(std::filesystem::path folder, RepeatLimit limit, IMessages& messages,
                       QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), limit_(std::move(limit)), messages_(messages) {
  skin::installFontSubstitutes();
  setObjectName(QStringLiteral("Form1"));
  layout::SizeAndCentre(this, 4110, 2925);

  wwXpFrame1_ = new controls::WwXpFrame(this, QStringLiteral("WwXpFrame1"));
  wwXpFrame1_->setGeometry(Px(120), Px(480), Px(2640), Px(2325));
  wwXpFrame1_->SetFrameType(3);
  wwXpFrame1_->SetCaption(QStringLiteral(" 提示信息  "));
  wwXpFrame1_->SetBackColor(14084079);
  wwXpFrame1_->SetForeColor(192);
  wwXpFrame1_->SetFrameColor(8421504);
  wwXpFrame1_->SetBKEndColor(16711680);
  QFont frameFont(QStringLiteral("宋体"));
  frameFont.setPointSize(9);
  wwXpFrame1_->SetFont(frameFont);

  text1_ = new QTextEdit(wwXpFrame1_);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setReadOnly(true);
  text1_->setFrameShape(QFrame::NoFrame);
  // The box is a child of the frame, so these are frame coordinates: 8, 22, 160 by 125 pixels
  // inside 176 by 155, which leaves 8 pixels free at the left, right and bottom.
  text1_->setGeometry(Px(120), Px(330), Px(2640 - 240), Px(2325 - 450));
  QPalette pal = text1_->palette();
  // The same colour number as the frame's back colour above, so the text seems to lie on the frame
  // itself; change both together.
  pal.setColor(QPalette::Base, skin::toQColor(14084079));
  text1_->setPalette(pal);
  text1_->setFont(frameFont);

  // The button column starts at pixel 192 with buttons of 74 by 27. Their tops are at 40, 74, 108
  // and 142, so 7 pixels lie between neighbours. chameleonButton4_ takes the third place, above
  // chameleonButton3_.
  const int left = Px(2880), width = Px(1110), height = Px(405);
  chameleonButton1_ = layout::AddButton(this, QStringLiteral("呼叫网管"),
                                        QRect(left, Px(600), width, height));
  chameleonButton2_ = layout::AddButton(this, QStringLiteral("需要服务"),
                                        QRect(left, Px(1110), width, height));
  chameleonButton4_ = layout::AddButton(this, QStringLiteral("购买商品"),
                                        QRect(left, Px(1620), width, height));
  chameleonButton3_ = layout::AddButton(this, QStringLiteral("退出软件"),
                                        QRect(left, Px(2130), width, height));
  connect(chameleonButton1_, &skin::chameleonButton::Click, this, &MainWindow::OnCallClick);
  connect(chameleonButton2_, &skin::chameleonButton::Click, this, &MainWindow::OnServiceClick);
  connect(chameleonButton4_, &skin::chameleonButton::Click, this, &MainWindow::OnBuyClick);
  // Quitting goes through close(), so closeEvent runs just as it does for any other way of closing
  // the window.
  connect(chameleonButton3_, &skin::chameleonButton::Click, this, &QWidget::close);

  vistaForm1_ = layout::AddTitleBar(this, QStringLiteral("Halvio 语音呼叫系统客户端"), true);
  menu_.SetSendBuy([this](std::int32_t id) { SendBuy(id); });
}

// The goods window was given a reference to this one, so it goes first, while the members still
// exist. The QPointer is null if it has already deleted itself, and deleting null does nothing.
MainWindow::~MainWindow() { delete goods_.data(); }

bool MainWindow::Load() {
  const std::string server = ReadServerAddress(folder_);
  if (server.empty()) {
    messages_.Show(kNoServerMessage, kStartupTitle, IMessages::Icon::kError);
    return false;
  }
  std::string error;
  // The program goes on: the name is looked up again at every press.
  if (!socket_.SetServer(server, error))
    messages_.Show(error, kStartupTitle, IMessages::Icon::kError);
  error.clear();
  // The bind is exclusive, so a second client on the same PC stops here.
  if (!socket_.Bind(error)) {
    messages_.Show(error, kStartupTitle, IMessages::Icon::kError);
    return false;
  }
  if (!LoadServiceMenu()) return false;
  text1_->setPlainText(QString::fromStdString(ReadInfoText(folder_)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  return true;
}

// Needs LocalIP(), which SetServer fills in even when the server's name can't be resolved. A
// missing call number ends the start, whereas an empty service list does not: the menu is then
// never created and the service button has nothing to open.
bool MainWindow::LoadServiceMenu() {
  callNumber_ = ReadCallNumber(folder_, socket_.LocalIP());
  if (callNumber_.empty()) {
    messages_.Show(kNoCallNumberMessage, kStartupTitle, IMessages::Icon::kError);
    return false;
  }
  const std::vector<ServiceItem> items = ReadServiceItems(folder_, callNumber_);
  if (items.empty()) return true;
  menu_.CreateMenu();
  menu_.SetStyle(1);
  for (const ServiceItem& item : items)
    menu_.AddItem(QString::fromStdString(item.alias), QImage(),
                  QString::fromStdString(item.text), 0, 0);
  return true;
}

// CheckCallInterval both tests the limit and spends it, so a press that passes has to end in a
// sent request or in GiveBack.
void MainWindow::OnCallClick() {
  if (!CheckCallInterval()) {
    messages_.Show(kRestMessage, kInfoTitle, IMessages::Icon::kInformation);
    return;
  }
  // A request that never left does not count against the limit.
  if (!SendAndReport(socket_, messages_, CallRequest(socket_.LocalIP()))) limit_.GiveBack();
}

// The limit is spent before the menu opens, so closing the menu without a choice still costs the
// interval. The request itself is sent by SendBuy when an item is chosen.
void MainWindow::OnServiceClick() {
  if (!CheckCallInterval()) {
    messages_.Show(kRestMessage, kInfoTitle, IMessages::Icon::kInformation);
    return;
  }
  const QPoint at = QCursor::pos();
  menu_.PopupMenu(at.x(), at.y(), 0);
}

// Makes no check of its own, since OnServiceClick has already spent the limit for this choice. A
// failed send gives it back.
void MainWindow::SendBuy(std::int32_t selId) {
  if (!SendAndReport(socket_, messages_, ServiceRequest(selId, socket_.LocalIP()))) limit_.GiveBack();
}

// Ordering goods does not touch the repeat limit here. A goods window that is still visible is
// used again.
void MainWindow::OnBuyClick() {
  // A closed window deletes itself later; each opening reads the catalogue afresh.
  if (!goods_ || !goods_->isVisible()) {
    goods_ = new GoodsWindow(*this);
    goods_->setAttribute(Qt::WA_DeleteOnClose);
  }
  hide();
  goods_->show();
}

// The socket closes before the callback, so the client port is already free when the owner is
// told.
void MainWindow::closeEvent(QCloseEvent* e) {
  socket_.Close();
  e->accept();
  if (onUnload_) onUnload_();
}

}  // namespace cafe::client
