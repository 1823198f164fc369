#include "cp936len.h"

#include <QList>

#include <string>

#include "platform/core/codepage.h"

namespace controls {

std::size_t Cp936ByteLength(const QString& text) {
  const std::string utf8 = text.toStdString();
  std::string bytes;
  if (cafe::TryFromUtf8(utf8, bytes, nullptr, cafe::kCodePageGb)) return bytes.size();
  // Character by character, so that each unrepresentable one counts as its "?".
  std::size_t total = 0;
  for (char32_t cp : text.toUcs4()) {
    const std::string one = QString::fromUcs4(&cp, 1).toStdString();
    total += cafe::TryFromUtf8(one, bytes, nullptr, cafe::kCodePageGb) ? bytes.size() : 1;
  }
  return total;
}

}  // namespace controls
