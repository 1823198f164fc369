/*
 * Builds the order window and keeps its basket in step with what is shown. The constructor lays
 * out the widgets and fills the catalogue; from then on the texts in the catalogue rows are the
 * source of names and prices. A double-click passes the selected row's texts to basket_, and
 * ShowBasket redraws the list and total from it after a change. Questions, error messages and the
 * outgoing request go through the main window, which must therefore outlive this one.
 */
#include "client/windows/goods_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include "client/core/requests.h"
#include "client/windows/main_window.h"
#include "platform/core/files.h"
#include "skin/chameleonbutton.h"
#include "skin/vistaform.h"

namespace cafe::client {

using layout::Px;

namespace {

QFont Song(int points, bool bold = false) {
  QFont f(QStringLiteral("宋体"));
  f.setPointSize(points);
  f.setBold(bold);
  return f;
}

QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setFont(Song(9));
  label->setGeometry(geometry);
  return label;
}

// Builds a flat, single-selection table; columns pairs each caption with a width in the same units
// as the layout, so 1500 becomes 100 pixels.
QTreeWidget* AddReportList(QWidget* parent, const QRect& geometry,
                           const std::vector<std::pair<QString, int>>& columns) {
  auto* list = new QTreeWidget(parent);
  list->setGeometry(geometry);
  list->setFont(Song(9));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setColumnCount(static_cast<int>(columns.size()));
  QStringList captions;
  for (const auto& c : columns) captions << c.first;
  list->setHeaderLabels(captions);
  for (std::size_t i = 0; i < columns.size(); ++i)
    list->setColumnWidth(static_cast<int>(i), Px(columns[i].second));
  // Otherwise the last column would be stretched to the list's edge, whatever width was set for
  // it.
  list->header()->setStretchLastSection(false);
  return list;
}

}  // namespace

// There is no Qt parent, which makes this a separate top-level window that stays visible while the
// main window is hidden.
GoodsWindow::GoodsWindow(MainWindow& main) : QWidget(nullptr), main_(main) {
  setObjectName(QStringLiteral("Form2"));
  // The units are fifteenths of a pixel: 5040 / 15 by 5190 / 15 gives 336 by 346 pixels.
  layout::SizeAndCentre(this, 5040, 5190);

  AddLabel(this, QStringLiteral("商品目录:"), QRect(Px(90), Px(450), Px(1500), Px(255)));
  listView1_ = AddReportList(this, QRect(Px(90), Px(720), Px(4860), Px(2040)),
                             {{QStringLiteral("商品名称"), 1500},
                              {QStringLiteral("价格(元)"), 900},
                              {QStringLiteral("商品说明"), 2400}});
  AddLabel(this, QStringLiteral("已购商品:"), QRect(Px(90), Px(2850), Px(1500), Px(255)));
  listView2_ = AddReportList(this, QRect(Px(90), Px(3120), Px(2550), Px(1950)),
                             {{QStringLiteral("商品名称"), 1500}, {QStringLiteral("商品数量"), 900}});
  AddLabel(this, QStringLiteral("价格总计:"), QRect(Px(2820), Px(3120), Px(1500), Px(255)));
  label4_ = new QLabel(this);
  label4_->setObjectName(QStringLiteral("Label4"));
  label4_->setFont(Song(12, true));
  // This is a copy of the label's palette; the red takes effect with setPalette.
  QPalette red = label4_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  label4_->setPalette(red);
  label4_->setGeometry(Px(2820), Px(3420), Px(2100), Px(360));

  chameleonButton2_ = layout::AddButton(this, QStringLiteral("清空重来"),
                                        QRect(Px(2820), Px(4005), Px(2100), Px(405)));
  chameleonButton1_ = layout::AddButton(this, QStringLiteral("确认购买"),
                                        QRect(Px(2820), Px(4590), Px(2100), Px(405)));
  // Mind the numbering: button 2 clears the basket and button 1 sends it.
  connect(chameleonButton2_, &skin::chameleonButton::Click, this, &GoodsWindow::OnClearClick);
  connect(chameleonButton1_, &skin::chameleonButton::Click, this, &GoodsWindow::OnSendClick);
  connect(listView1_, &QTreeWidget::itemDoubleClicked, this,
          &GoodsWindow::OnCatalogueDoubleClick);

  // LoadCatalogue gives the rows top down (the file reversed).
  for (const CatalogueRow& row : LoadCatalogue(FindNoCase(main_.Folder(), "Pay.txt"))) {
    auto* item = new QTreeWidgetItem({QString::fromStdString(row.name),
                                      QString::fromStdString(row.price),
                                      QString::fromStdString(row.description)});
    // The list takes ownership of the item.
    listView1_->addTopLevelItem(item);
  }
  // Called for the empty basket too, so that the total reads 0.00元 from the start.
  ShowBasket();
  vistaForm1_ = layout::AddTitleBar(this, QStringLiteral("购买商品"), false);
}

void GoodsWindow::OnCatalogueDoubleClick() {
  // The row comes from the selection, not from the signal's arguments, so the method can also be
  // called directly once a row is selected.
  const QList<QTreeWidgetItem*> selected = listView1_->selectedItems();
  if (selected.isEmpty()) return;
  const std::string name = selected.front()->text(0).toStdString();
  const std::string price = selected.front()->text(1).toStdString();
  // A price that is no number, such as 三元, is refused here; the return skips the redraw, and list
  // and total stay as they were.
  if (!basket_.Add(name, price)) {
    main_.Messages().Show("商品 " + name + " 的价格 \"" + price + "\" 不是数字, 不能购买!",
                          kInfoTitle, IMessages::Icon::kError);
    return;
  }
  ShowBasket();
}

void GoodsWindow::OnClearClick() {
  if (!main_.Messages().AskYesNo("您确定要清空已购商品清单么?", "清空提示")) return;
  basket_.Clear();
  ShowBasket();
}

void GoodsWindow::OnSendClick() {
  if (!main_.Messages().AskYesNo("您确定要提交已购商品清单?", "购买提示")) return;
  RequestSocket& socket = main_.Socket();
  // The basket is not cleared after sending, so a second confirmed click sends the same order
  // again. An empty basket is sent as well, with a total of 0.00元.
  SendAndReport(socket, main_.Messages(), PurchaseRequest(basket_.Text(), socket.LocalIP()));
}

void GoodsWindow::ShowBasket() {
  // Clearing deletes the old row items, so pointers to them don't survive a redraw.
  listView2_->clear();
  for (const BasketRow& row : basket_.Rows())
    listView2_->addTopLevelItem(new QTreeWidgetItem(
        {QString::fromStdString(row.name), QString::fromStdString(row.QuantityText())}));
  label4_->setText(QString::fromStdString(basket_.TotalText()));
}

void GoodsWindow::closeEvent(QCloseEvent* e) {
  e->accept();
  // The main window was hidden when this one opened; without these calls closing would leave the
  // user with no window.
  main_.show();
  main_.activateWindow();
}

}  // namespace cafe::client
