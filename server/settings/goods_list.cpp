/*
 * Keeps the goods rows in memory and moves them to and from a text file with one record per line.
 * Add and Change both go through Check before touching a row, so a refused edit alters nothing;
 * Load does not use Check and filters out repeated names only. Load puts each record on top while
 * Save writes from the top, so loading and saving once reverses the order in the file.
 */
#include "server/settings/goods_list.h"

#include "common/read_all.h"
#include "platform/core/textfile.h"
#include "server/core/helpers.h"
#include "server/settings/data_file.h"

namespace cafe {
namespace fs = std::filesystem;

std::string GoodsRefusalMessage(GoodsRefusal r) {
  switch (r) {
    case GoodsRefusal::kDuplicate: return "已经存在该商品了!";
    case GoodsRefusal::kEmptyName: return "请输入商品名称!";
    case GoodsRefusal::kBadCharacter: return "商品名称、价格和说明中不能含有逗号、双引号或竖线!";
    case GoodsRefusal::kNone: break;
  }
  return {};
}

// The name is tested for emptiness first, so an empty name wins over a bad price. self is compared
// by address and must point into rows_; nullptr exempts no row.
GoodsRefusal GoodsList::Check(const std::string& name, const std::string& price,
                              const std::string& description, const GoodsRow* self) const {
  if (name.empty()) return GoodsRefusal::kEmptyName;
  for (const std::string* field : {&name, &price, &description})
    if (field->find_first_of(",\"|") != std::string::npos) return GoodsRefusal::kBadCharacter;
  for (const GoodsRow& row : rows_)
    if (&row != self && (row.key == name || row.name == name)) return GoodsRefusal::kDuplicate;
  return GoodsRefusal::kNone;
}

GoodsRefusal GoodsList::Add(const std::string& name, const std::string& price,
                            const std::string& description) {
  const GoodsRefusal r = Check(name, price, description, nullptr);
  if (r == GoodsRefusal::kNone) rows_.insert(rows_.begin(), GoodsRow{name, name, price, description});
  return r;
}

GoodsRefusal GoodsList::Change(std::size_t index, const std::string& name,
                               const std::string& price, const std::string& description) {
  if (index >= rows_.size()) return GoodsRefusal::kNone;  // no row selected: nothing happens
  GoodsRow& row = rows_[index];
  const GoodsRefusal r = Check(name, price, description, &row);
  if (r == GoodsRefusal::kNone) {
    // The key is left alone, so the old name stays taken until the row is removed or the list is
    // reloaded.
    row.name = name;
    row.price = price;
    row.description = description;
  }
  return r;
}

void GoodsList::Remove(std::size_t index) {
  if (index < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
}

int GoodsList::Load(const fs::path& payTxt) {
  rows_.clear();
  if (!server::IsFile(payTxt)) return 0;
  TextReader in(payTxt);
  int skipped = 0;
  while (!in.Eof()) {
    // Input stops at a comma as well as at the line end, so one line can yield several records.
    const std::string record = in.Input();
    if (record.empty()) continue;  // a blank line carries no record
    const std::string name = ReadPart3(record, 1);
    bool listed = false;
    // Comparing keys is enough here: the list was cleared, so each row's key still equals its
    // name.
    for (const GoodsRow& row : rows_) listed = listed || row.key == name;
    if (listed) {
      ++skipped;
      continue;
    }
    rows_.insert(rows_.begin(), GoodsRow{name, name, ReadPart3(record, 2), ReadPart3(record, 3)});
  }
  return skipped;
}

void GoodsList::Save(const fs::path& payTxt) const {
  ReplaceTextFile(payTxt, [&](TextWriter& out) {
    // The key is not stored; after a rename, the next load takes the new name as key.
    for (const GoodsRow& row : rows_) out.PrintLine(row.name + "|" + row.price + "|" + row.description);
  });
}

}  // namespace cafe
