/*
 * Drives a QComboBox in two modes, with the editable state of the base class as the switch between
 * them. Choosing an item goes through setCurrentIndex. Qt's currentTextChanged then leads to
 * Change, unless the text equals the last one reported.
 */
#include "xpcombo.h"

#include "fonts.h"

#include <QLineEdit>

namespace skin {

XPCombo::XPCombo(QWidget* parent) : QComboBox(parent) {
  installFontSubstitutes();
  setEditable(false);
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (t == lastText_) return;
    lastText_ = t;
    emit Change();
  });
}

void XPCombo::Clear() {
  clear();
  if (isEditable()) clearEditText();
}

bool XPCombo::SetText(const QString& t) {
  if (isEditable()) {
    // No match gives index -1, so a typed text that is in no item leaves none chosen.
    setCurrentIndex(findText(t, Qt::MatchExactly));
    setEditText(t);
    return true;
  }
  const int i = findText(t, Qt::MatchExactly);
  if (i < 0) return false;
  setCurrentIndex(i);
  return true;
}

std::int32_t XPCombo::ListIndex() const {
  const int i = currentIndex();
  // A typed text that is not the chosen item's means nothing is chosen.
  if (isEditable() && i >= 0 && itemText(i) != currentText()) return -1;
  return i;
}

bool XPCombo::SetListIndex(std::int32_t i) {
  if (i < -1 || i >= count()) return false;
  setCurrentIndex(i);
  return true;
}

void XPCombo::SetLocked(bool on) {
  const QString keep = currentText();
  setEditable(!on);
  if (!on) {
    setInsertPolicy(QComboBox::NoInsert);
    setEditText(keep);
  }
}

}  // namespace skin
