/*
 * Keeps a table of menu entries indexed by id and shows them in a popup whose items carry those
 * ids as action data. Measuring and painting both read the table: the style asks the menu for each
 * item's size, and the popup draws every item from its entry. A choice travels from the popup's
 * blocking call to Command, which toggles radio items and then runs the exit or send handler.
 * CreateMenu must come before AddItem for an item to appear in the popup.
 */
#include "cmenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include "controlerror.h"
#include "cp936len.h"
#include "menudraw.h"

namespace controls {

// Sizes of the popup: items as the menu measures them, no margins, our border.
class MenuStyle : public QProxyStyle {
 public:
  // QProxyStyle takes ownership of the Fusion base, so the metrics not overridden here are the
  // same on every desktop.
  explicit MenuStyle(std::function<QSize(const QStyleOptionMenuItem&)> measure)
      : QProxyStyle(QStyleFactory::create("Fusion")), measure_(std::move(measure)) {}

  // The panel width is also the offset paintEvent uses to turn item geometry into client
  // coordinates, so the two must stay equal. The zero margins let the first item start right at
  // the frame.
  int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override {
    switch (m) {
      case PM_MenuPanelWidth: return kMenuFrameWidth;
      case PM_MenuHMargin:
      case PM_MenuVMargin:
      case PM_MenuDesktopFrameWidth:
      case PM_MenuTearoffHeight: return 0;
      default: return QProxyStyle::pixelMetric(m, opt, w);
    }
  }
  QSize sizeFromContents(ContentsType t, const QStyleOption* opt, const QSize& s,
                         const QWidget* w) const override {
    // Replaces the size QMenu worked out itself; s is not used for menu items.
    if (t == CT_MenuItem)
      if (auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) return measure_(*mi);
    return QProxyStyle::sizeFromContents(t, opt, s, w);
  }
  int styleHint(StyleHint h, const QStyleOption* opt, const QWidget* w,
                QStyleHintReturn* r) const override {
    switch (h) {
      // The platform's menus let a disabled item be highlighted; it draws as disabled.
      case SH_Menu_AllowActiveAndDisabled: return 1;
      // Without scrolling, QMenu wraps a popup that is too tall for the screen into columns.
      case SH_Menu_FlashTriggeredItem:
      case SH_Menu_FadeOutOnHide:
      case SH_Menu_Scrollable: return 0;
      default: return QProxyStyle::styleHint(h, opt, w, r);
    }
  }

 private:
  // Calls back into the cMenu that built the style, so the style must not outlive it.
  std::function<QSize(const QStyleOptionMenuItem&)> measure_;
};

// The popup itself: measures through the entry table and draws every item itself.
class MenuWindow : public QMenu {
 public:
  explicit MenuWindow(cMenu* owner) : owner_(owner) {}

  // Searches by id, not position: after a deletion the remaining items move up but keep their ids.
  QAction* actionOf(std::int32_t id) const {
    for (QAction* a : actions())
      if (a->data().toInt() == id) return a;
    return nullptr;
  }

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    const int id = action->data().toInt();
    // The style measures option->text, so the entry's text is put there to make the width follow
    // the table.
    if (id >= 0 && static_cast<std::size_t>(id) < owner_->entries_.size())
      option->text = owner_->entries_[static_cast<std::size_t>(id)].text;
  }

  void paintEvent(QPaintEvent*) override {
    QImage window(size(), QImage::Format_RGB32);
    window.fill(skin::toQColor(skin::sys::Menu));
    DrawMenuFrame(window);
    const int fw = kMenuFrameWidth;
    // Items are drawn on a second image that begins inside the frame, so no item can paint over
    // the border. The size is clamped to zero for a window smaller than its frame.
    QImage client(std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw),
                  QImage::Format_RGB32);
    client.fill(skin::toQColor(skin::sys::Menu));
    const int total = owner_->BarTotal();
    for (QAction* a : actions()) {
      const int id = a->data().toInt();
      if (id < 0 || static_cast<std::size_t>(id) >= owner_->entries_.size()) continue;
      // An item at (3, 22), 93 wide and 6 high, becomes the rectangle 0, 19, 93, 25 with a frame
      // of 3. Right and bottom are exclusive here, unlike QRect::right() and bottom().
      const QRect g = actionGeometry(a).translated(-fw, -fw);
      const skin::Rect r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
      DrawMenuItem(client, font(), owner_->a_, owner_->entries_[static_cast<std::size_t>(id)], r,
                   a == activeAction(), total);
    }
    QPainter p(this);
    p.drawImage(0, 0, window);
    p.drawImage(fw, fw, client);
  }

 private:
  // Not owned; the cMenu owns this window and so outlives it.
  cMenu* owner_;
};

cMenu::cMenu() = default;

// Defined here because MenuStyle and MenuWindow are incomplete types in the header.
cMenu::~cMenu() { DestroyMenu(); }

void cMenu::DestroyMenu() {
  window_.reset();
  entries_.clear();
  itemStates_.clear();
}

void cMenu::CreateMenu() {
  window_.reset();
  // The style is made once and kept for later popups. QWidget::setStyle takes no ownership, so
  // style_ is declared before window_ and is destroyed after it.
  if (!style_)
    style_ = std::make_unique<MenuStyle>(
        [this](const QStyleOptionMenuItem& o) {
          const MenuItemSize s = Measure(o.text, o.menuItemType == QStyleOptionMenuItem::Separator);
          return QSize(s.width + kMenuCheckAllowance, s.height);
        });
  window_ = std::make_unique<MenuWindow>(this);
  window_->setStyle(style_.get());
  // The system's menu font on the target machines.
  window_->setFont(QFont(QStringLiteral("宋体"), 9));
  ApplyMenuPreset(a_, 0, ownerPicture_);
}

QMenu* cMenu::menu() const { return window_.get(); }

// The popup's address as a number, usable as an identity and 0 without a menu; it is not a native
// window handle.
quintptr cMenu::hwnd() const { return reinterpret_cast<quintptr>(window_.get()); }

void cMenu::AddItem(const QString& itemAlias, const QImage& itemIcon, const QString& itemText,
                    std::uint32_t itemType, std::uint32_t itemState) {
  const std::int32_t id = itemCount_;
  QAction* action = nullptr;
  if (window_) {
    action = new QAction(itemText, window_.get());
    action->setData(id);
    action->setSeparator(itemType & kMftSeparator);
    action->setEnabled(!(itemState & kMfsDisabled));
    window_->addAction(action);
  }
  const auto idx = static_cast<std::size_t>(id);
  if (entries_.size() <= idx) entries_.resize(idx + 1);
  if (itemStates_.size() <= idx) itemStates_.resize(idx + 1);
  // The new slot already exists and is blank during this search, and the loop includes it, so an
  // empty alias always matches and is refused. The comparison is case-sensitive.
  for (std::size_t i = 0; i <= idx; ++i) {
    if (entries_[i].alias == itemAlias) {
      DestroyMenu();
      throw ControlError(kErrAliasInUse, "cMenu", "菜单项别名相同.");
    }
  }
  // Filled only after the alias check, and the count moves on last, so a refused item uses up no
  // id.
  entries_[idx] = MenuItemEntry{itemIcon, itemAlias, itemText, itemType, itemState};
  itemStates_[idx] = itemState;
  itemCount_ = id + 1;
}

int cMenu::FindAlias(const QString& alias) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].alias == alias) return static_cast<int>(i);
  return -1;
}

// Only the action goes. Keeping the entry leaves the ids of later items equal to their table
// indexes.
void cMenu::DeleteItem(const QString& itemAlias) {
  const int id = FindAlias(itemAlias);
  if (id < 0 || !window_) return;
  if (QAction* a = window_->actionOf(id)) {
    window_->removeAction(a);
    delete a;
  }
}

void cMenu::PopupMenu(int x, int y, std::uint32_t align) {
  if (!window_) return;
  // The size is needed before showing, because alignment shifts the top left corner. For a 99 x 50
  // popup at (300, 200), right and bottom give (201, 150), and both centre flags give (251, 175).
  // Right wins over centre, and bottom over vertical centre.
  const QSize s = window_->sizeHint();
  QPoint at(x, y);
  if (align & kAlignRight)
    at.rx() -= s.width();
  else if (align & kAlignCenter)
    at.rx() -= s.width() / 2;
  if (align & kAlignBottom)
    at.ry() -= s.height();
  else if (align & kAlignVCenter)
    at.ry() -= s.height() / 2;
  QAction* chosen = window_->exec(at);
  // exec returns null when the popup closes without a choice, and then no handler runs.
  if (chosen) Command(chosen->data().toInt());
}

void cMenu::Command(std::int32_t id) {
  if (id < 0 || static_cast<std::size_t>(id) >= entries_.size()) return;
  MenuItemEntry& e = entries_[static_cast<std::size_t>(id)];
  // Only a state of exactly kMfsChecked turns off; any other value, such as checked and disabled
  // together, becomes kMfsChecked. The toggle precedes the handler, so a handler reading the state
  // sees the new one.
  if (e.isRadio()) e.state = e.state == kMfsChecked ? 0 : kMfsChecked;
  Changed();
  MenuItemCommand(id);
}

// Relies on Command for the range check. The alias "exit" is tested first, so such an item never
// reaches sendBuy_, whatever its text.
void cMenu::MenuItemCommand(std::int32_t id) {
  const MenuItemEntry& e = entries_[static_cast<std::size_t>(id)];
  if (e.alias == QLatin1String("exit")) {
    if (exit_)
      exit_();
    else
      QApplication::closeAllWindows();
  } else if (!e.text.isEmpty() && sendBuy_) {
    sendBuy_(id);
  }
}

void cMenu::SetItemIcon(const QString& itemAlias, const QImage& itemIcon) {
  const int id = FindAlias(itemAlias);
  if (id < 0) return;
  entries_[static_cast<std::size_t>(id)].icon = itemIcon;
  Changed();
}

QImage cMenu::GetItemIcon(const QString& itemAlias) const {
  const int id = FindAlias(itemAlias);
  return id < 0 ? QImage() : entries_[static_cast<std::size_t>(id)].icon;
}

void cMenu::SetItemText(const QString& itemAlias, const QString& itemText) {
  const int id = FindAlias(itemAlias);
  if (id < 0) return;
  entries_[static_cast<std::size_t>(id)].text = itemText;
  // The popup's own string follows, so that its access keys match what is drawn.
  if (window_)
    if (QAction* a = window_->actionOf(id)) a->setText(itemText);
  Changed();
}

QString cMenu::GetItemText(const QString& itemAlias) const {
  const int id = FindAlias(itemAlias);
  return id < 0 ? QString() : entries_[static_cast<std::size_t>(id)].text;
}

void cMenu::SetItemState(const QString& itemAlias, std::uint32_t itemState) {
  const int id = FindAlias(itemAlias);
  if (id < 0) return;
  const auto idx = static_cast<std::size_t>(id);
  entries_[idx].state = itemState;
  // Bits gather by OR: disabled and then 0 leaves the entry at 0, while the item stays disabled.
  itemStates_[idx] |= itemState;
  if (window_)
    if (QAction* a = window_->actionOf(id)) a->setEnabled(!(itemStates_[idx] & kMfsDisabled));
  Changed();
}

// An unknown alias reads as 0, the same as an entry with no state bits.
std::uint32_t cMenu::GetItemState(const QString& itemAlias) const {
  const int id = FindAlias(itemAlias);
  return id < 0 ? 0 : entries_[static_cast<std::size_t>(id)].state;
}

// Text is counted in code page 936 bytes. Eight bytes at menu bar height 19 with a bar of 20 give
// 8 x 7.6 + 20 = 80.8, so 81 wide. Each call also records the height that BarTotal uses.
MenuItemSize cMenu::Measure(const QString& text, bool separator) {
  const MenuItemSize s =
      MeasureMenuItem(Cp936ByteLength(text), separator, menuBarHeight_, a_.leftBarWidth);
  lastItemHeight_ = s.height;
  return s;
}

// Height of the left bar over all items: two text items of 19 and a separator make 19 + 6 + 19 =
// 44.
int cMenu::BarTotal() const {
  const std::size_t k =
      std::min(entries_.size(), window_ ? static_cast<std::size_t>(window_->actions().size()) : 0);
  int total = 0;
  for (std::size_t i = 0; i < k; ++i) total += entries_[i].isSeparator() ? 6 : lastItemHeight_;
  return total;
}

// Only schedules a repaint; a change that affects item sizes needs Remeasure.
void cMenu::Changed() {
  if (window_) window_->update();
}

void cMenu::Remeasure() {
  // The popup measures its items again after a style change.
  if (!window_) return;
  // QMenu caches item geometry and drops it on this event. Sending is synchronous, so the event
  // can live on the stack.
  QEvent e(QEvent::StyleChange);
  QApplication::sendEvent(window_.get(), &e);
  window_->update();
}

void cMenu::SetLeftBarWidth(std::int32_t v) {
  if (v < 0) return;
  a_.leftBarWidth = v;
  // The bar width is part of every item's width, so a repaint alone would leave the old sizes.
  Remeasure();
}
void cMenu::SetLeftBarStyle(std::int32_t v) {
  if (v < 0 || v > 4) return;
  a_.leftBarStyle = v;
  Changed();
}
void cMenu::SetStyle(std::int32_t v) {
  ApplyMenuPreset(a_, v, ownerPicture_);
  // A preset can bring another bar width, so the items are measured again.
  Remeasure();
}

// These values change only the drawing, not the measure, so a repaint is enough. They are stored
// without a range check.
#define CMENU_SETTER(Name, field, Type) \
  void cMenu::Set##Name(Type v) {       \
    a_.field = v;                       \
    Changed();                          \
  }
CMENU_SETTER(LeftBarImage, leftBarImage, const QImage&)
CMENU_SETTER(LeftBarStartColor, leftBarStartColor, Colour)
CMENU_SETTER(LeftBarEndColor, leftBarEndColor, Colour)
CMENU_SETTER(ItemSelectScope, itemSelectScope, std::int32_t)
CMENU_SETTER(ItemTextEnabledColor, itemTextEnabledColor, Colour)
CMENU_SETTER(ItemTextDisabledColor, itemTextDisabledColor, Colour)
CMENU_SETTER(ItemTextSelectColor, itemTextSelectColor, Colour)
CMENU_SETTER(ItemIconStyle, itemIconStyle, std::int32_t)
CMENU_SETTER(ItemSelectEdgeStyle, itemSelectEdgeStyle, std::int32_t)
CMENU_SETTER(ItemSelectEdgeColor, itemSelectEdgeColor, Colour)
CMENU_SETTER(ItemSelectFillStyle, itemSelectFillStyle, std::int32_t)
CMENU_SETTER(ItemSelectFillStartColor, itemSelectFillStartColor, Colour)
CMENU_SETTER(ItemSelectFillEndColor, itemSelectFillEndColor, Colour)
CMENU_SETTER(BackColor, backColor, Colour)
CMENU_SETTER(SeparatorStyle, separatorStyle, std::int32_t)
CMENU_SETTER(SeparatorColor, separatorColor, Colour)
#undef CMENU_SETTER

}  // namespace controls
