// The goods window's report list: a tree widget with the three goods columns, kept row for
// row with a GoodsList, each item carrying its row's key.
#pragma once
#include <filesystem>
#include <string>

#include "server/settings/goods_list.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace cafe::server {

class GoodsListView {
 public:
  // Clears the view and gives it the columns "商品名称", "商品价格(单位为元)", "商品说明".
  explicit GoodsListView(QTreeWidget& view);

  const GoodsList& List() const { return list_; }
  QTreeWidget& View() const { return view_; }

  // Loads Pay.txt (its records in reverse order); the count of records skipped as repeats.
  int Load(const std::filesystem::path& payTxt);
  // Adds a row on top; the refusal leaves the list unchanged.
  GoodsRefusal Add(const std::string& name, const std::string& price,
                   const std::string& description);
  // Changes or removes the selected row; nothing happens without one.
  GoodsRefusal ChangeSelected(const std::string& name, const std::string& price,
                              const std::string& description);
  void RemoveSelected();
  // The selected row, nullptr when none.
  const GoodsRow* Selected() const;
  // The item of the row keyed `key`, nullptr when none.
  QTreeWidgetItem* Item(const std::string& key) const;
  void Save(const std::filesystem::path& payTxt) const { list_.Save(payTxt); }

 private:
  int SelectedIndex() const;
  void ShowRow(QTreeWidgetItem& item, const GoodsRow& row) const;

  QTreeWidget& view_;
  GoodsList list_;
};

}  // namespace cafe::server
