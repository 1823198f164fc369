/*
 * Keeps registry values in one text file that is read whole for each call. Query looks in a fresh
 * copy; Set and Delete change that copy and write all of it back, so nothing is cached between
 * calls and changes made by another process show up at the next one. Root, key and name are
 * matched without regard to ASCII case through Id, while the entry keeps the spelling of its first
 * write.
 */
#include "platform/registry/registry.h"

#include "platform/core/files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace cafe::reg {
namespace {

// Only A to Z change; other bytes, such as those of UTF-8 characters, stay as they are.
std::string Fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Accepts just what Hex writes: an even number of lower-case digits. An empty string decodes to
// empty data.
bool Unhex(const std::string& hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = hex[i + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out += static_cast<char>(v);
  }
  return true;
}

struct Entry {
  std::string root, key, name;  // as first written
  RawValue value;
};

// Store lines: root, key path and value name in hex (they may hold any byte), the type
// number and the data in hex, separated by blanks. One line per value.
using Store = std::map<std::string, Entry>;

std::string Id(const std::string& root, const std::string& key, const std::string& name) {
  // The zero bytes keep the parts apart, so "ab" with "c" and "a" with "bc" give different ids.
  return Fold(root) + '\0' + Fold(key) + '\0' + Fold(name);
}

// A store file that does not exist yet gives an empty store.
Store Load() {
  Store store;
  std::ifstream in(StoreFile(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string root, key, name, data;
    std::uint32_t type = 0;
    // A line that cannot be read is skipped, and since Set and Delete write back only what was
    // loaded, it is gone after the next change.
    if (!(fields >> root >> key >> name >> type)) continue;
    fields >> data;  // empty data is allowed
    Entry e;
    std::string d;
    if (!Unhex(root, e.root) || !Unhex(key, e.key) || !Unhex(name, e.name) || !Unhex(data, d))
      continue;
    e.value.type = static_cast<Type>(type);
    e.value.data.assign(d.begin(), d.end());
    // If two lines differ only in case, the later one wins.
    store[Id(e.root, e.key, e.name)] = std::move(e);
  }
  return store;
}

bool Save(const Store& store) {
  const auto file = StoreFile();
  std::error_code ec;
  // An error here is not reported by itself; the result of ReplaceFile decides.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::string text;
  for (const auto& [id, e] : store) {
    std::string d(e.value.data.begin(), e.value.data.end());
    text += Hex(e.root) + ' ' + Hex(e.key) + ' ' + Hex(e.name) + ' ' +
            std::to_string(static_cast<std::uint32_t>(e.value.type)) + ' ' + Hex(d) + '\n';
  }
  return ReplaceFile(file, text);
}

}  // namespace

std::filesystem::path StoreFile() {
  // The variable names the file itself, not a folder, and wins over both configuration folders.
  if (const char* f = std::getenv("CAFE_REGISTRY_FILE"); f && *f) return f;
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::filesystem::path(h) / ".config";
  else
    base = "/tmp";
  return base / "cafecall" / "registry.txt";
}

std::optional<RawValue> Query(const std::string& root, const std::string& keyPath,
                              const std::string& name) {
  const Store store = Load();
  auto it = store.find(Id(root, keyPath, name));
  if (it == store.end()) return std::nullopt;
  return it->second.value;
}

bool Set(const std::string& root, const std::string& keyPath, const std::string& name,
         const RawValue& value) {
  Store store = Load();
  // operator[] creates the entry when it is new; an empty root marks that case, so an existing
  // entry keeps its spelling and only its value changes.
  Entry& e = store[Id(root, keyPath, name)];
  if (e.root.empty()) {
    e.root = root;
    e.key = keyPath;
    e.name = name;
  }
  e.value = value;
  return Save(store);
}

bool Delete(const std::string& root, const std::string& keyPath, const std::string& name) {
  Store store = Load();
  // An absent value returns false without rewriting the file.
  if (store.erase(Id(root, keyPath, name)) == 0) return false;
  return Save(store);
}

}  // namespace cafe::reg
