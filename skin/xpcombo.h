// XPCombo: the combo box of the settings windows. A locked combo takes its text only from its
// list; an editable one also takes a typed text. Change comes with every change of the text,
// typed or chosen.
#pragma once

#include <QComboBox>

#include <cstdint>

namespace skin {

class XPCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit XPCombo(QWidget* parent = nullptr);

  void AddItem(const QString& item) { addItem(item); }
  void Clear();
  QString Text() const { return currentText(); }
  // On a locked combo the text must be one of the items (false otherwise, nothing changes).
  bool SetText(const QString& t);
  // -1 when nothing is chosen.
  std::int32_t ListIndex() const;
  bool SetListIndex(std::int32_t i);
  bool Locked() const { return !isEditable(); }
  void SetLocked(bool on);
  std::int32_t ListCount() const { return count(); }

 signals:
  void Change();

 private:
  QString lastText_;
};

}  // namespace skin
