/*
 * Carries out the manual announcement window's commands. Texts and titles are read from the view
 * when a command runs, checked, and then written to, read from or deleted in the announcement
 * folder, with the list of titles refilled after a change. Failures with files are told in a
 * message box, failures of speech go to the server's error log. The speech component and its
 * settings are shared with the call server, and Unload gives the screen and both timers back to
 * the main window.
 */
#include "server/windows/manual_announcement.h"

#include <filesystem>

#include "server/core/error_set.h"
#include "server/core/helpers.h"
#include "server/settings/announcements.h"
#include "server/settings/text_lines.h"

namespace cafe::server {
namespace fs = std::filesystem;

void ManualAnnouncement::Error(const std::string& text) {
  messages_.Show(text, "错误", IMessageBox::Icon::kError);
}

void ManualAnnouncement::Load() {
  try {
    const fs::path folder = AnnouncementFolder(server_.Folder());
    if (!IsFolder(folder)) fs::create_directory(folder);
  } catch (const std::exception& e) {
    // Without the folder nothing can be saved; the window still speaks typed texts.
    Error(std::string("无法创建播报文件夹 VoiceTxT: ") + e.what());
  }
  // Runs after a failure above too, so the list is still refilled.
  LoadAnnouncementList();
}

void ManualAnnouncement::LoadAnnouncementList() {
  view_.SetTitles(ListAnnouncementTitles(server_.Folder()));
}

// The title is taken over before the file is looked at. When the name is not plain or its file is
// gone, the title box changes but the announcement text stays as it was.
void ManualAnnouncement::OnTitleChosen(const std::string& comboText) {
  if (comboText.empty()) return;
  view_.SetTitle(comboText);
  // A listed name that is not a plain title (say "a..b") can't be addressed safely.
  if (!IsPlainTitle(comboText)) return;
  const fs::path file = AnnouncementFile(server_.Folder(), comboText);
  if (!IsFile(file)) return;
  try {
    view_.SetAnnouncementText(ReadAnnouncement(file));
  } catch (const std::exception& e) {
    Error(std::string("无法读取自定义播报内容: ") + e.what());
  }
}

// The checks stop at the first failure, so the user sees one message at a time. With a blank title
// and a quote in the text, only kNeedBoth appears.
bool ManualAnnouncement::CheckSavable(const std::string& title, const std::string& text) {
  if (IsBlank(title) || IsBlank(text)) {
    Error(manual::kNeedBoth);
  } else if (!IsPlainTitle(title)) {
    Error(manual::kTitleRefused);
  } else if (!IsStorableAnnouncement(text)) {
    Error(manual::kQuoteRefused);
  } else {
    return true;
  }
  return false;
}

void ManualAnnouncement::Save(const std::string& title, const std::string& text,
                              const char* done) {
  try {
    WriteAnnouncement(AnnouncementFile(server_.Folder(), title), text);
  } catch (const std::exception& e) {
    // The typed text stays in the window; nothing is lost.
    Error(manual::kSaveFailed + std::string(e.what()));
    return;
  }
  // Reached only after a successful write. The refill leaves nothing chosen in the list.
  LoadAnnouncementList();
  messages_.Show(done, "提示", IMessageBox::Icon::kInformation);
}

void ManualAnnouncement::OnAdd() {
  const std::string title = view_.Title();
  const std::string text = view_.AnnouncementText();
  // Must come before the title is made into a file path, as only a plain title may name a file in
  // the folder.
  if (!CheckSavable(title, text)) return;
  // Adding must not overwrite a saved announcement; changing one is left to OnModify.
  if (IsFile(AnnouncementFile(server_.Folder(), title))) {
    Error(manual::kTitleExists);
    return;
  }
  Save(title, text, manual::kAdded);
}

void ManualAnnouncement::OnModify() {
  const std::string title = view_.Title();
  if (!messages_.AskYesNo("您确定要修改" + title + "这条自定义播报内容么?", "修改提示")) return;
  // The text is read after the question is answered, and an existing file is no reason to refuse
  // here, unlike in OnAdd.
  const std::string text = view_.AnnouncementText();
  if (CheckSavable(title, text)) Save(title, text, manual::kModified);
}

void ManualAnnouncement::OnDelete() {
  const std::string title = view_.Title();
  if (!messages_.AskYesNo("您确定要删除" + title + "这条自定义播报内容么?", "删除提示")) return;
  if (IsBlank(title)) return;  // no title names no file
  // The title becomes part of the path to delete, so a name with separators or dots must be
  // refused before that path is built.
  if (!IsPlainTitle(title)) {
    Error(manual::kTitleRefused);
    return;
  }
  const fs::path file = AnnouncementFile(server_.Folder(), title);
  if (!IsFile(file)) return;
  std::error_code ec;
  // With the error code passed in, a failed removal comes back as false instead of an exception
  // and ends in a message box.
  if (!fs::remove(file, ec)) {
    Error("无法删除自定义播报内容: " + ec.message());
    return;
  }
  LoadAnnouncementList();
}

void ManualAnnouncement::OnSpeak() {
  if (!messages_.AskYesNo(manual::kSpeakQuestion, "播报提示")) return;
  const std::string text = view_.AnnouncementText();
  if (text.empty()) return;
  try {
    SpeechState& state = server_.Speech();
    SpeechComponent& speech = server_.SpeechInstance();
    // The component is renewed before it is used, here and in Unload. If that throws, the error is
    // logged and nothing is spoken.
    speech.Renew();
    speech.Speak(text, state.volume, state.speed, state.VoiceNumber());
  } catch (const std::exception& e) {
    server_.Errors().WriteErrorLog(places::kManual, e);
  }
}

void ManualAnnouncement::OnEmpty() {
  if (messages_.AskYesNo(manual::kEmptyQuestion, "清空提示")) view_.SetAnnouncementText("");
}

void ManualAnnouncement::Unload() {
  try {
    SpeechComponent& speech = server_.SpeechInstance();
    speech.Renew();
    speech.Instance().StopSpeaking();
  } catch (const std::exception& e) {
    // The queue must come back even when the component can't be made.
    server_.Errors().WriteErrorLog(places::kManual, e);
  }
  // These steps stand outside the try block so that they run whatever happened to the speech.
  // Restarting the timers undoes the stop made by the main window's Command2 handler; without it
  // the queue would stay halted.
  view_.HideWindow();
  server_.View().ShowAndRaise();
  server_.Timer1().Start();
  server_.Timer2().Start();
}

}  // namespace cafe::server
