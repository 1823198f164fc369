// The goods order window's catalogue and basket, with a total kept exactly in decimal.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cafe::client {

struct CatalogueRow {
  std::string name, price, description;
};

// The records of Pay.txt, each on top of the ones before (the file reversed); blank records
// and repeated names are skipped. A missing file gives an empty catalogue.
std::vector<CatalogueRow> LoadCatalogue(const std::filesystem::path& payTxt);

struct BasketRow {
  std::string name;
  long count;
  std::string QuantityText() const { return "X " + std::to_string(count); }
};

class Basket {
 public:
  // Adds one of the goods (a new row goes on top). A price that is not a number changes
  // nothing and gives false.
  bool Add(const std::string& name, const std::string& price);
  void Clear();
  const std::vector<BasketRow>& Rows() const { return rows_; }
  // "0.00元" while nothing was added since the start or the last clear; else the sum in its
  // shortest decimal form, as "5.5元".
  std::string TotalText() const;
  // Each row top down: name + quantity + "/", blanks removed; then "(共计:" + total + ")".
  std::string Text() const;

 private:
  std::vector<BasketRow> rows_;
  // Millionths of a yuan: prices are decimal texts, so the sum stays exact.
  std::int64_t totalMicros_ = 0;
  bool anyAdded_ = false;
};

// A decimal text ("2.5", " 3 ", "1e2") in millionths, rounded; false when it is no number.
bool ParseMicros(const std::string& text, std::int64_t& micros);
std::string FormatMicros(std::int64_t micros);

}  // namespace cafe::client
