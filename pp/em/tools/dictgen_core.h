// Builds the tables of the packed replacement dictionary from (token, replacement) pairs in
// the target code page, refusing what the format cannot hold.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dict.h"

namespace em {

struct DictData {
  std::vector<uint8_t> code;      // 480: code table, class table from 224 on
  std::vector<uint8_t> header;
  std::vector<uint8_t> keyLength; // 3
  std::vector<uint8_t> keys;      // 256
  std::vector<uint16_t> offsets;
  std::vector<uint8_t> strings;
  std::vector<uint8_t> pairs;     // 512
  DictTables tables() const;
};

// Replacements use "_" for a blank and 0x7F for ESC, as the lookup gives them back.
bool buildDict(const std::vector<std::pair<std::string, std::string>>& entries, DictData* out,
               std::string* error);
// C++ source defining `const em::DictTables <name>`.
std::string dictSource(const DictData& d, const std::string& name);

}  // namespace em
