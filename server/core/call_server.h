// The logic of the call server's main window: load, datagram intake, the announcement queue
// with its tick, the advertisement pause, the two announcement switches, the tray commands,
// exit and unload. Free of Qt; the window forwards its events here.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/core/call_log.h"
#include "server/core/clock.h"
#include "server/core/data_cache.h"
#include "server/core/error_set.h"
#include "server/core/ports.h"
#include "server/core/speech.h"

namespace cafe::server {

inline constexpr int kQueueTickMs = 10000;
// Longer than any request a client sends, a basket of a hundred long goods names included.
inline constexpr std::size_t kMaxDatagramBytes = 8192;
// About 80 minutes of announcements.
inline constexpr std::size_t kMaxQueuedRequests = 500;
inline constexpr int kAdvertisementPauseMs = 60000;
// While the port cannot be bound, the bind is tried again this often.
inline constexpr int kBindRetryMs = 10000;

struct CallServerParts {
  std::filesystem::path folder;  // the program (data) folder
  IClock& clock;
  ITimer& timer1;  // queue tick, 10 s
  ITimer& timer2;  // pause after an advertisement, 60 s
  ICallLogView& logView;
  IMainView& view;
  IMessageBox& messages;
  IDatagramSocket& socket;
  SpeechComponent& speech;
  ITimer* bindRetry = nullptr;  // kBindRetryMs; without it a failed bind is not tried again
};

class CallServer {
 public:
  explicit CallServer(const CallServerParts& parts);

  // Replace the recording title bar and the no-op music steps; before Load.
  void SetTitleBar(ITitleBar& titleBar) { titleBar_ = &titleBar; }
  void SetMusicSteps(IMusicSteps& music) { music_ = &music; }

  // Main window events.
  void Load();
  // One datagram (code-page bytes) from sourceAddress (dotted IPv4). A request counts only
  // when its own address field names the address it came from.
  void OnDatagram(std::string_view bytes, const std::string& sourceAddress);
  void OnQueueTick();                       // Timer1
  void OnPauseEnd();                        // Timer2
  void OnBindRetry();                       // the bind retry timer
  void OnCallSwitch();                      // Command1
  void OnServiceSwitch();                   // Command5
  void OnExitButton();                      // Command4
  void OnTrayCommand(int id);               // VistaForm1 Execute
  void Unload();

  // Used by the other windows.
  const std::filesystem::path& Folder() const { return folder_; }
  SpeechState& Speech() { return speechState_; }
  SpeechComponent& SpeechInstance() { return speech_; }
  ITimer& Timer1() { return timer1_; }
  ITimer& Timer2() { return timer2_; }
  const ErrorLog& Errors() const { return errors_; }
  IClock& Clock() { return clock_; }
  IMessageBox& Messages() { return messages_; }
  IMainView& View() { return view_; }

  // State, for the window and tests.
  bool CallSwitchOn() const { return callSwitch_; }
  bool ServiceSwitchOn() const { return serviceSwitch_; }
  const std::deque<std::string>& Queue() const { return queue_; }
  LocalTime LastAdvertisement() const { return lastAdvertisement_; }
  CallLog& Log() { return log_; }
  ITitleBar& TitleBar() { return *titleBar_; }

 private:
  std::string SenderNumber(const std::string& key, const std::string& source);
  std::string Now() const;
  void ApplyShowRule();
  void ShowSwitches();
  bool SpeakAdvertisementIfDue();
  void Say(const std::string& text);
  void Enqueue(std::string request);
  // The reason when the port could not be bound (the retry timer then runs), else "".
  std::string BindOrRetry();

  std::filesystem::path folder_;
  IClock& clock_;
  ITimer& timer1_;
  ITimer& timer2_;
  CallLog log_;
  IMainView& view_;
  IMessageBox& messages_;
  IDatagramSocket& socket_;
  SpeechComponent& speech_;
  ITimer* bindRetry_;
  ErrorLog errors_;
  ClientRules rules_;
  ServiceList services_;
  RecordingTitleBar recordingTitleBar_;
  IMusicSteps noMusic_;
  ITitleBar* titleBar_ = &recordingTitleBar_;
  IMusicSteps* music_ = &noMusic_;

  SpeechState speechState_;
  bool callSwitch_ = true;
  bool serviceSwitch_ = true;
  std::string command1_ = "语音播报(关)";
  std::string command5_ = "服务播报(关)";
  std::string label2_, label3_;
  LocalTime lastAdvertisement_{};
  std::deque<std::string> queue_;
  bool queueFullRecorded_ = false;
  std::optional<FileStamp> badAdvertisement_;  // Ad.txt as it was when it could not be read
};

}  // namespace cafe::server
