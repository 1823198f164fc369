// The goods list of the goods window: rows keyed by the name each was loaded or added with,
// new rows on top, saved to Pay.txt as "name|price|description" lines from top to bottom.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace cafe {

struct GoodsRow {
  std::string key;  // the name the row was loaded or added with; a rename keeps it
  std::string name, price, description;
};

enum class GoodsRefusal { kNone, kDuplicate, kEmptyName, kBadCharacter };

// The message box text of a refusal ("" for kNone).
std::string GoodsRefusalMessage(GoodsRefusal refusal);

class GoodsList {
 public:
  const std::vector<GoodsRow>& Rows() const { return rows_; }

  // Adds a row on top. Refused when the name is empty, a field holds "," '"' or "|" (the
  // file could not be read back), or the name is a row's key or name.
  GoodsRefusal Add(const std::string& name, const std::string& price,
                   const std::string& description);
  // Changes row `index` (0 = top), which keeps its key; refused as Add, where the name may
  // stay the row's own.
  GoodsRefusal Change(std::size_t index, const std::string& name, const std::string& price,
                      const std::string& description);
  void Remove(std::size_t index);
  void Clear() { rows_.clear(); }

  // Reads the records of Pay.txt (comma-delimited field input), each added on top, so the
  // list shows the file reversed. Blank lines are passed over; a record whose name is
  // already listed is skipped, and the count of those is returned. A missing file leaves
  // the list empty.
  int Load(const std::filesystem::path& payTxt);
  // Rewrites the file whole, creating its folder when missing. Throws RuntimeError.
  void Save(const std::filesystem::path& payTxt) const;

 private:
  GoodsRefusal Check(const std::string& name, const std::string& price,
                     const std::string& description, const GoodsRow* self) const;
  std::vector<GoodsRow> rows_;
};

}  // namespace cafe
