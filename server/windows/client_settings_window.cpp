/*
 * Shows two text files in plain-text boxes, lets a generator rewrite the first box from four line
 * edits, and writes both boxes back on saving. Text crosses between boxes and rules through two
 * helpers that convert line ends, so code here should not read or fill the boxes directly. Edits
 * live only in the boxes until Save runs. Load and Save catch exceptions and log them, while a
 * refused generation is only shown.
 */
#include "server/windows/client_settings_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/core/files.h"
#include "server/settings/client_rules.h"
#include "server/settings/text_lines.h"
#include "skin/chameleonbutton.h"

namespace cafe::server {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// The text boxes hold LF line ends; the rules and the files CR LF.
std::string CrLfText(const QPlainTextEdit* box) { return ToCrLf(box->toPlainText().toStdString()); }
// setPlainText replaces the whole document and drops its undo history, so a generated rule text
// cannot be undone in the box.
void ShowCrLfText(QPlainTextEdit* box, const std::string& text) { box->setPlainText(Q(FromCrLf(text))); }

}  // namespace

ClientSettingsWindow::ClientSettingsWindow(std::filesystem::path folder, const ErrorLog& errors,
                                           IMessageBox& messages, std::function<void()> onClosed)
    : SettingsForm(QStringLiteral("Form4"), QStringLiteral("客户端设置"),
                   kClientSettingsWidthTwips, kClientSettingsHeightTwips, true),
      folder_(std::move(folder)),
      errors_(errors),
      messages_(messages) {
  SetOnClosed(std::move(onClosed));
  auto lineBox = [this](const QRect& geometry) {
    // The window is the Qt parent and deletes the boxes, so the members stay plain pointers.
    auto* box = new QLineEdit(this);
    box->setGeometry(geometry);
    return box;
  };
  AddLabel(QStringLiteral("呼号设置:"), QRect(10, 32, 100, 16));
  text1_ = new QPlainTextEdit(this);
  text1_->setGeometry(10, 50, 216, 190);
  text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  AddLabel(QStringLiteral("IP:"), QRect(10, 251, 20, 16));
  text3_ = lineBox(QRect(30, 248, 110, 22));
  AddLabel(QStringLiteral(" ---"), QRect(142, 251, 26, 16));
  text4_ = lineBox(QRect(170, 248, 56, 22));
  AddLabel(QStringLiteral("呼号前缀:"), QRect(10, 279, 56, 16));
  text5_ = lineBox(QRect(66, 276, 48, 22));
  AddLabel(QStringLiteral("呼号后缀:"), QRect(122, 279, 56, 16));
  text6_ = lineBox(QRect(178, 276, 48, 22));
  AddLabel(QStringLiteral("呼号生成:"), QRect(10, 309, 56, 16));
  // The index is the button's number less one, not its place on the form: buttons_[1] is
  // Button(2), which the connections below tie to OnGenerate.
  buttons_[1] = AddChameleon(QStringLiteral("生成"), QRect(66, 304, 76, 24));
  buttons_[2] = AddChameleon(QStringLiteral("清空"), QRect(150, 304, 76, 24));

  AddLabel(QStringLiteral("提示信息:"), QRect(10, 336, 100, 16));
  text2_ = new QPlainTextEdit(this);
  text2_->setGeometry(10, 354, 216, 78);
  text2_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text2_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  buttons_[0] = AddChameleon(QStringLiteral("保 存"), QRect(78, 440, 80, 24));

  connect(Button(2), &skin::chameleonButton::Click, this, [this] { OnGenerate(); });
  connect(Button(3), &skin::chameleonButton::Click, this, [this] { OnEmpty(); });
  connect(Button(1), &skin::chameleonButton::Click, this, [this] { SaveAndClose(); });
}

void ClientSettingsWindow::Load() {
  RememberSize();
  try {
    // The order matters on failure: if the rules cannot be read, the information text is not tried
    // and both boxes stay as they were; if only the second read fails, the rules remain shown.
    ShowCrLfText(text1_, LoadRuleText(FindNoCase(folder_, "Client/Client.INI")));
    ShowCrLfText(text2_, LoadInfoText(FindNoCase(folder_, "Client/Info.TXT")));
  } catch (const std::exception& e) {
    errors_.WriteErrorLog(places::kClientLoad, e);
  }
}

void ClientSettingsWindow::OnGenerate() {
  std::string rules = CrLfText(text1_);
  // GenerateRules works on a local copy of the box's text, so a refusal leaves the box untouched,
  // whatever was done to the copy.
  if (!GenerateRules(text3_->text().toStdString(), text4_->text().toStdString(),
                     text5_->text().toStdString(), text6_->text().toStdString(), rules)) {
    messages_.Show(kRangeMessage, "错误", IMessageBox::Icon::kError);
    return;
  }
  ShowCrLfText(text1_, rules);
}

void ClientSettingsWindow::OnEmpty() {
  // Clears the box alone; the file keeps its rules until the next save.
  if (messages_.AskYesNo("您确定要清空当前的呼号规则么?", "提示信息")) text1_->clear();
}

bool ClientSettingsWindow::Save() {
  try {
    SaveClientSettings(FindNoCase(folder_, "Client"), CrLfText(text1_), CrLfText(text2_));
    return true;
  } catch (const std::exception& e) {
    errors_.WriteErrorLog(places::kClientSave, e);
    messages_.Show(std::string("呼号设置保存失败: ") + e.what(), "错误", IMessageBox::Icon::kError);
    // The exception ends here as false, after both the log entry and the message.
    return false;
  }
}

}  // namespace cafe::server
