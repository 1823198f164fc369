#include "client/windows/messages.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>

namespace cafe::client {
namespace {

// Over the window in use (the goods window while the main window hides).
QWidget* Owner(QWidget* fallback) {
  QWidget* active = QApplication::activeWindow();
  return active ? active : fallback;
}

bool Screenless() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

}  // namespace

void QtMessages::Show(const std::string& text, const std::string& title, Icon icon) {
  if (Screenless()) {
    std::cerr << title << ": " << text << "\n";
    return;
  }
  const QString t = QString::fromStdString(title), m = QString::fromStdString(text);
  if (icon == Icon::kError)
    QMessageBox::critical(Owner(parent_), t, m);
  else
    QMessageBox::information(Owner(parent_), t, m);
}

bool QtMessages::AskYesNo(const std::string& text, const std::string& title) {
  if (Screenless()) {
    std::cerr << title << ": " << text << " (No)\n";
    return false;
  }
  return QMessageBox::question(Owner(parent_), QString::fromStdString(title),
                               QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace cafe::client
