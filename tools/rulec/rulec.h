// Rule compiler: readable rule source to the binary rule base layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rulec {

struct EntryDecl {
  int number;
  std::string function;  // empty: null entry
};

// A compiled base: the blob the interpreter reads plus the native settings.
struct CompiledBase {
  std::vector<uint8_t> blob;
  std::vector<EntryDecl> entries;  // index = entry number; empty function = null
  uint16_t set_count = 0;
  uint16_t main_set = 0;
  uint16_t found_flags = 0;
  uint16_t variable_area = 0;
  uint16_t halt_rule = 0;
  uint16_t rule_count = 0;
};

// Compiles source text; on failure returns false and fills errors with
// "file:line: message" texts.
bool compile(const std::string& source, const std::string& file, CompiledBase& out,
             std::vector<std::string>& errors);

// C++ source defining `const rule_Base <name>` for the compiled base.
std::string emitCpp(const CompiledBase& base, const std::string& name, const std::string& source_file);
std::string emitHeader(const std::string& name);

}  // namespace rulec
