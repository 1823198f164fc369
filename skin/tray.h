// The notification-area icon of a window and its popup menu, behind an interface of ours so
// that the windows can be tested with a fake; QtTrayIcon is the real one.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QSystemTrayIcon;

namespace skin {

// Item states as the windows pass them.
enum TrayItemState { TrayItemEnabled = 0, TrayItemInert = 1, TrayItemGreyed = 2 };

struct TrayMenuItem {
  int id = 0;
  QString caption;
  bool separator = false;
  bool checked = false;
  bool isDefault = false;
  int state = TrayItemEnabled;  // 1 cannot be chosen but looks normal; 2 cannot and looks grey
};

// The popup menu: items in the order they were added.
class TrayMenu {
 public:
  void add(const TrayMenuItem& item) { items_.push_back(item); }
  // Marks one item (by id) as the only default one.
  void setDefault(int id);
  TrayMenuItem* find(int id);
  const std::vector<TrayMenuItem>& items() const { return items_; }

 private:
  std::vector<TrayMenuItem> items_;
};

enum class TrayActivation { LeftDoubleClick, RightButtonUp };

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Whether the desktop has a notification area at all.
  virtual bool isAvailable() const = 0;
  virtual void add(const QIcon& icon, const QString& tip) = 0;
  virtual void remove() = 0;
  virtual bool isShown() const = 0;
  // Shows the menu at a screen position and waits; the chosen item's id, 0 when dismissed.
  virtual int popup(const TrayMenu& menu, const QPoint& screenPos, QWidget* owner) = 0;

  void setActivationHandler(std::function<void(TrayActivation)> handler) { handler_ = std::move(handler); }

 protected:
  void activated(TrayActivation a) {
    if (handler_) handler_(a);
  }

 private:
  std::function<void(TrayActivation)> handler_;
};

class QtTrayIcon : public TrayIcon {
 public:
  QtTrayIcon();
  ~QtTrayIcon() override;
  bool isAvailable() const override;
  void add(const QIcon& icon, const QString& tip) override;
  void remove() override;
  bool isShown() const override;
  int popup(const TrayMenu& menu, const QPoint& screenPos, QWidget* owner) override;

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
};

// The tip shown over the icon: the caption cut to what 63 bytes of the system code page hold.
QString trayTip(const QString& caption);

// Makes the tray icons of newly created title bars; tests install a fake. Returns the old one.
using TrayFactory = std::function<std::unique_ptr<TrayIcon>()>;
TrayFactory setTrayFactory(TrayFactory factory);
std::unique_ptr<TrayIcon> makeTrayIcon();

}  // namespace skin
