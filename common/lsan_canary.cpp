// A program that loses a heap block inside a Qt slot and then ends normally: the leak check
// at exit must report it, with this file's function on the stack.
#include <QCoreApplication>
#include <QTimer>

namespace {

char* volatile g_block = nullptr;

void PlantedLeakInASlot() {
  g_block = new char[100];
  g_block = nullptr;  // the only pointer to it is gone
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [] {
    PlantedLeakInASlot();
    QCoreApplication::exit(0);
  });
  timer.start(0);
  return app.exec();
}
