/*
 * Converts line ends between LF and CR LF and strips spaces; tabs and line ends do not count as
 * blanks here.
 */
#include "server/settings/text_lines.h"

namespace cafe {

std::string ToCrLf(std::string_view lf) {
  std::string out;
  out.reserve(lf.size() + lf.size() / 16);
  for (std::size_t i = 0; i < lf.size(); ++i) {
    // Text that already has CR LF passes unchanged, and "a\n\nb" becomes "a\r\n\r\nb".
    if (lf[i] == '\n' && (i == 0 || lf[i - 1] != '\r')) out += '\r';
    out += lf[i];
  }
  return out;
}

std::string FromCrLf(std::string_view crlf) {
  std::string out;
  out.reserve(crlf.size());
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    // Only the CR of a pair is dropped; a lone CR stays.
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
    out += crlf[i];
  }
  return out;
}

std::string TrimBlanks(std::string_view t) {
  std::size_t b = 0, e = t.size();
  while (b < e && t[b] == ' ') ++b;
  while (e > b && t[e - 1] == ' ') --e;
  return std::string(t.substr(b, e - b));
}

bool IsBlank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace cafe
