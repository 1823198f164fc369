/*
 * Turns the text of a lexicon source or a pair file into records tagged with their line number,
 * counted from 1. A lexicon line is split at its tab and both halves go through one field decoder,
 * which sends literal runs through iconv if a code page was given and appends escaped bytes
 * directly. The converter is opened once per source, handed down to the helpers and closed after
 * the loop. Reading stops at the first bad line, with the records before it still in the output
 * vector.
 */
#include <iconv.h>

#include <cerrno>
#include <sstream>

#include "lexc.h"

namespace lexc {
namespace {

std::string where(const std::string& file, int line) {
  return file + ":" + std::to_string(line) + ": ";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Converts UTF-8 text to the code page; false when a character has no byte form there.
bool toCodepage(iconv_t cd, const std::string& in, std::string& out) {
  if (in.empty()) return true;
  // Puts the descriptor back in its initial shift state, so one run of text cannot influence the
  // next.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string buf(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf.data();
  size_t ol = buf.size();
  // Malformed UTF-8 and a result larger than the buffer also give -1, so they are reported the
  // same way. Nothing has been appended to out at that point.
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return false;
  out.append(buf.data(), static_cast<size_t>(op - buf.data()));
  return true;
}

// Decodes one field: literal runs through the code page, escapes as raw bytes.
bool decodeField(const std::string& field, iconv_t cd, std::string& out, std::string& why) {
  std::string literal;
  // Must run before each escape and once at the end, so that converted text and raw bytes keep
  // their source order: ab\x41c gives "ab", then byte 65, then "c". A descriptor of -1 means no
  // code page, and the literal is copied as it is.
  auto flush = [&]() {
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      out += literal;
    } else if (!toCodepage(cd, literal, out)) {
      why = "text \"" + literal + "\" has no form in the code page";
      return false;
    }
    literal.clear();
    return true;
  };
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      literal += field[i];
      continue;
    }
    if (!flush()) return false;
    // A backslash at the end of the field yields '\0' here, which matches no escape and is refused
    // below.
    const char next = i + 1 < field.size() ? field[i + 1] : '\0';
    if (next == '\\') {
      out += '\\';
      ++i;
    } else if (next == 't') {
      out += '\t';
      ++i;
    } else if (next == 'x' && i + 3 < field.size() && hexValue(field[i + 2]) >= 0 &&
               hexValue(field[i + 3]) >= 0) {
      // For \x1F this is 1 * 16 + 15 = 31. Skipping three covers the x and both digits; the loop's
      // own step moves past the backslash.
      out += static_cast<char>(hexValue(field[i + 2]) * 16 + hexValue(field[i + 3]));
      i += 3;
    } else {
      why = "bad escape (use \\xHH, \\t or \\\\)";
      return false;
    }
  }
  return flush();
}

}  // namespace

bool parseSource(const std::string& text, const std::string& file, const std::string& codepage,
                 std::vector<Entry>& out, std::string& error) {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  if (!codepage.empty()) {
    cd = iconv_open(codepage.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      error = file + ": unknown code page \"" + codepage + "\"";
      return false;
    }
  }
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool ok = true;
  while (ok && std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A key that begins with # has to be written with \x23, or its line is dropped as a comment.
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) {
      error = where(file, number) + "expected key<TAB>output";
      ok = false;
      break;
    }
    Entry e;
    e.line = number;
    std::string why;
    if (!decodeField(line.substr(0, tab), cd, e.key, why) ||
        !decodeField(line.substr(tab + 1), cd, e.output, why)) {
      error = where(file, number) + why;
      ok = false;
      break;
    }
    out.push_back(std::move(e));
  }
  // Errors inside the loop break instead of returning, so the descriptor is released on those
  // paths too.
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return ok;
}

bool parsePairs(const std::string& text, const std::string& file, std::vector<Pair>& out,
                std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string a, b, c, extra;
    fields >> a >> b >> c;
    // Wants exactly two digits, so "0A" gives 10 and "A" is refused. A missing field leaves its
    // string empty and fails the same size test.
    auto byte = [](const std::string& s, uint8_t& v) {
      if (s.size() != 2 || hexValue(s[0]) < 0 || hexValue(s[1]) < 0) return false;
      v = static_cast<uint8_t>(hexValue(s[0]) * 16 + hexValue(s[1]));
      return true;
    };
    Pair p;
    p.line = number;
    if (!byte(a, p.code) || !byte(b, p.first) || !byte(c, p.second) || (fields >> extra)) {
      error = where(file, number) + "expected three hexadecimal bytes: code first second";
      return false;
    }
    out.push_back(p);
  }
  return true;
}

}  // namespace lexc
