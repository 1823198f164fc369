#include "cp936len.h"

#include <QList>
#include <iconv.h>

#include <cerrno>
#include <string>

namespace controls {

std::size_t Cp936ByteLength(const QString& text) {
  iconv_t cd = iconv_open("CP936", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return static_cast<std::size_t>(text.toLocal8Bit().size());
  std::size_t total = 0;
  char out[8];
  // One code point at a time, so that an unrepresentable one can be counted as "?".
  for (char32_t cp : text.toUcs4()) {
    std::string utf8 = QString::fromUcs4(&cp, 1).toStdString();
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* op = out;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &op, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
      total += 1;
    else
      total += static_cast<std::size_t>(op - out);
  }
  iconv_close(cd);
  return total;
}

}  // namespace controls
