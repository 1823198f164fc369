// The call server "服务端": start-up (single instance, speech component install), then the
// main window. Option --folder DIR sets the data folder (default: the executable's folder).
#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "common/endpoints.h"
#include "common/quit_on_signal.h"
#include "platform/core/files.h"
#include "platform/core/instance.h"
#include "platform/speech/saytext.h"
#include "server/core/error_set.h"
#include "server/music/music_controls.h"
#include "server/windows/main_window.h"
#include "server/windows/manual_window.h"
#include "server/windows/settings_window.h"
#include "skin/messagebox.h"

namespace {

bool Headless() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder = cafe::ProgramFolder();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
      folder = std::filesystem::absolute(argv[++i]);
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "usage: 服务端 [--folder DIR]\n";
      return 0;
    }
  }
  QApplication app(argc, argv);
  // From here on a signal ends the program at its next event-loop turn.
  cafe::QuitEventLoopOnSignals();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "服务端: no such folder: " << folder << "\n";
    return 2;
  }

  cafe::SingleInstance instance(cafe::InstanceLockName());
  if (!instance.IsFirst()) {
    const QString text = QStringLiteral("请不要重复运行Halvio语音呼叫系统!");
    if (Headless()) {
      std::cerr << text.toStdString() << "\n";
    } else {
      skin::makeMessageBox(QMessageBox::Information, QStringLiteral("错误提示"), text,
                           QMessageBox::Ok, nullptr)
          ->exec();
    }
    return 0;
  }

  // This is the only instance, so no save is under way: what a save left behind is stale.
  for (const char* sub : {"", "Client", "VoiceTxT"})
    cafe::RemoveStaleTemporaries(cafe::FindNoCase(folder, sub));

  cafe::server::SystemClock clock;
  // The component file ships beside the executable, whatever the data folder.
  std::string installError;
  if (!cafe::speech::InstallComponent(cafe::ProgramFolder(), installError)) {
    cafe::server::ErrorLog(folder, clock)
        .WriteErrorLog(cafe::server::places::kStartup, installError, 0);
  }

  cafe::server::QtMessageBox messages;
  cafe::server::MainWindow window(
      folder, [](std::string& error) { return cafe::speech::CreateSayText(error); }, messages,
      clock);
  messages.SetParent(&window);
  // The music player attaches here, before the load.
  auto* music = new cafe::server::music::MusicControls(
      folder, window.Server().Errors(), window.PlayList(), window.MusicVolumeLabel(),
      {window.MusicButton(1), window.MusicButton(2), window.MusicButton(3), window.MusicButton(4),
       window.MusicButton(5), window.MusicButton(6)},
      &window);
  window.Server().SetMusicSteps(music->Player());
  cafe::server::AttachSettingsWindow(window);
  QPointer<cafe::server::ManualAnnouncementWindow> manual;
  cafe::server::AttachManualAnnouncementWindow(window, manual);
  window.Load();
  window.show();
  const int status = app.exec();
  delete manual;
  return status;
}
