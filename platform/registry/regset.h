// Registry procedures of the settings window, over our own registry store. Texts are UTF-8
// here and stored as code-page bytes followed by one NUL, as the platform stores them.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace cafe {

inline constexpr const char* kHkeyLocalMachine = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kRunKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// A value of variable kind: none, text, 32-bit number or bytes.
using RegVariant = std::variant<std::monostate, std::string, std::int32_t, std::vector<std::uint8_t>>;

// The value, or the default when the key or value is missing or cannot be read.
RegVariant GetRegValue(const std::string& root, const std::string& keyPath,
                       const std::string& name, const RegVariant& def = {});
// Type selector for texts: 1 expandable text, 2 multi-string, anything else plain text.
bool SetRegValue(const std::string& root, const std::string& keyPath, const std::string& name,
                 const RegVariant& value, std::int32_t typeSelector);
bool DeleteRegValue(const std::string& root, const std::string& keyPath, const std::string& name);

std::uint32_t SwapLongBytes(std::uint32_t value);
// Expands %NAME% from the environment; unknown names stay as written.
std::string ExpandEnvText(const std::string& text);

}  // namespace cafe
