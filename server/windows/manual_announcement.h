// The manual announcement window's logic: the saved announcements of the VoiceTxT folder,
// speaking a typed text at once, and handing the queue back to the main window on close.
// Free of Qt; the window forwards its events here.
#pragma once
#include <string>
#include <vector>

#include "server/core/call_server.h"
#include "server/core/ports.h"

namespace cafe::server {

// The window as the logic sees it. Texts are UTF-8; the announcement text has CR LF line ends.
class IManualView {
 public:
  virtual ~IManualView() = default;
  virtual std::string AnnouncementText() const = 0;  // Text1
  virtual void SetAnnouncementText(const std::string& crlfText) = 0;
  virtual std::string Title() const = 0;  // text2
  virtual void SetTitle(const std::string& title) = 0;
  // Refills XPCombo1 with nothing chosen.
  virtual void SetTitles(const std::vector<std::string>& titles) = 0;
  virtual void HideWindow() = 0;
};

namespace manual {
inline constexpr const char* kNeedBoth = "请正确输入播报内容及标题!";
inline constexpr const char* kTitleExists = "已经存在该播报内容的标题!";
inline constexpr const char* kAdded = "添加新的自定义播报内容成功!";
inline constexpr const char* kModified = "修改自定义播报内容成功!";
inline constexpr const char* kSpeakQuestion = "您确定要播报当前自定义内容么?";
inline constexpr const char* kEmptyQuestion = "您确定要清空当前自定义播报内容么?";
// A title names a file of VoiceTxT, and a double quote would end the stored field early.
inline constexpr const char* kTitleRefused = "播报标题不能含有 \\ / : * ? \" < > | 或 .. 等字符!";
inline constexpr const char* kQuoteRefused = "播报内容不能含有双引号(\"), 请改用其他符号!";
inline constexpr const char* kSaveFailed = "自定义播报内容保存失败: ";
}  // namespace manual

class ManualAnnouncement {
 public:
  ManualAnnouncement(CallServer& server, IManualView& view, IMessageBox& messages)
      : server_(server), view_(view), messages_(messages) {}

  void Load();  // creates VoiceTxT when missing, lists the titles
  void LoadAnnouncementList();
  void OnTitleChosen(const std::string& comboText);  // XPCombo1 Change
  void OnAdd();     // "添加"
  void OnModify();  // "修改"
  void OnDelete();  // "删除"
  void OnSpeak();   // "语音播报"
  void OnEmpty();   // "清空播报"
  // Stops the speech, hides this window, shows the main window and restarts both its timers.
  void Unload();

 private:
  // Shows the refusal and returns false when the title and text cannot be saved.
  bool CheckSavable(const std::string& title, const std::string& text);
  void Save(const std::string& title, const std::string& text, const char* done);
  void Error(const std::string& text);

  CallServer& server_;
  IManualView& view_;
  IMessageBox& messages_;
};

}  // namespace cafe::server
