// The coloured call log of the main window: a line count that empties the log before every
// 200th line, and the colour codes of the log lines.
#pragma once
#include <cstdint>
#include <string>

namespace cafe::server {

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// 2 blue, 3 brown, 4 red, 5 green, any other code black.
Rgb ColourForCode(int code);

// What the log box does; the window implements it with a rich-text box.
class ICallLogView {
 public:
  virtual ~ICallLogView() = default;
  virtual void ClearLog() = 0;
  // Appends text (plain text, never markup; "\r\n" inside breaks the line) in the colour and
  // point size, then a line break, and leaves the caret at the end.
  virtual void AppendLine(const std::string& text, Rgb colour, int pointSize) = 0;
};

class CallLog {
 public:
  explicit CallLog(ICallLogView& view) : view_(view) {}
  void AppendLogLine(const std::string& text, int colourCode);
  int LineCount() const { return count_; }

 private:
  ICallLogView& view_;
  std::int16_t count_ = 0;
};

}  // namespace cafe::server
