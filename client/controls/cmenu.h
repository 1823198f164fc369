// The owner-drawn popup menu of the call client's services: items with an alias, a text, an
// optional 16 x 16 icon, a type and a state, drawn with a coloured left bar and a highlight
// in one of five presets. Ids are given from 0 in the order of AddItem; choosing an item
// reports its id to the SendBuy handler.
#pragma once
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "menumodel.h"

class QMenu;
class QAction;

namespace controls {

class MenuWindow;
class MenuStyle;

// Horizontal and vertical alignment flags of PopupMenu, as the platform numbers them.
constexpr std::uint32_t kAlignCenter = 0x4;
constexpr std::uint32_t kAlignRight = 0x8;
constexpr std::uint32_t kAlignVCenter = 0x10;
constexpr std::uint32_t kAlignBottom = 0x20;

// Raised by AddItem for an alias that an entry already has (an empty alias included).
constexpr std::uint32_t kErrAliasInUse = 0x80040201u;

class cMenu {
 public:
  cMenu();
  ~cMenu();
  cMenu(const cMenu&) = delete;
  cMenu& operator=(const cMenu&) = delete;

  // An empty popup in preset 0; a second call starts a new empty popup.
  void CreateMenu();
  // Throws ControlError kErrAliasInUse, after destroying the menu and emptying the table,
  // when an entry up to the new id has the alias already.
  void AddItem(const QString& itemAlias, const QImage& itemIcon, const QString& itemText,
               std::uint32_t itemType, std::uint32_t itemState);
  // Takes the item out of the popup; its entry stays in the table.
  void DeleteItem(const QString& itemAlias);
  // Shows the popup at the screen point and returns when it closes; a choice is handled
  // before returning (radio items toggle, then "exit" closes every window or the text's
  // id goes to SendBuy). Without a menu nothing is shown.
  void PopupMenu(int x, int y, std::uint32_t align = 0);

  void SetItemIcon(const QString& itemAlias, const QImage& itemIcon);
  QImage GetItemIcon(const QString& itemAlias) const;
  void SetItemText(const QString& itemAlias, const QString& itemText);
  QString GetItemText(const QString& itemAlias) const;
  // The entry's state is replaced; the popup item only gains the bits.
  void SetItemState(const QString& itemAlias, std::uint32_t itemState);
  std::uint32_t GetItemState(const QString& itemAlias) const;

  // Appearance. Setters store the value; LeftBarWidth ignores negatives, LeftBarStyle
  // values outside 0 to 4, and SetStyle applies the preset.
  quintptr hwnd() const;
  void SetHwnd(quintptr) {}
  std::int32_t LeftBarWidth() const { return a_.leftBarWidth; }
  void SetLeftBarWidth(std::int32_t v);
  std::int32_t LeftBarStyle() const { return a_.leftBarStyle; }
  void SetLeftBarStyle(std::int32_t v);
  QImage LeftBarImage() const { return a_.leftBarImage; }
  void SetLeftBarImage(const QImage& v);
  Colour LeftBarStartColor() const { return a_.leftBarStartColor; }
  void SetLeftBarStartColor(Colour v);
  Colour LeftBarEndColor() const { return a_.leftBarEndColor; }
  void SetLeftBarEndColor(Colour v);
  std::int32_t ItemSelectScope() const { return a_.itemSelectScope; }
  void SetItemSelectScope(std::int32_t v);
  Colour ItemTextEnabledColor() const { return a_.itemTextEnabledColor; }
  void SetItemTextEnabledColor(Colour v);
  Colour ItemTextDisabledColor() const { return a_.itemTextDisabledColor; }
  void SetItemTextDisabledColor(Colour v);
  Colour ItemTextSelectColor() const { return a_.itemTextSelectColor; }
  void SetItemTextSelectColor(Colour v);
  std::int32_t ItemIconStyle() const { return a_.itemIconStyle; }
  void SetItemIconStyle(std::int32_t v);
  std::int32_t ItemSelectEdgeStyle() const { return a_.itemSelectEdgeStyle; }
  void SetItemSelectEdgeStyle(std::int32_t v);
  Colour ItemSelectEdgeColor() const { return a_.itemSelectEdgeColor; }
  void SetItemSelectEdgeColor(Colour v);
  std::int32_t ItemSelectFillStyle() const { return a_.itemSelectFillStyle; }
  void SetItemSelectFillStyle(std::int32_t v);
  Colour ItemSelectFillStartColor() const { return a_.itemSelectFillStartColor; }
  void SetItemSelectFillStartColor(Colour v);
  Colour ItemSelectFillEndColor() const { return a_.itemSelectFillEndColor; }
  void SetItemSelectFillEndColor(Colour v);
  Colour BackColor() const { return a_.backColor; }
  void SetBackColor(Colour v);
  std::int32_t SeparatorStyle() const { return a_.separatorStyle; }
  void SetSeparatorStyle(std::int32_t v);
  Colour SeparatorColor() const { return a_.separatorColor; }
  void SetSeparatorColor(Colour v);
  std::int32_t Style() const { return a_.style; }
  void SetStyle(std::int32_t v);

  // Where choices go: SendBuy receives the id of a chosen item with a text; the exit handler
  // runs for the alias "exit" (by default every top-level window is closed).
  void SetSendBuy(std::function<void(std::int32_t)> handler) { sendBuy_ = std::move(handler); }
  void SetExitHandler(std::function<void()> handler) { exit_ = std::move(handler); }

  // What choosing the item with this id does (the popup calls it after it closes).
  void Command(std::int32_t id);

  // The picture of the menu's owner window, the bar of preset 4 (none by default).
  void SetOwnerPicture(const QImage& picture) { ownerPicture_ = picture; }
  // The system's menu-bar height used for measuring (a fixed metric unless changed).
  void SetMenuBarHeight(int pixels) {
    menuBarHeight_ = pixels;
    Remeasure();
  }

  // The popup, for showing it without blocking and for tests; null without a menu.
  QMenu* menu() const;
  const std::vector<MenuItemEntry>& entries() const { return entries_; }
  const MenuAppearance& appearance() const { return a_; }
  int lastItemHeight() const { return lastItemHeight_; }

 private:
  friend class MenuWindow;
  void DestroyMenu();
  void MenuItemCommand(std::int32_t id);
  void Changed();
  void Remeasure();
  int FindAlias(const QString& alias) const;
  MenuItemSize Measure(const QString& text, bool separator);
  int BarTotal() const;

  MenuAppearance a_;
  std::vector<MenuItemEntry> entries_;
  std::vector<std::uint32_t> itemStates_;  // the popup items' own state bits, by id
  std::int32_t itemCount_ = 0;
  int lastItemHeight_ = 0;
  int menuBarHeight_ = kMenuBarHeight;
  QImage ownerPicture_;
  std::function<void(std::int32_t)> sendBuy_;
  std::function<void()> exit_;
  std::unique_ptr<MenuStyle> style_;
  std::unique_ptr<MenuWindow> window_;
};

}  // namespace controls
