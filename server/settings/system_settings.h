// The settings window's load and save: SysTem.ini, the service list, the advertisement text
// and the start-with-login value. Free of Qt; the window shows Values() and forwards edits.
#pragma once
#include <bitset>
#include <filesystem>
#include <string>
#include <vector>

#include "server/core/error_set.h"
#include "server/core/speech.h"

namespace cafe::server {

inline constexpr const char* kDesignCallText = "号机器,需要网管帮助";
inline constexpr const char* kRunValueName = "语音呼叫系统";

struct SettingsValues {
  bool startWithLogin = false;              // XPCombo1 "开启" / "关闭"
  std::string adSwitch;                     // XPCombo3
  std::string adInterval;                   // XPCombo4
  std::vector<std::string> voices;          // XPCombo5's items
  int voiceIndex = -1;                      // XPCombo5's selected index
  std::string speed;                        // XPCombo6 "0".."10"
  std::string volume;                       // XPCombo7 "1".."10", a tenth of the stored value
  std::string defaultCall = kDesignCallText;  // text2
  std::vector<std::string> services;        // List1
  std::string adText;                       // text3
};

// The values a save may write: each one the load read and accepted, or the user set. The
// default call text is always written: the box always shows one.
enum class SettingsField {
  kStartWithLogin, kAdText, kServices, kAdSwitch, kAdInterval, kVoice, kSpeed, kVolume,
  kDefaultCall, kCount
};

struct SettingsMessage {
  std::string text, title;
  bool error = false;  // error icon, else information
};

class SystemSettings {
 public:
  // programName: the program's file name without extension, as the start-with-login value
  // names it.
  SystemSettings(std::filesystem::path folder, std::string programName, const ErrorLog& errors,
                 SpeechComponent& speech);

  SettingsValues& Values() { return values_; }
  // The start-with-login value: program folder + "/" + program name + ".EXE".
  std::string RunValue() const;

  // Fills Values() in the window's load order; an error is logged under "系统设置载入"
  // and ends the load, leaving the later values as they were. The default call text is read
  // first, whatever happens to the rest. running: the speech state in use, shown for a speed
  // or volume that SysTem.ini does not hold.
  void Load(const SpeechState* running = nullptr);
  // The user changed a field in the window.
  void MarkSet(SettingsField field) { set_.set(static_cast<std::size_t>(field)); }
  bool IsSet(SettingsField field) const { return set_.test(static_cast<std::size_t>(field)); }
  // The load got past the voice list, so the speed and volume lists are filled.
  bool VoicesListed() const { return voicesListed_; }

  // "添 加": the message to show. Clears `text` when the item is already listed.
  SettingsMessage AddService(std::string& text);
  void RemoveService(int index);

  // "保 存": writes in the window's order and updates the running speech state. Nothing
  // is written when the interval is refused. false with the message to show when the save
  // cannot be done; the window then stays open.
  bool Save(SpeechState& state, SettingsMessage& failure);

 private:
  std::filesystem::path folder_;
  std::string programName_;
  const ErrorLog& errors_;
  SpeechComponent& speech_;
  SettingsValues values_;
  std::bitset<static_cast<std::size_t>(SettingsField::kCount)> set_;
  bool voicesListed_ = false;
};

}  // namespace cafe::server
