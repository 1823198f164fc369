// The settings window "系统设置" (Form2): speech and advertisement settings, the service list,
// start with login; it opens the client settings and goods windows. Opened from the main
// window, which stays hidden until this window closes; closing it saves.
#pragma once
#include <QPointer>
#include <functional>
#include <string>

#include "server/core/call_server.h"
#include "server/settings/system_settings.h"
#include "server/windows/settings_form.h"

class QListWidget;

namespace cafe::server {

class MainWindow;

// Design size: 5535 x 4485 twips.
inline constexpr int kSettingsWidthTwips = 5535;
inline constexpr int kSettingsHeightTwips = 4485;

class SettingsWindow : public SettingsForm {
 public:
  // programName: the program's file name without extension, which the start-with-login value
  // names.
  SettingsWindow(CallServer& server, std::string programName);

  // Fills the controls from the files, the registry and the speech component; errors are
  // logged and end the load.
  void Load();

  // The buttons.
  void OnAddService();     // "添 加"
  void OnRemoveService();  // "删 除"
  void OnClientSettings();  // "客户端设置"
  void OnGoods();           // "销售设置"

  SystemSettings& Settings() { return settings_; }
  // The window opened by "客户端设置" or "销售设置" while it is open.
  QWidget* OpenChild() const { return child_; }

  skin::XPCombo* Combo(int n) const;  // XPCombo1, 3..7
  skin::text* TextBox(int n) const;   // text1..text3
  QListWidget* ServiceList() const { return list1_; }
  skin::chameleonButton* Command(int n) const;  // Command1..Command4
  skin::chameleonButton* GoodsButton() const { return chameleonButton1_; }

 protected:
  // "保 存" closes the window, which saves; a refused or failed save shows why and keeps the
  // window open.
  bool Save() override;

 private:
  void ShowServices();
  // Keeps a user's edit of a control in the settings, marked to be saved.
  void Track(skin::XPCombo* combo, SettingsField field, std::function<void()> take);
  void Track(skin::text* box, SettingsField field, std::function<void()> take);
  void OpenChild(QWidget* child);
  void ShowAgain();

  CallServer& server_;
  SystemSettings settings_;
  bool loading_ = false;
  QPointer<QWidget> child_;

  skin::XPCombo *combo1_, *combo3_, *combo4_, *combo5_, *combo6_, *combo7_;
  skin::text *text1_, *text2_, *text3_;
  QListWidget* list1_;
  skin::chameleonButton *command1_, *command2_, *command3_, *command4_;
  skin::chameleonButton* chameleonButton1_;
};

// Sets the main window's "系统设置" hook: a press opens a settings window, or brings up the
// one that is open (or the window it opened).
void AttachSettingsWindow(MainWindow& mainWindow);

}  // namespace cafe::server
