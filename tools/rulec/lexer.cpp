/*
 * Turns one line of rule source into tokens in a single left-to-right pass. The first character,
 * and sometimes the one or two after it, selects a branch that moves the shared index past the
 * token and fills in its kind, text, flag or number. Quoted strings also decode escapes and pass
 * their plain text through iconv. Bad input throws SourceError at once, so a caller gets either
 * the whole token list or none of it.
 */
#include "lexer.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace rulec {
namespace {

std::string recode(const std::string& utf8, const std::string& encoding) {
  iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw SourceError("unknown encoding '" + encoding + "'");
  // Reserves four output bytes per input byte plus four spare; the unused tail is cut off after
  // the conversion.
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1))
    throw SourceError("string \"" + utf8 + "\" cannot be written in " + encoding);
  out.resize(out.size() - outLeft);
  return out;
}

bool wordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Base 0 lets the prefix choose the radix, so "0x10" gives 16. Empty text is refused first because
// strtol would read it as 0 with nothing left over.
long parseNumber(const std::string& text) {
  if (text.empty()) throw SourceError("number expected");
  // strtol sets errno on overflow but doesn't clear it on success, so a stale value would reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (errno || *end != '\0' || v < 0) throw SourceError("'" + text + "' is not a number");
  return v;
}

std::vector<Token> tokenize(const std::string& line, const std::string& encoding) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = line.size();
  // Advances the caller's index past the name; an empty name is reported with a column counted
  // from 1.
  auto name = [&](size_t& j) {
    size_t s = j;
    while (j < n && wordChar(line[j])) ++j;
    if (j == s) throw SourceError("name expected at column " + std::to_string(s + 1));
    return line.substr(s, j - s);
  };
  while (i < n) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == ';') break;
    Token t;
    if (c == '"') {
      // Escapes first, then recoding of the plain UTF-8 runs.
      std::string bytes, plain;
      // Must run before a \x byte is appended, to keep the order and leave that byte unrecoded: in
      // "a\x41b", a and b are converted separately around the raw 0x41.
      auto flush = [&] {
        if (!plain.empty()) bytes += encoding.empty() ? plain : recode(plain, encoding);
        plain.clear();
      };
      ++i;
      bool closed = false;
      while (i < n) {
        char d = line[i++];
        if (d == '"') { closed = true; break; }
        if (d != '\\') { plain += d; continue; }
        // A backslash at the end of the line leaves closed false, so it is reported as an
        // unterminated string.
        if (i >= n) break;
        char e = line[i++];
        if (e == 'x') {
          int h1 = i < n ? hexDigit(line[i]) : -1;
          int h2 = i + 1 < n ? hexDigit(line[i + 1]) : -1;
          if (h1 < 0 || h2 < 0) throw SourceError("\\x needs two hexadecimal digits");
          flush();
          bytes += static_cast<char>(h1 * 16 + h2);
          i += 2;
        } else if (e == '"' || e == '\\') {
          plain += e;
        } else if (e == 't') {
          plain += '\t';
        } else {
          throw SourceError(std::string("unknown escape \\") + e);
        }
      }
      if (!closed) throw SourceError("unterminated string");
      flush();
      t.kind = Tok::Str;
      t.text = bytes;
    } else if (c == '[' || c == '{') {
      char close = c == '[' ? ']' : '}';
      ++i;
      // '!' may precede either kind of name, '=' only a feature name.
      if (i < n && (line[i] == '!' || (c == '{' && line[i] == '='))) t.flag = line[i++];
      t.text = name(i);
      if (i >= n || line[i] != close) throw SourceError(std::string("'") + close + "' expected");
      ++i;
      t.kind = c == '[' ? Tok::Class : Tok::Feat;
    } else if (c == '$') {
      ++i;
      if (i < n && line[i] == '!') t.flag = line[i++];
      t.text = name(i);
      t.kind = Tok::Var;
    } else if (c == '@') {
      ++i;
      t.kind = Tok::Tier;
      if (i < n && std::isdigit(static_cast<unsigned char>(line[i]))) {
        t.number = line[i++] - '0';
        // A second digit is refused too, so "@12" is an error rather than tier 1 followed by the
        // word 2.
        if (t.number < 1 || t.number > 5 || (i < n && std::isdigit(static_cast<unsigned char>(line[i]))))
          throw SourceError("tiers are numbered 1 to 5");
      }
    } else if (c == '#') {
      ++i;
      t.kind = Tok::Bound;
    } else if (line.compare(i, 3, "...") == 0) {
      i += 3;
      t.kind = Tok::ToEnd;
    } else if (line.compare(i, 2, "->") == 0) {
      i += 2;
      t.kind = Tok::Arrow;
    } else if (c == '_' && (i + 1 >= n || !wordChar(line[i + 1]))) {
      // A lone underscore has to be caught before the word branch, which would accept it; "_x"
      // still becomes a word.
      ++i;
      t.kind = Tok::Punct;
      t.text = "_";
    } else if (wordChar(c) && c != '.') {
      t.kind = Tok::Word;
      t.text = name(i);
    } else if (std::string("/(),|*+!-=").find(c) != std::string::npos) {
      ++i;
      // '-' gets here only when no '>' follows, since "->" is matched earlier.
      t.kind = Tok::Punct;
      t.text = std::string(1, c);
    } else {
      throw SourceError(std::string("unexpected character '") + c + "'");
    }
    out.push_back(t);
  }
  return out;
}

}  // namespace rulec
