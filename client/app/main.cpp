// The call client "客户端". Options: --folder DIR, the data folder (default: the executable's
// folder); --state FILE, the repeat-limit file (default: $CAFE_CLIENT_STATE, else the per-user
// state folder).
#include <QApplication>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "client/core/repeat_limit.h"
#include "client/windows/main_window.h"
#include "client/windows/messages.h"
#include "common/quit_on_signal.h"
#include "platform/core/files.h"

int main(int argc, char** argv) {
  std::filesystem::path folder = cafe::ProgramFolder();
  std::filesystem::path state = cafe::client::DefaultRepeatFile();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
      folder = std::filesystem::absolute(argv[++i]);
    } else if (std::strcmp(argv[i], "--state") == 0 && i + 1 < argc) {
      state = std::filesystem::absolute(argv[++i]);
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "usage: 客户端 [--folder DIR] [--state FILE]\n";
      return 0;
    } else {
      std::cerr << "客户端: unknown option " << argv[i] << " (try --help)\n";
      return 2;
    }
  }
  QApplication app(argc, argv);
  // From here on a signal ends the program at its next event-loop turn.
  cafe::QuitEventLoopOnSignals();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "客户端: no such folder: " << folder << "\n";
    return 2;
  }

  cafe::client::QtMessages messages;
  cafe::client::MainWindow window(folder, cafe::client::RepeatLimit(state), messages);
  messages.SetParent(&window);
  if (!window.Load()) return 1;
  window.SetOnUnload([] { QCoreApplication::quit(); });
  window.show();
  return app.exec();
}
