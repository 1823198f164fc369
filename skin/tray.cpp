/*
 * Keeps a list of menu items, shows it as a Qt popup menu and drives a desktop tray icon through
 * an interface that can be swapped. An item travels from TrayMenu into a TrayQMenu built afresh
 * for each popup, with its id as action data, and the chosen id comes back. Icon activations reach
 * the owner through activated(), and makeTrayIcon takes its icons from one replaceable factory
 * shared by the whole program.
 */
#include "tray.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>

namespace skin {
namespace {

constexpr const char* kInert = "skinInert";

// A menu whose inert items look enabled but cannot be chosen.
class TrayQMenu : public QMenu {
 public:
  using QMenu::QMenu;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Swallowing the release leaves the menu open with nothing chosen; a disabled action would
    // turn grey instead.
    if (QAction* a = actionAt(e->position().toPoint()); a && a->property(kInert).toBool()) return;
    QMenu::mouseReleaseEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    const bool choose = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (choose && activeAction() && activeAction()->property(kInert).toBool()) return;
    QMenu::keyPressEvent(e);
  }
};

TrayFactory& factorySlot() {
  static TrayFactory f = [] { return std::unique_ptr<TrayIcon>(new QtTrayIcon); };
  return f;
}

}  // namespace

void TrayMenu::setDefault(int id) {
  for (auto& it : items_) it.isDefault = false;
  if (TrayMenuItem* it = find(id)) it->isDefault = true;
}

TrayMenuItem* TrayMenu::find(int id) {
  for (auto& it : items_)
    if (it.id == id) return &it;
  return nullptr;
}

QtTrayIcon::QtTrayIcon() = default;
QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayIcon::add(const QIcon& icon, const QString& tip) {
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>();
    // Connected once: remove() only hides the icon, so a later add() reuses the object and its
    // handler.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::DoubleClick) activated(TrayActivation::LeftDoubleClick);
      else if (r == QSystemTrayIcon::Context) activated(TrayActivation::RightButtonUp);
    });
  }
  icon_->setIcon(icon);
  icon_->setToolTip(tip);
  icon_->show();
}

void QtTrayIcon::remove() {
  if (icon_) icon_->hide();
}

bool QtTrayIcon::isShown() const { return icon_ && icon_->isVisible(); }

int QtTrayIcon::popup(const TrayMenu& menu, const QPoint& screenPos, QWidget* owner) {
  TrayQMenu m(owner);
  for (const TrayMenuItem& it : menu.items()) {
    if (it.separator) {
      m.addSeparator();
      continue;
    }
    QAction* a = m.addAction(it.caption);
    a->setData(it.id);
    if (it.checked) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    if (it.state == TrayItemGreyed) a->setEnabled(false);
    if (it.state == TrayItemInert) a->setProperty(kInert, true);
    if (it.isDefault) m.setDefaultAction(a);
  }
  QAction* chosen = m.exec(screenPos);
  // 0 stands for a dismissed menu, so an item with id 0 could not be told from it.
  return chosen ? chosen->data().toInt() : 0;
}

QString trayTip(const QString& caption) {
  QString out;
  int bytes = 0;
  for (const QChar ch : caption) {
    // A character outside ASCII counts as two bytes: 63 letters fit, but of two-byte characters
    // only 31, as the 32nd would make 64.
    const int n = ch.unicode() < 0x80 ? 1 : 2;
    if (bytes + n > 63) break;
    bytes += n;
    out += ch;
  }
  return out;
}

TrayFactory setTrayFactory(TrayFactory factory) {
  TrayFactory old = std::move(factorySlot());
  factorySlot() = std::move(factory);
  return old;
}

std::unique_ptr<TrayIcon> makeTrayIcon() { return factorySlot()(); }

}  // namespace skin
