// The goods order window: the catalogue of Pay.txt, a basket filled by double-clicking
// goods, the running total, and the purchase request sent through the main window's socket.
#pragma once
#include <QWidget>

#include "client/core/basket.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace skin {
class VistaForm;
class chameleonButton;
}  // namespace skin

namespace cafe::client {

class MainWindow;

class GoodsWindow : public QWidget {
  Q_OBJECT

 public:
  // Reads the catalogue afresh from the main window's data folder; the basket starts empty.
  explicit GoodsWindow(MainWindow& main);

  // With a goods row selected: one more of it in the basket and its price added to the total.
  void OnCatalogueDoubleClick();
  void OnClearClick();
  void OnSendClick();

  QTreeWidget* Catalogue() const { return listView1_; }
  QTreeWidget* BasketList() const { return listView2_; }
  QLabel* Total() const { return label4_; }
  skin::chameleonButton* ClearButton() const { return chameleonButton2_; }
  skin::chameleonButton* SendButton() const { return chameleonButton1_; }
  skin::VistaForm* TitleBar() const { return vistaForm1_; }
  const Basket& Contents() const { return basket_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void ShowBasket();

  MainWindow& main_;
  Basket basket_;
  skin::VistaForm* vistaForm1_;
  QTreeWidget* listView1_;
  QTreeWidget* listView2_;
  QLabel* label4_;
  skin::chameleonButton* chameleonButton2_;
  skin::chameleonButton* chameleonButton1_;
};

}  // namespace cafe::client
