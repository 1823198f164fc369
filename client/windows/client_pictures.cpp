// Renders the client's windows on a sample data folder into PNG files of FOLDER, for
// looking at them: main.png, menu.png, goods.png. Binds the client's port while it runs.
#include <QApplication>
#include <QMenu>
#include <QTreeWidget>

#include <filesystem>
#include <iostream>

#include "client/windows/goods_window.h"
#include "client/windows/main_window.h"
#include "client/windows/test_support.h"

namespace {

// Stands in for message boxes: text goes to stderr and Show returns at once, so no dialog waits
// for a click. Questions are answered with no, which leaves confirmed actions such as clearing or
// sending undone.
class Silent : public cafe::client::IMessages {
 public:
  void Show(const std::string& text, const std::string& title, Icon) override {
    std::cerr << title << ": " << text << "\n";
  }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

bool Save(QWidget* w, const std::filesystem::path& file) {
  w->show();
  // Lets the pending show and layout events run before the widget is grabbed.
  QApplication::processEvents();
  const bool ok = w->grab().save(QString::fromStdString(file.string()));
  if (!ok) std::cerr << "client_pictures: cannot write " << file << "\n";
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: client_pictures FOLDER\n";
    return 2;
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(out);
  QApplication app(argc, argv);
  using cafe::client::testing::WriteGbLines;
  cafe::testing::TempDir dir;
  WriteGbLines(dir / "ServerIP.INI", "[服务器]\n服务器IP=127.0.0.1\n");
  WriteGbLines(dir / "Client.INI", "[呼号设置]\n\n127.0.0.1=12号机\n");
  WriteGbLines(dir / "Sel.txt", "需要饮料\n需要打印\n需要耳机\n");
  WriteGbLines(dir / "Info.txt", "欢迎光临本网吧!\n有事请按呼叫网管,\n或选择所需服务.\n");
  WriteGbLines(dir / "Pay.txt", "可乐|3|冰镇可乐\n雪 碧|2.5|500ml\n方便面|4.5|红烧牛肉\n");

  Silent messages;
  cafe::client::MainWindow window(dir.path(), cafe::client::RepeatLimit(dir / "Data.Dat"), messages);
  if (!window.Load()) return 1;
  bool ok = Save(&window, out / "main.png");
  if (QMenu* menu = window.ServiceMenu().menu()) {
    // popup returns at once, where exec would block until the menu closes and leave nothing to
    // grab.
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    menu->setActiveAction(menu->actions().at(1));
    QApplication::processEvents();
    // The save stands before "&& ok" so that it runs even when an earlier picture failed.
    ok = menu->grab().save(QString::fromStdString((out / "menu.png").string())) && ok;
    menu->close();
  }
  window.OnBuyClick();
  cafe::client::GoodsWindow* goods = window.Goods();
  // The catalogue is the file reversed, so row 0 costs 4.5 and row 2 costs 3: the basket shows two
  // goods and a total of 4.5 + 3 + 3 = 10.5.
  for (int row : {0, 2, 2}) {
    // The handler reads the selected row, so the row is made current first.
    goods->Catalogue()->setCurrentItem(goods->Catalogue()->topLevelItem(row));
    goods->OnCatalogueDoubleClick();
  }
  ok = Save(goods, out / "goods.png") && ok;
  return ok ? 0 : 1;
}
