/*
 * Passes each line to the view in its colour, clearing the view whenever the count reaches 200.
 */
#include "server/core/call_log.h"

namespace cafe::server {

Rgb ColourForCode(int code) {
  switch (code) {
    case 2: return {0, 0, 255};
    case 3: return {156, 88, 0};
    case 4: return {255, 0, 0};
    case 5: return {50, 100, 0};
    default: return {0, 0, 0};
  }
}

void CallLog::AppendLogLine(const std::string& text, int colourCode) {
  if (++count_ >= 200) {
    // The 200th line itself is shown but not counted.
    count_ = 0;
    view_.ClearLog();
  }
  view_.AppendLine(text, ColourForCode(colourCode), 9);
}

}  // namespace cafe::server
