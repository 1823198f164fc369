// Fakes of the call server's ports for tests: clock, timers, views, message box, socket and
// speech component. Usable by the tests of every window built on the call server.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "server/core/call_log.h"
#include "server/core/clock.h"
#include "server/core/ports.h"
#include "server/core/speech.h"

namespace cafe::server::testing {

// Time stands still until a test sets or advances now.
class FakeClock : public IClock {
 public:
  LocalTime Now() override { return now; }
  LocalTime now = MakeLocalTime(2026, 12, 18, 10, 0, 50);
};

// Keeps only the running flag and never fires; a test calls the tick handler itself.
class FakeTimer : public ITimer {
 public:
  explicit FakeTimer(bool running = false) : running(running) {}
  void Start() override { running = true; }
  void Stop() override { running = false; }
  bool IsRunning() const override { return running; }
  bool running;
};

// Holds the lines since the last ClearLog. The point size is kept for the last line only, and
// clearing does not reset it.
class FakeLogView : public ICallLogView {
 public:
  struct Line {
    std::string text;
    Rgb colour;
  };
  void ClearLog() override { lines.clear(); }
  void AppendLine(const std::string& text, Rgb colour, int pointSize) override {
    lines.push_back({text, colour});
    lastPointSize = pointSize;
  }
  std::vector<Line> lines;
  int lastPointSize = 0;
};

// Keeps the texts of the last ShowSwitches and the state of the window.
class FakeView : public IMainView {
 public:
  void ShowSwitches(const std::string& c1, const std::string& l2, const std::string& c5,
                    const std::string& l3) override {
    command1 = c1, label2 = l2, command5 = c5, label3 = l3;
  }
  // shown counts the calls, so a test can tell a second raise from a window that was visible
  // already.
  void ShowAndRaise() override { ++shown, visible = true; }
  void HideWindow() override { visible = false; }
  // Returns to the caller, so the code after the call still runs in a test.
  void EndProgram() override { ended = true; }
  std::string command1, label2, command5, label3;
  int shown = 0;
  bool visible = true;
  bool ended = false;
};

// Records each message as "title: text" without its icon. A question returns at once with answer,
// which is Yes until a test changes it.
class FakeMessages : public IMessageBox {
 public:
  void Show(const std::string& text, const std::string& title, Icon) override {
    shown.push_back(title + ": " + text);
  }
  bool AskYesNo(const std::string& text, const std::string& title) override {
    asked.push_back(title + ": " + text);
    return answer;
  }
  std::vector<std::string> shown, asked;
  bool answer = true;
};

class FakeSocket : public IDatagramSocket {
 public:
  void Bind(std::uint16_t port) override {
    // Thrown before the port is stored, so boundPort stays 0 when the first Bind fails.
    if (failBind) throw RuntimeError(10048, "地址已被使用");
    boundPort = port;
  }
  void Close() override { closed = true; }
  int boundPort = 0;
  bool failBind = false;
  bool closed = false;
};

// Records what every instance it makes is asked to do.
struct SpeechRecord {
  // The arguments of one Speak, in the order in which ISayText takes them.
  struct Call {
    std::string text;
    int flag, volume, speed, voice;
  };
  std::vector<Call> spoken;
  // Counts successful creations only; a failed one leaves it as it was.
  int created = 0;
  int stops = 0;
  bool failCreation = false;
  std::vector<std::string> voices = {"普通话", "English"};
};

// Writes into a record outside itself, so what was spoken outlives the instance when
// SpeechComponent::Renew replaces it.
class FakeSayText : public speech::ISayText {
 public:
  explicit FakeSayText(SpeechRecord& record) : record_(record) {}
  void Speak(const std::string& text, int flag, int volume, int speed, int voice) override {
    record_.spoken.push_back({text, flag, volume, speed, voice});
  }
  int GetVoiceCount() override { return static_cast<int>(record_.voices.size()); }
  // The index is 1-based: 1 gives "普通话", 2 "English"; 0 or 3 makes at() throw std::out_of_range.
  std::string GetVoiceName(int index) override { return record_.voices.at(index - 1); }
  void StopSpeaking() override { ++record_.stops; }

 private:
  SpeechRecord& record_;
};

// The factory and its instances hold the record by reference, so the record must outlive them.
// failCreation is read at each call, so a test can let one creation succeed and the next fail.
inline SayTextFactory FakeSpeechFactory(SpeechRecord& record) {
  return [&record](std::string& error) -> std::unique_ptr<speech::ISayText> {
    if (record.failCreation) {
      error = "component not registered";
      return nullptr;
    }
    ++record.created;
    return std::make_unique<FakeSayText>(record);
  };
}

}  // namespace cafe::server::testing
