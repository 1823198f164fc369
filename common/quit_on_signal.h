// SIGTERM and SIGINT end the program the way its own exit does: the event loop quits, the
// windows unload and the process ends with status 0.
#pragma once

namespace cafe {

// Call once, after the QCoreApplication exists.
void QuitEventLoopOnSignals();

}  // namespace cafe
