/*
 * Converts between typed variants and the raw bytes of the registry store. Writing picks a store
 * type from the variant's kind, turns UTF-8 text into code-page bytes and appends the closing
 * NULs; reading reverses this and hands back the caller's default when the bytes don't fit the
 * type. Changes under the machine-wide Run key are also passed on to the autostart entries, after
 * the store has been dealt with.
 */
#include "platform/registry/regset.h"

#include <cstdlib>

#include "platform/core/codepage.h"
#include "platform/registry/autostart.h"
#include "platform/registry/registry.h"

namespace cafe {
namespace {

// Folds A to Z only, byte by byte, so the bytes of non-ASCII characters must match exactly and the
// locale plays no part.
bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool IsRunKey(const std::string& root, const std::string& keyPath) {
  return SameNoCase(root, kHkeyLocalMachine) && SameNoCase(keyPath, kRunKeyPath);
}

// The caller must have checked for at least four bytes. The top byte is widened to unsigned first,
// since shifting a value of 0x80 or more by 24 would not fit a signed int.
std::uint32_t LittleEndian32(const std::vector<std::uint8_t>& d) {
  return d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
}

}  // namespace

std::uint32_t SwapLongBytes(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::string ExpandEnvText(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find('%', i);
    // The guard keeps the search from starting at npos + 1, which wraps to 0 and would find an
    // earlier sign.
    std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    const std::string name = text.substr(open + 1, close - open - 1);
    // An empty name, as in "%%", counts as unknown and so stays in the text.
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      i = close + 1;
    } else {
      // Unknown names stay; the closing '%' may open the next name.
      out += text.substr(open, close - open);
      // With A unset and B holding "x", "%A%%B%" first yields "%A" and resumes at the second sign.
      // The empty pair there adds "%", and then B expands, giving "%A%x".
      i = close;
    }
  }
  return out;
}

RegVariant GetRegValue(const std::string& root, const std::string& keyPath,
                       const std::string& name, const RegVariant& def) {
  const auto raw = reg::Query(root, keyPath, name);
  if (!raw) return def;
  const auto& d = raw->data;
  auto text = [&](std::size_t drop) -> RegVariant {
    // The drop is capped at the data size, so a value stored with no bytes reads as empty text
    // instead of stepping before the start.
    std::string bytes(d.begin(), d.end() - static_cast<std::ptrdiff_t>(std::min(drop, d.size())));
    std::string utf8;
    if (!TryToUtf8(bytes, utf8)) return def;
    return utf8;
  };
  switch (raw->type) {
    case reg::Type::Sz:
      return text(1);
    case reg::Type::ExpandSz: {
      RegVariant v = text(1);
      // Expansion runs after the conversion to UTF-8. If the conversion failed, the variant holds
      // the default; a default that is itself text is expanded too.
      if (auto* s = std::get_if<std::string>(&v)) return ExpandEnvText(*s);
      return v;
    }
    case reg::Type::MultiSz:
      return text(2);
    case reg::Type::Dword:
      if (d.size() < 4) return def;
      return static_cast<std::int32_t>(LittleEndian32(d));
    case reg::Type::DwordBigEndian:
      if (d.size() < 4) return def;
      return static_cast<std::int32_t>(SwapLongBytes(LittleEndian32(d)));
    default:
      // Binary data and types without a case of their own come back as plain bytes.
      return d;
  }
}

bool SetRegValue(const std::string& root, const std::string& keyPath, const std::string& name,
                 const RegVariant& value, std::int32_t typeSelector) {
  reg::RawValue raw;
  if (const auto* n = std::get_if<std::int32_t>(&value)) {
    const auto u = static_cast<std::uint32_t>(*n);
    raw.type = reg::Type::Dword;
    // Bytes are split by shifts, so the stored order is little-endian on any host: -2 becomes FE
    // FF FF FF.
    raw.data = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    std::string bytes;
    // Text that the code page can't express stops here, before the store is touched.
    if (!TryFromUtf8(*s, bytes)) return false;
    raw.type = typeSelector == 1 ? reg::Type::ExpandSz
             : typeSelector == 2 ? reg::Type::MultiSz
                                 : reg::Type::Sz;
    raw.data.assign(bytes.begin(), bytes.end());
    raw.data.push_back(0);
    // A multi-string ends with an empty string; the reader drops both closing NULs.
    if (raw.type == reg::Type::MultiSz) raw.data.push_back(0);
  } else if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&value)) {
    raw.type = reg::Type::Binary;
    raw.data = *b;
  } else {
    return false;  // nothing is written for other kinds
  }
  if (!reg::Set(root, keyPath, name, raw)) return false;
  // Excluding numbers and bytes leaves the text types, so the std::get below can't throw. The
  // entry receives the original UTF-8 text, not the code-page bytes. The result returned
  // afterwards speaks for the store alone.
  if (IsRunKey(root, keyPath) && raw.type != reg::Type::Dword && raw.type != reg::Type::Binary)
    autostart::Write(name, std::get<std::string>(value));
  return true;
}

bool DeleteRegValue(const std::string& root, const std::string& keyPath, const std::string& name) {
  const bool deleted = reg::Delete(root, keyPath, name);
  // Runs even when the store had no such value, so an entry left without one is removed as well.
  if (IsRunKey(root, keyPath)) autostart::Remove(name);
  return deleted;
}

}  // namespace cafe
