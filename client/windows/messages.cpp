#include "client/windows/messages.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <iostream>

namespace cafe::client {
namespace {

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
    QMessageBox::critical(parent_, t, m);
  else
    QMessageBox::information(parent_, t, m);
}

bool QtMessages::AskYesNo(const std::string& text, const std::string& title) {
  if (Screenless()) {
    std::cerr << title << ": " << text << " (No)\n";
    return false;
  }
  return QMessageBox::question(parent_, QString::fromStdString(title),
                               QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace cafe::client
