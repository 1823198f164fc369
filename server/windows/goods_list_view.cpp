/*
 * Keeps a tree widget and a goods list in step, so that top-level item i always shows row i of the
 * list. Changes go to the list first, and the view follows only when the list accepts them. The
 * selection is turned into an index that serves both sides, so sorting the view or editing its
 * items from elsewhere would make changes hit the wrong row.
 */
#include "server/windows/goods_list_view.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "server/windows/settings_form.h"

namespace cafe::server {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// One role serves two purposes: column keys on the header item, and the row's key in column 0 of
// each item.
constexpr int kKeyRole = Qt::UserRole;

}  // namespace

GoodsListView::GoodsListView(QTreeWidget& view) : view_(view) {
  view_.clear();
  view_.setColumnCount(3);
  view_.setHeaderLabels({QStringLiteral("商品名称"), QStringLiteral("商品价格(单位为元)"),
                         QStringLiteral("商品说明")});
  const int widths[] = {2300, 1800, 3400};
  const char* keys[] = {"UserName", "UserPay", "UserTxT"};
  for (int i = 0; i < 3; ++i) {
    view_.setColumnWidth(i, TwipsToPx(widths[i]));
    view_.headerItem()->setData(i, kKeyRole, QString::fromLatin1(keys[i]));
  }
  view_.setRootIsDecorated(false);
  view_.setItemsExpandable(false);
  view_.setSelectionMode(QAbstractItemView::SingleSelection);
  view_.setAllColumnsShowFocus(true);
  view_.header()->setStretchLastSection(false);
}

void GoodsListView::ShowRow(QTreeWidgetItem& item, const GoodsRow& row) const {
  item.setData(0, kKeyRole, Q(row.key));
  item.setText(0, Q(row.name));
  item.setText(1, Q(row.price));
  item.setText(2, Q(row.description));
}

int GoodsListView::Load(const std::filesystem::path& payTxt) {
  view_.clear();
  const int skipped = list_.Load(payTxt);
  // Constructing an item with the view as parent appends it and gives the view ownership, so items
  // follow the order of Rows().
  for (const GoodsRow& row : list_.Rows()) ShowRow(*new QTreeWidgetItem(&view_), row);
  return skipped;
}

GoodsRefusal GoodsListView::Add(const std::string& name, const std::string& price,
                                const std::string& description) {
  const GoodsRefusal r = list_.Add(name, price, description);
  if (r != GoodsRefusal::kNone) return r;
  // Created without a parent, because a parent would append it at the bottom; the accepted row is
  // read from the front of the list and so belongs at index 0.
  auto* item = new QTreeWidgetItem;
  ShowRow(*item, list_.Rows().front());
  view_.insertTopLevelItem(0, item);
  return r;
}

int GoodsListView::SelectedIndex() const {
  const QList<QTreeWidgetItem*> selected = view_.selectedItems();
  return selected.isEmpty() ? -1 : view_.indexOfTopLevelItem(selected.front());
}

GoodsRefusal GoodsListView::ChangeSelected(const std::string& name, const std::string& price,
                                           const std::string& description) {
  const int i = SelectedIndex();
  // No selection gives the same kNone as a successful change, so callers cannot tell the two
  // apart.
  if (i < 0) return GoodsRefusal::kNone;
  const auto index = static_cast<std::size_t>(i);
  const GoodsRefusal r = list_.Change(index, name, price, description);
  if (r == GoodsRefusal::kNone) ShowRow(*view_.topLevelItem(i), list_.Rows()[index]);
  return r;
}

void GoodsListView::RemoveSelected() {
  const int i = SelectedIndex();
  if (i < 0) return;
  list_.Remove(static_cast<std::size_t>(i));
  // takeTopLevelItem hands ownership back to the caller, hence the delete.
  delete view_.takeTopLevelItem(i);
  // Qt may select a neighbour when the current item goes; without this, a second removal would
  // delete a row the user never picked.
  view_.clearSelection();
}

const GoodsRow* GoodsListView::Selected() const {
  const int i = SelectedIndex();
  // The pointer leads into the list's own storage, so use or copy it before the list changes.
  return i < 0 ? nullptr : &list_.Rows()[static_cast<std::size_t>(i)];
}

QTreeWidgetItem* GoodsListView::Item(const std::string& key) const {
  const QString k = Q(key);
  for (int i = 0; i < view_.topLevelItemCount(); ++i)
    if (view_.topLevelItem(i)->data(0, kKeyRole).toString() == k) return view_.topLevelItem(i);
  return nullptr;
}

}  // namespace cafe::server
