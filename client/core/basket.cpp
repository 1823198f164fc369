/*
 * Reads the goods list from a text file and keeps the running order with its total. Prices arrive
 * as text and are turned into whole millionths, added as integers and formatted back only for
 * display, so sums carry no binary rounding. Both lists put new entries in front, which shows the
 * latest first.
 */
#include "client/core/basket.h"

#include <algorithm>
#include <cmath>

#include "common/read_all.h"
#include "platform/core/convert.h"
#include "platform/core/textfile.h"

namespace cafe::client {
namespace fs = std::filesystem;

std::vector<CatalogueRow> LoadCatalogue(const fs::path& payTxt) {
  std::vector<CatalogueRow> rows;
  std::error_code ec;
  if (!fs::is_regular_file(payTxt, ec)) return rows;
  TextReader in(payTxt);
  while (!in.Eof()) {
    const std::string record = in.Input();
    if (record.find_first_not_of(' ') == std::string::npos) continue;
    CatalogueRow row{ReadPart3(record, 1), ReadPart3(record, 2), ReadPart3(record, 3)};
    // The first record of a name wins, and a later one does not change its price.
    if (std::any_of(rows.begin(), rows.end(), [&](const CatalogueRow& r) { return r.name == row.name; }))
      continue;  // the list is keyed by name
    rows.insert(rows.begin(), std::move(row));
  }
  return rows;
}

bool ParseMicros(const std::string& text, std::int64_t& micros) {
  if (!IsNumeric(text)) return false;
  // Exact for plain decimals: digits are scaled as text, not through binary fractions.
  std::string t = text;
  t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
  const bool plain = t.find_first_of("eE") == std::string::npos;
  if (plain) {
    bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
    const std::size_t dot = t.find('.');
    std::string whole = t.substr(0, dot), frac = dot == std::string::npos ? "" : t.substr(dot + 1);
    // Twelve whole digits scaled by a million stay below 10^18, which fits in 64 bits.
    if (whole.size() > 12) return false;
    // The seventh decimal decides the rounding: "0.1234565" becomes 123457.
    bool roundUp = frac.size() > 6 && frac[6] >= '5';
    // Pads or cuts to six digits, so "2.5" yields 2 * 1000000 + 500000.
    frac.resize(6, '0');
    std::int64_t v = (whole.empty() ? 0 : std::stoll(whole)) * 1000000 + std::stoll(frac) + (roundUp ? 1 : 0);
    micros = negative ? -v : v;
    return true;
  }
  // Exponent forms go through a double: "1e2" gives 100000000.
  const double d = StrictNumber(text) * 1e6;
  if (!std::isfinite(d) || std::fabs(d) > 1e18) return false;
  micros = static_cast<std::int64_t>(std::llround(d));
  return true;
}

std::string FormatMicros(std::int64_t micros) {
  const bool negative = micros < 0;
  const std::uint64_t m = negative ? static_cast<std::uint64_t>(-micros) : static_cast<std::uint64_t>(micros);
  std::string out = std::to_string(m / 1000000);
  std::string frac = std::to_string(m % 1000000);
  // Restores leading zeros lost in the number: 3050000 leaves 50000, which becomes "050000" and
  // then "3.05".
  frac.insert(0, 6 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += "." + frac;
  return negative && m ? "-" + out : out;
}

bool Basket::Add(const std::string& name, const std::string& price) {
  std::int64_t micros = 0;
  // Parsed before any row is touched, so a bad price leaves the basket as it was.
  if (!ParseMicros(price, micros)) return false;
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const BasketRow& r) { return r.name == name; });
  if (it != rows_.end())
    ++it->count;
  else
    rows_.insert(rows_.begin(), BasketRow{name, 1});
  totalMicros_ += micros;
  anyAdded_ = true;
  return true;
}

void Basket::Clear() {
  rows_.clear();
  totalMicros_ = 0;
  anyAdded_ = false;
}

// The flag separates an empty basket from goods priced at zero, which show "0元".
std::string Basket::TotalText() const { return (anyAdded_ ? FormatMicros(totalMicros_) : "0.00") + "元"; }

std::string Basket::Text() const {
  std::string text;
  for (const BasketRow& r : rows_) text += r.name + r.QuantityText() + "/";
  // Also removes blanks inside names: "雪 碧" with "X 1" becomes "雪碧X1/".
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text + "(共计:" + TotalText() + ")";
}

}  // namespace cafe::client
