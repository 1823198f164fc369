// The client settings window "客户端设置" (Form4): the call-number rules of Client.INI with a
// range generator, and the information text Info.TXT. Closing it saves both files.
#pragma once
#include <array>
#include <filesystem>
#include <functional>

#include "server/core/error_set.h"
#include "server/core/ports.h"
#include "server/windows/settings_form.h"

class QLineEdit;
class QPlainTextEdit;

namespace cafe::server {

// Design size: 3540 x 7065 twips.
inline constexpr int kClientSettingsWidthTwips = 3540;
inline constexpr int kClientSettingsHeightTwips = 7065;

class ClientSettingsWindow : public SettingsForm {
 public:
  // onClosed runs once the files are saved and the window is going away.
  ClientSettingsWindow(std::filesystem::path folder, const ErrorLog& errors,
                       IMessageBox& messages, std::function<void()> onClosed);

  // Reads Client.INI and Info.TXT of the Client folder; an error is logged under
  // "呼号设置载入" and ends the load.
  void Load();

  void OnGenerate();  // "生成"
  void OnEmpty();     // "清空"

  QPlainTextEdit* RuleBox() const { return text1_; }   // Text1
  QPlainTextEdit* InfoBox() const { return text2_; }   // Text2
  QLineEdit* FirstAddress() const { return text3_; }   // Text3
  QLineEdit* LastValue() const { return text4_; }      // Text4
  QLineEdit* CallPrefix() const { return text5_; }     // Text5
  QLineEdit* CallSuffix() const { return text6_; }     // Text6
  // chameleonButton1 "保 存", 2 "生成", 3 "清空".
  skin::chameleonButton* Button(int n) const { return buttons_.at(n - 1); }

 protected:
  // "保 存" closes the window, which writes both files. A failed save is logged under
  // "呼号设置保存", shown, and keeps the window open with everything typed.
  bool Save() override;

 private:
  std::filesystem::path folder_;
  const ErrorLog& errors_;
  IMessageBox& messages_;

  QPlainTextEdit *text1_, *text2_;
  QLineEdit *text3_, *text4_, *text5_, *text6_;
  std::array<skin::chameleonButton*, 3> buttons_{};
};

}  // namespace cafe::server
