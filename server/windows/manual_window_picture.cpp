// Writes pictures of the manual announcement window, drawn offscreen, into a folder: as it
// opens over a few saved announcements, and with one of them chosen.
//   manual_window_picture FOLDER
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

#include "platform/core/codepage.h"
#include "server/core/test_fakes.h"
#include "server/windows/main_window.h"
#include "server/windows/manual_window.h"
#include "skin/xpcombo.h"

// Returns 2 for a wrong argument count, 1 when the folder or a picture can't be written, and 0
// otherwise.
int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin as it is constructed. A
  // platform already set in the environment is kept; an empty value counts as unset.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: manual_window_picture FOLDER\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir data;
  if (!QDir().mkpath(dir.path()) || !data.isValid()) {
    std::fprintf(stderr, "manual_window_picture: cannot create %s\n", argv[1]);
    return 1;
  }
  namespace fs = std::filesystem;
  // The temporary folder stands for the program folder. It is declared before the windows, so it
  // is removed after they are gone.
  const fs::path folder = data.path().toStdString();
  fs::create_directory(folder / "VoiceTxT");
  const std::pair<const char*, const char*> saved[] = {
      {"早班", "请注意,早班开始,请各位网管到前台交接."}, {"晚班", "晚班的同事请到前台签到."}};
  // Each file holds one quoted field and a line end, in code-page bytes. Binary mode writes the
  // bytes unchanged, and each stream closes within its own turn, so the files are complete before
  // Load lists them.
  for (const auto& [title, text] : saved)
    std::ofstream(folder / "VoiceTxT" / (std::string(title) + ".txt"), std::ios::binary)
        << cafe::FromUtf8(std::string("\"") + text + "\"\r\n");

  using namespace cafe::server;
  testing::FakeClock clock;
  testing::FakeMessages messages;
  testing::SpeechRecord speech;
  MainWindow main(folder, testing::FakeSpeechFactory(speech), messages, clock);
  ManualAnnouncementWindow form(main.Server(), &messages);
  form.Load();
  form.show();
  QApplication::processEvents();

  bool ok = true;
  // Pending events run first so that the picture shows the current state. A failed write is
  // remembered in ok, and the next picture is still tried.
  auto save = [&](const QString& name) {
    QApplication::processEvents();
    const QString path = dir.filePath(name);
    if (!form.grab().toImage().save(path)) {
      std::fprintf(stderr, "manual_window_picture: cannot write %s\n", qPrintable(path));
      ok = false;
    }
  };
  save(QStringLiteral("form3-open.png"));
  // Setting the combo's text raises Change, so the logic fills the title and text as it does for a
  // user's choice.
  form.XPCombo1()->SetText(QStringLiteral("早班"));
  save(QStringLiteral("form3-chosen.png"));
  return ok ? 0 : 1;
}
