/*
 * Shows the system settings and carries the user's edits back to settings_, which reads and writes
 * the stored values. Load fills the controls with loading_ raised; afterwards an edit of a tracked
 * control copies its value and marks its field as set, and Save hands the values over when the
 * window closes. The client settings and goods windows open as separate windows while this one
 * hides, and a callback brings it back. AttachSettingsWindow ties the window to the main window's
 * hook and reuses one that is still open.
 */
#include "server/windows/settings_window.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidget>
#include <memory>

#include "server/windows/client_settings_window.h"
#include "server/windows/goods_window.h"
#include "server/windows/main_window.h"
#include "skin/chameleonbutton.h"
#include "skin/textbox.h"
#include "skin/xpcombo.h"

namespace cafe::server {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

SettingsWindow::SettingsWindow(CallServer& server, std::string programName)
    : SettingsForm(QStringLiteral("Form2"), QStringLiteral("系统设置"), kSettingsWidthTwips,
                   kSettingsHeightTwips, true),
      server_(server),
      settings_(server.Folder(), std::move(programName), server.Errors(), server.SpeechInstance()) {
  // Runs from closeEvent after a successful save, so a refused save does not bring the main window
  // up beside this one.
  SetOnClosed([this] { server_.View().ShowAndRaise(); });
  // Two columns of label and combo under the title bar.
  const int labelW = 62, comboW = 106, rowH = 22;
  const int left = 10, right = 188;
  auto comboRow = [&](int x, int y, const char* label, bool locked) {
    AddLabel(QString::fromUtf8(label), QRect(x, y + 3, labelW, 16));
    // Combos of the right column are 3 pixels wider, ending at 188 + 62 + 109 = 359, the edge that
    // the full-width rows below share.
    return AddCombo(locked, QRect(x + labelW, y, comboW + (x == right ? 3 : 0), rowH));
  };
  combo1_ = comboRow(left, 34, "开机启动:", true);
  combo3_ = comboRow(right, 34, "广告播报:", false);
  combo4_ = comboRow(left, 60, "广告间隔:", false);
  combo6_ = comboRow(right, 60, "播报速度:", true);
  // The voice row is wide enough for a whole name ("普通话 (Chinese Mandarin)"); the volume
  // ("1" to "10") takes the rest of it.
  AddLabel(QStringLiteral("播 报 者:"), QRect(left, 89, labelW, 16));
  combo5_ = AddCombo(true, QRect(left + labelW, 86, 180, rowH));
  AddLabel(QStringLiteral("播报音量:"), QRect(256, 89, labelW, 16));
  // The width is what remains up to the common edge: 359 - 256 - 62 = 41 pixels.
  combo7_ = AddCombo(true, QRect(256 + labelW, 86, 359 - 256 - labelW, rowH));

  AddLabel(QStringLiteral("默认呼叫内容:"), QRect(left, 117, 80, 16));
  text2_ = AddTextBox(QString::fromUtf8(kDesignCallText), QRect(90, 114, 269, rowH));
  AddLabel(QStringLiteral("服 务 项 目:"), QRect(left, 143, 80, 16));
  text1_ = AddTextBox(QStringLiteral("请输入服务内容的文字介绍"), QRect(90, 140, 209, rowH));
  command2_ = AddChameleon(QStringLiteral("添 加"), QRect(305, 139, 54, 24));
  list1_ = new QListWidget(this);
  list1_->setGeometry(left, 168, 289, 64);
  command3_ = AddChameleon(QStringLiteral("删 除"), QRect(305, 168, 54, 24));
  AddLabel(QStringLiteral("广告内容:"), QRect(left, 241, 62, 16));
  text3_ = AddTextBox(QString(), QRect(72, 238, 287, rowH));
  command4_ = AddChameleon(QStringLiteral("客户端设置"), QRect(left, 268, 110, 24));
  chameleonButton1_ = AddChameleon(QStringLiteral("销售设置"), QRect(129, 268, 110, 24));
  command1_ = AddChameleon(QStringLiteral("保 存"), QRect(249, 268, 110, 24));

  using F = SettingsField;
  // The handlers below keep this reference, so Values() must go on returning the same object for
  // as long as the window lives.
  SettingsValues& v = settings_.Values();
  Track(combo1_, F::kStartWithLogin, [this, &v] { v.startWithLogin = combo1_->Text() == QStringLiteral("开启"); });
  Track(combo3_, F::kAdSwitch, [this, &v] { v.adSwitch = S(combo3_->Text()); });
  Track(combo4_, F::kAdInterval, [this, &v] { v.adInterval = S(combo4_->Text()); });
  // The voice is kept as a zero-based list position, not as its name like the text of the other
  // combos.
  Track(combo5_, F::kVoice, [this, &v] { v.voiceIndex = combo5_->ListIndex(); });
  Track(combo6_, F::kSpeed, [this, &v] { v.speed = S(combo6_->Text()); });
  Track(combo7_, F::kVolume, [this, &v] { v.volume = S(combo7_->Text()); });
  Track(text2_, F::kDefaultCall, [this, &v] { v.defaultCall = S(text2_->Text()); });
  Track(text3_, F::kAdText, [this, &v] { v.adText = S(text3_->Text()); });

  connect(command2_, &skin::chameleonButton::Click, this, [this] { OnAddService(); });
  connect(command3_, &skin::chameleonButton::Click, this, [this] { OnRemoveService(); });
  connect(command4_, &skin::chameleonButton::Click, this, [this] { OnClientSettings(); });
  connect(chameleonButton1_, &skin::chameleonButton::Click, this, [this] { OnGoods(); });
  connect(command1_, &skin::chameleonButton::Click, this, [this] { SaveAndClose(); });
}

// The value is taken before the field is marked, so a marked field always holds the control's
// current value. Changes raised while Load fills the controls are dropped; otherwise every setting
// shown would count as edited.
void SettingsWindow::Track(skin::XPCombo* combo, SettingsField field, std::function<void()> take) {
  connect(combo, &skin::XPCombo::Change, this, [this, field, take = std::move(take)] {
    if (loading_) return;
    take();
    settings_.MarkSet(field);
  });
}

void SettingsWindow::Track(skin::text* box, SettingsField field, std::function<void()> take) {
  connect(box, &skin::text::Change, this, [this, field, take = std::move(take)] {
    if (loading_) return;
    take();
    settings_.MarkSet(field);
  });
}

// Meant to run once per window: the combos are added to without being cleared, so a second call
// would double their lists.
void SettingsWindow::Load() {
  using F = SettingsField;
  loading_ = true;
  RememberSize();
  settings_.Load(&server_.Speech());
  const SettingsValues& v = settings_.Values();
  for (skin::XPCombo* c : {combo1_, combo3_}) {
    c->AddItem(QStringLiteral("关闭"));
    c->AddItem(QStringLiteral("开启"));
  }
  for (const char* interval : {"30分钟", "60分钟", "120分钟", "180分钟", "360分钟", "关闭广告"})
    combo4_->AddItem(QString::fromUtf8(interval));
  // Filled combos choose nothing until a value is set. What the load did not reach stays as
  // designed: empty combos, the design texts.
  for (skin::XPCombo* c : {combo1_, combo3_, combo4_}) c->SetListIndex(-1);
  // A field the load did not set leaves its combo empty, which tells an unread value from a stored
  // one.
  if (settings_.IsSet(F::kStartWithLogin))
    combo1_->SetText(v.startWithLogin ? QStringLiteral("开启") : QStringLiteral("关闭"));
  if (settings_.IsSet(F::kAdText)) text3_->SetText(Q(v.adText));
  ShowServices();
  for (const std::string& voice : v.voices) combo5_->AddItem(Q(voice));
  // Speed gets eleven entries, 0 to 10, and volume ten, 1 to 10; both stay empty when the voices
  // could not be listed.
  if (settings_.VoicesListed()) {
    for (int i = 0; i <= 10; ++i) combo6_->AddItem(QString::number(i));
    for (int i = 1; i <= 10; ++i) combo7_->AddItem(QString::number(i));
  }
  for (skin::XPCombo* c : {combo5_, combo6_, combo7_}) c->SetListIndex(-1);
  if (settings_.IsSet(F::kAdSwitch)) combo3_->SetText(Q(v.adSwitch));
  if (settings_.IsSet(F::kAdInterval)) combo4_->SetText(Q(v.adInterval));
  // The index can only select an entry that exists, so this comes after the voices were added.
  if (settings_.IsSet(F::kVoice)) combo5_->SetListIndex(v.voiceIndex);
  if (settings_.IsSet(F::kSpeed)) combo6_->SetText(Q(v.speed));
  if (settings_.IsSet(F::kVolume)) combo7_->SetText(Q(v.volume));
  // Not tested with IsSet: the box shows the default call text the values hold, also after a load
  // that stopped early.
  text2_->SetText(Q(v.defaultCall));
  loading_ = false;
}

void SettingsWindow::ShowServices() {
  list1_->clear();
  for (const std::string& s : settings_.Values().services) list1_->addItem(Q(s));
}

void SettingsWindow::OnAddService() {
  std::string typed = S(text1_->Text());
  const SettingsMessage m = settings_.AddService(typed);
  // AddService may change the text it is given, so the box is refilled from it: a repeated service
  // empties the box, while blank input stays as typed.
  text1_->SetText(Q(typed));
  ShowServices();
  server_.Messages().Show(m.text, m.title,
                          m.error ? IMessageBox::Icon::kError : IMessageBox::Icon::kInformation);
}

void SettingsWindow::OnRemoveService() {
  const int row = list1_->currentRow();
  // Qt can keep a current row whose selection was cleared, so both are checked before a service is
  // removed.
  if (row < 0 || !list1_->currentItem()->isSelected()) return;
  settings_.RemoveService(row);
  ShowServices();
}

// The child is shown before this window hides, so there is no moment with neither on screen.
void SettingsWindow::OpenChild(QWidget* child) {
  child_ = child;
  child->show();
  hide();
}

void SettingsWindow::ShowAgain() {
  // Cleared first because the closed child may exist until its deferred deletion; until then
  // child_ would still block both opening buttons and send BringUp to the wrong window.
  child_ = nullptr;
  BringUp(this);
}

void SettingsWindow::OnClientSettings() {
  if (child_) return;
  // The child gets no parent and may outlive this window, so its callback holds a guarded pointer
  // and does nothing once the window is gone.
  QPointer<SettingsWindow> self(this);
  auto* form4 = new ClientSettingsWindow(server_.Folder(), server_.Errors(), server_.Messages(),
                                         [self] { if (self) self->ShowAgain(); });
  form4->Load();
  OpenChild(form4);
}

void SettingsWindow::OnGoods() {
  // Both buttons share child_, so the goods window cannot open while the client settings window is
  // up, or the reverse.
  if (child_) return;
  QPointer<SettingsWindow> self(this);
  auto* form6 = new GoodsWindow(server_.Folder(), server_.Messages(),
                                [self] { if (self) self->ShowAgain(); });
  form6->Load();
  OpenChild(form6);
}

bool SettingsWindow::Save() {
  SettingsMessage failure;
  // Passing the server's speech state lets a save reach the running server as well as the files;
  // returning false makes closeEvent refuse the close.
  if (settings_.Save(server_.Speech(), failure)) return true;
  server_.Messages().Show(failure.text, failure.title, IMessageBox::Icon::kError);
  return false;
}

skin::XPCombo* SettingsWindow::Combo(int n) const {
  // The numbers have a gap: 2 belongs to no combo and gives nullptr, like every number outside 1
  // to 7.
  switch (n) {
    case 1: return combo1_;
    case 3: return combo3_;
    case 4: return combo4_;
    case 5: return combo5_;
    case 6: return combo6_;
    case 7: return combo7_;
    default: return nullptr;
  }
}

skin::text* SettingsWindow::TextBox(int n) const {
  return n == 1 ? text1_ : n == 2 ? text2_ : n == 3 ? text3_ : nullptr;
}

skin::chameleonButton* SettingsWindow::Command(int n) const {
  switch (n) {
    case 1: return command1_;
    case 2: return command2_;
    case 3: return command3_;
    case 4: return command4_;
    default: return nullptr;
  }
}

void AttachSettingsWindow(MainWindow& mainWindow) {
  // Two open settings windows would each save over the other's changes.
  auto open = std::make_shared<QPointer<SettingsWindow>>();
  // The holder is shared, so copies of this hook see the same open window. The main window is held
  // by reference and must outlive the hook.
  mainWindow.openSettings = [&mainWindow, open] {
    // A saved window still exists until its deferred deletion, so the guarded pointer alone is not
    // enough; Closed() rules it out.
    if (SettingsWindow* form2 = *open; form2 && !form2->Closed()) {
      // While a child is open the settings window is hidden behind it, so the child is the one to
      // raise.
      BringUp(form2->OpenChild() ? form2->OpenChild() : form2);
      return;
    }
    const std::string program =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
    auto* form2 = new SettingsWindow(mainWindow.Server(), program);
    *open = form2;
    form2->Load();
    form2->show();
  };
}

}  // namespace cafe::server
