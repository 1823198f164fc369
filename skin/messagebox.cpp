/*
 * Builds Qt message boxes with Chinese captions: makeMessageBox takes its parent from
 * messageOwner, then relabels the standard buttons the caller chose.
 */
#include "messagebox.h"

#include <QAbstractButton>
#include <QApplication>

namespace skin {

QWidget* messageOwner(QWidget* preferred) {
  if (QWidget* active = QApplication::activeWindow()) return active;
  // Qt still counts a minimised window as visible, so it has to be ruled out separately.
  if (preferred && preferred->isVisible() && !preferred->isMinimized()) return preferred;
  return nullptr;
}

std::unique_ptr<QMessageBox> makeMessageBox(QMessageBox::Icon icon, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QWidget* preferred) {
  auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, messageOwner(preferred));
  const struct {
    QMessageBox::StandardButton button;
    const char* caption;
  } captions[] = {{QMessageBox::Ok, "确定"}, {QMessageBox::Yes, "是"},
                  {QMessageBox::No, "否"}, {QMessageBox::Cancel, "取消"}};
  // button() gives null for a button the box lacks; kinds outside this table keep Qt's own text.
  for (const auto& c : captions)
    if (QAbstractButton* b = box->button(c.button)) b->setText(QString::fromUtf8(c.caption));
  return box;
}

}  // namespace skin
