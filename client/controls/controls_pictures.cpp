// Writes pictures of the client controls, drawn offscreen, into a folder: a frame of each
// type and the open service menu in the client's preset.
//   controls_pictures FOLDER
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>

#include <cstdio>

#include "cmenu.h"
#include "wwxpframe.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: controls_pictures FOLDER\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(dir.path())) {
    std::fprintf(stderr, "controls_pictures: cannot create %s\n", argv[1]);
    return 1;
  }
  bool ok = true;
  auto save = [&](const QImage& img, const QString& name) {
    const QString path = dir.filePath(name);
    if (!img.save(path)) {
      std::fprintf(stderr, "controls_pictures: cannot write %s\n", qPrintable(path));
      ok = false;
    }
  };

  // The information frame of the client's main window, and the same in types 1 and 2.
  const QFont font(QStringLiteral("宋体"), 9);
  for (int type = 1; type <= 3; ++type) {
    controls::WwXpFrame frame(nullptr, QStringLiteral("WwXpFrame1"));
    frame.resize(240, 120);
    frame.SetFont(font);
    frame.SetCaption(QStringLiteral(" 提示信息  "));
    frame.SetFrameType(type);
    if (type == 3) {
      frame.SetBackColor(14084079);
      frame.SetForeColor(192);
      frame.SetFrameColor(8421504);
      frame.SetBKEndColor(16711680);
    }
    save(frame.image(), QStringLiteral("frame-type-%1.png").arg(type));
  }

  // The service menu as the client builds it, the second item highlighted.
  controls::cMenu menu;
  menu.CreateMenu();
  menu.SetStyle(1);
  for (const char* line : {"需要饮料", "需要打印", "需要结账"}) {
    const QString text = QStringLiteral("12号机") + QString::fromUtf8(line);
    menu.AddItem(text, {}, text, 0, 0);
  }
  QMenu* popup = menu.menu();
  popup->popup(QPoint(40, 40));
  popup->setActiveAction(popup->actions().at(1));
  save(popup->grab().toImage(), QStringLiteral("service-menu.png"));
  popup->hide();
  return ok ? 0 : 1;
}
