/*
 * Puts messages and questions in modal boxes over the parent window, or on standard error where Qt
 * runs without a screen. exec() keeps the caller waiting for the answer while Qt events go on, so
 * other handlers can run before Show or AskYesNo returns.
 */
#include "client/windows/messages.h"

#include <QGuiApplication>

#include "skin/messagebox.h"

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
  // Over the window in use (the goods window while the main window hides).
  skin::makeMessageBox(icon == Icon::kError ? QMessageBox::Critical : QMessageBox::Information,
                       QString::fromStdString(title), QString::fromStdString(text),
                       QMessageBox::Ok, parent_)
      ->exec();
}

bool QtMessages::AskYesNo(const std::string& text, const std::string& title) {
  if (Screenless()) {
    std::cerr << title << ": " << text << " (No)\n";
    return false;
  }
  // Only Yes gives true; any other way of ending the box counts as No.
  return skin::makeMessageBox(QMessageBox::Question, QString::fromStdString(title),
                              QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                              parent_)
             ->exec() == QMessageBox::Yes;
}

}  // namespace cafe::client
