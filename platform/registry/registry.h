// A registry of our own: keys under named roots holding typed values, kept in one file.
// Key paths and value names are compared without regard to ASCII case, as the platform does.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cafe::reg {

// Value types, numbered as the platform numbers them.
enum class Type : std::uint32_t {
  None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, DwordBigEndian = 5, MultiSz = 7,
};

struct RawValue {
  Type type = Type::None;
  std::vector<std::uint8_t> data;
};

// The store file: $CAFE_REGISTRY_FILE, else $XDG_CONFIG_HOME/cafecall/registry.txt
// (~/.config when XDG_CONFIG_HOME is unset).
std::filesystem::path StoreFile();

// Reads a value; nullopt when the key or the value does not exist.
std::optional<RawValue> Query(const std::string& root, const std::string& keyPath,
                              const std::string& name);
// Creates the key when needed and writes the value; false when the store cannot be written.
bool Set(const std::string& root, const std::string& keyPath, const std::string& name,
         const RawValue& value);
// False when the key or the value does not exist, or the store cannot be written.
bool Delete(const std::string& root, const std::string& keyPath, const std::string& name);

}  // namespace cafe::reg
