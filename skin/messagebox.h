// The modal message boxes of both programs: Chinese button texts, and placed over the window
// in use rather than over a hidden one.
#pragma once

#include <QMessageBox>

#include <memory>

namespace skin {

// The window a message box belongs over: the active window; else `preferred` while it is
// shown; else none, which centres the box on the screen.
QWidget* messageOwner(QWidget* preferred);

// A box with its buttons reading 确定, 是, 否 and 取消, owned as messageOwner says.
std::unique_ptr<QMessageBox> makeMessageBox(QMessageBox::Icon icon, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QWidget* preferred);

}  // namespace skin
