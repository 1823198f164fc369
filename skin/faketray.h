// A tray icon for tests: records what the title bar does with it and answers popups with a
// preset choice.
#pragma once

#include "tray.h"

namespace skin {

class FakeTray : public TrayIcon {
 public:
  bool available = true;
  bool shown = false;
  int adds = 0, removes = 0, popups = 0;
  QString tip;
  int choice = 0;  // what the next popup returns
  TrayMenu lastMenu;

  bool isAvailable() const override { return available; }
  void add(const QIcon&, const QString& t) override {
    ++adds;
    shown = true;
    tip = t;
  }
  void remove() override {
    ++removes;
    shown = false;
  }
  bool isShown() const override { return shown; }
  int popup(const TrayMenu& menu, const QPoint&, QWidget*) override {
    ++popups;
    lastMenu = menu;
    return choice;
  }
  void fire(TrayActivation a) { activated(a); }
};

}  // namespace skin
