// The goods window "销售设置" (Form6): the goods list of Pay.txt with add, change and remove;
// its save button writes the file and closes it.
#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "server/core/ports.h"
#include "server/windows/goods_list_view.h"
#include "server/windows/settings_form.h"

class QTreeWidget;

namespace cafe::server {

// Design size: 7830 x 5460 twips.
inline constexpr int kGoodsWidthTwips = 7830;
inline constexpr int kGoodsHeightTwips = 5460;

class GoodsWindow : public SettingsForm {
 public:
  // onClosed runs once the file is saved and the window is going away.
  GoodsWindow(std::filesystem::path folder, IMessageBox& messages, std::function<void()> onClosed);

  void Load();

  void OnListClick();  // ListView1 Click: the selected row into the text boxes
  void OnAdd();        // "加入商品"
  void OnChange();     // "修改商品"
  void OnRemove();     // "删除商品"

  GoodsListView& Goods() { return *goods_; }
  QTreeWidget* ListView() const { return listView1_; }
  skin::text* TextBox(int n) const { return texts_.at(n - 1); }  // text1..text3
  // chameleonButton1 "加入商品", 2 "修改商品", 3 "删除商品", 4 "保存设置".
  skin::chameleonButton* Button(int n) const { return buttons_.at(n - 1); }
  // Set by every change of the name, cleared by a successful add.
  bool NameChanged() const { return nameChanged_; }

 protected:
  // "保存设置" closes the window, which writes Pay.txt. A failed save shows why and keeps
  // the window open.
  bool Save() override;

 private:
  void ShowRefusal(GoodsRefusal refusal);

  std::filesystem::path folder_;
  IMessageBox& messages_;
  bool nameChanged_ = false;

  QTreeWidget* listView1_;
  std::unique_ptr<GoodsListView> goods_;
  std::array<skin::text*, 3> texts_{};
  std::array<skin::chameleonButton*, 4> buttons_{};
};

}  // namespace cafe::server
