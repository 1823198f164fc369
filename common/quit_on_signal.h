// SIGTERM and SIGINT end the program the way its own exit does: the event loop quits, the
// windows unload and the process ends with status 0.
#pragma once

namespace cafe {

// Call once, right after the QCoreApplication exists; a signal that comes before the event
// loop runs ends it as soon as it starts.
void QuitEventLoopOnSignals();

}  // namespace cafe
