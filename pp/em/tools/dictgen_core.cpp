#include "dictgen_core.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace em {

namespace {

constexpr uint32_t kClassStep = 12;   // class numbers whose header ranges share no byte
constexpr uint32_t kMaxFirstChars = 21;
constexpr uint32_t kMaxEntries = 128;

bool fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

std::string shown(const std::string& token) {
  std::string s;
  for (unsigned char c : token) {
    char b[8];
    std::snprintf(b, sizeof b, c >= 0x21 && c < 0x7F ? "%c" : "\\x%02X", c);
    s += b;
  }
  return "\"" + s + "\"";
}

}  // namespace

DictTables DictData::tables() const {
  return DictTables{code.data(),    header.data(),           uint32_t(header.size()),
                    keyLength.data(), keys.data(),           offsets.data(),
                    uint32_t(offsets.size()), strings.data(), uint32_t(strings.size()),
                    pairs.data()};
}

bool buildDict(const std::vector<std::pair<std::string, std::string>>& entries, DictData* out,
               std::string* error) {
  std::set<std::string> seen;
  std::set<uint8_t> rest, firsts;
  std::set<uint8_t> used;   // result bytes
  for (const auto& [token, result] : entries) {
    if (token.empty() || token.size() > 3) return fail(error, shown(token) + ": a token has 1 to 3 characters");
    for (unsigned char c : token)
      if (c <= 0x20 || c == 0xFF) return fail(error, shown(token) + ": a blank, control byte or 0xFF never matches");
    if (!seen.insert(token).second) return fail(error, shown(token) + ": listed twice");
    if (result.size() > kDictMaxResult) return fail(error, shown(token) + ": a replacement has at most 28 bytes");
    for (unsigned char c : result) {
      if (c == 0 || c == kDictEnd) return fail(error, shown(token) + ": bytes 0 and 5 cannot be replaced into the text");
      used.insert(c);
    }
    firsts.insert(uint8_t(token[0]));
    for (size_t i = 1; i < token.size(); ++i) rest.insert(uint8_t(token[i]));
  }
  if (rest.size() > 4)
    return fail(error, "at most 4 distinct characters may stand second or third in a token");
  if (firsts.size() > kMaxFirstChars)
    return fail(error, "at most 21 distinct characters may start a token");

  DictData d;
  d.code.assign(480, 255);
  uint8_t next = 0;
  for (uint8_t c : rest) d.code[c] = next++;
  std::map<uint8_t, uint32_t> classOf;
  for (uint8_t c : firsts) {
    uint32_t k = uint32_t(classOf.size()) * kClassStep;
    classOf[c] = k;
    d.code[224 + c] = uint8_t(k);
  }
  const uint32_t classes = (uint32_t(classOf.size()) - 1) * kClassStep + 1;
  d.header.assign(4 * 2 + 2 + classes + 1, 0);
  d.keyLength = {0, 1, 1};
  d.keys.assign(256, 0xFF);

  // Entries: per class and length the tokens sorted by packed key, numbered globally, so that
  // offset and key bases stay 0.
  struct Item {
    uint8_t key;
    const std::string* result;
  };
  std::vector<const std::string*> resultOf;   // by entry
  uint32_t entry = 0;
  for (uint32_t len = 1; len <= 3; ++len) {
    for (const auto& [first, k] : classOf) {
      std::vector<Item> items;
      for (const auto& [token, result] : entries) {
        if (token.size() != len || uint8_t(token[0]) != first) continue;
        uint32_t key = 0;
        if (len >= 2) key |= uint32_t(d.code[uint8_t(token[1])]) << 6;
        if (len == 3) key |= uint32_t(d.code[uint8_t(token[2])]) << 4;
        items.push_back({uint8_t(key), &result});
      }
      std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
      const uint32_t at = 4 * (len - 1) + 2 + k;
      if (entry + items.size() > kMaxEntries - 1)
        return fail(error, "more than 127 tokens: key indices are 8-bit signed");
      d.header[at] = uint8_t(entry);
      for (const Item& it : items) {
        d.keys[entry] = it.key;
        resultOf.push_back(it.result);
        ++entry;
      }
      d.header[at + 1] = uint8_t(entry);
    }
  }

  // Replacement strings, shared when equal and shortened through pairs of symbols until every
  // string starts within the first 32 bytes.
  std::vector<std::string> distinct;
  for (const std::string* r : resultOf)
    if (std::find(distinct.begin(), distinct.end(), *r) == distinct.end()) distinct.push_back(*r);
  std::vector<std::vector<uint8_t>> seqs;
  for (const std::string& r : distinct) seqs.emplace_back(r.begin(), r.end());
  std::vector<uint8_t> free;
  for (int s = 255; s >= 1; --s)
    if (s != kDictEnd && !used.count(uint8_t(s)) && s != '_' && s != 0x7F) free.push_back(uint8_t(s));
  d.pairs.assign(512, 0);
  auto layoutFits = [&](std::vector<size_t>* order) {
    order->resize(seqs.size());
    for (size_t i = 0; i < seqs.size(); ++i) (*order)[i] = i;
    std::stable_sort(order->begin(), order->end(),
                     [&](size_t a, size_t b) { return seqs[a].size() < seqs[b].size(); });
    size_t start = 0;
    for (size_t i = 0; i + 1 < order->size(); ++i) start += seqs[(*order)[i]].size() + 1;
    return start <= 31;
  };
  std::vector<size_t> order;
  while (!layoutFits(&order)) {
    std::map<std::pair<uint8_t, uint8_t>, int> counts;
    for (const auto& s : seqs)
      for (size_t i = 0; i + 1 < s.size(); ++i) ++counts[{s[i], s[i + 1]}];
    if (counts.empty() || free.empty())
      return fail(error, "the replacements do not fit the 32 bytes their offsets can reach");
    auto best = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    const uint8_t sym = free.back();
    free.pop_back();
    d.pairs[2 * sym] = best->first.first;
    d.pairs[2 * sym + 1] = best->first.second;
    for (auto& s : seqs) {
      std::vector<uint8_t> t;
      for (size_t i = 0; i < s.size(); ++i) {
        if (i + 1 < s.size() && s[i] == best->first.first && s[i + 1] == best->first.second) {
          t.push_back(sym);
          ++i;
        } else {
          t.push_back(s[i]);
        }
      }
      s = t;
    }
  }
  std::vector<uint32_t> startOf(seqs.size());
  for (size_t i : order) {
    startOf[i] = uint32_t(d.strings.size());
    d.strings.insert(d.strings.end(), seqs[i].begin(), seqs[i].end());
    d.strings.push_back(kDictEnd);
  }
  // Offsets: field e is the start of entry e's replacement.
  d.offsets.assign((entry * 5 + 15) / 16 + 1, 0);
  for (uint32_t e = 0; e < entry; ++e) {
    size_t which = size_t(std::find(distinct.begin(), distinct.end(), *resultOf[e]) - distinct.begin());
    uint32_t v = startOf[which];
    for (uint32_t b = 0; b < 5; ++b) {
      uint32_t bit = e * 5 + b;
      if (v & (0x10u >> b)) d.offsets[bit / 16] |= uint16_t(0x8000u >> (bit % 16));
    }
  }
  *out = std::move(d);
  return true;
}

std::string dictSource(const DictData& d, const std::string& name) {
  std::string s = "// Generated by empp_dictgen; do not edit.\n#include \"dict.h\"\n\nnamespace em {\nnamespace {\n";
  auto bytes = [&](const char* type, const char* var, const auto& v) {
    s += std::string("const ") + type + " " + var + "[] = {";
    for (size_t i = 0; i < v.size(); ++i) {
      if (i % 16 == 0) s += "\n   ";
      char b[12];
      std::snprintf(b, sizeof b, " 0x%02X,", unsigned(v[i]));
      s += b;
    }
    s += "\n};\n";
  };
  bytes("uint8_t", "kCode", d.code);
  bytes("uint8_t", "kHeader", d.header);
  bytes("uint8_t", "kKeyLength", d.keyLength);
  bytes("uint8_t", "kKeys", d.keys);
  bytes("uint16_t", "kOffsets", d.offsets);
  bytes("uint8_t", "kStrings", d.strings);
  bytes("uint8_t", "kPairs", d.pairs);
  s += "}  // namespace\n\nconst DictTables " + name +
       " = {kCode, kHeader, sizeof kHeader, kKeyLength, kKeys, kOffsets,\n"
       "    sizeof kOffsets / sizeof kOffsets[0], kStrings, sizeof kStrings, kPairs};\n\n"
       "}  // namespace em\n";
  return s;
}

}  // namespace em
