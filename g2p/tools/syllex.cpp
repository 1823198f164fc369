// Build tool: the syllable table (syllable, initial phones, final phones) into the source of
// the syllable lexicon, one key per syllable and tone: "zhong1" -> Z, û, "1", N, "1".
// Usage: syllex TABLE OUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Phone symbols of the table (UTF-8 for the 437 code page letters) and their bytes.
struct Phone {
  const char* glyph;
  unsigned char byte;
};
const Phone kPhones[] = {
    {"â", 0x83}, {"A", 'A'}, {"E", 'E'}, {"e", 'e'}, {"ê", 0x88}, {"è", 0x8A}, {"i", 'i'},
    {"I", 'I'},  {"ì", 0x8D}, {"î", 0x8C}, {"o", 'o'}, {"û", 0x96}, {"O", 'O'}, {"u", 'u'},
    {"v", 'v'},  {"ï", 0x8B}, {"l", 'l'}, {"w", 'w'}, {"r", 'r'},  {"R", 'R'},  {"m", 'm'},
    {"n", 'n'},  {"N", 'N'},  {"f", 'f'}, {"h", 'h'}, {"s", 's'},  {"x", 'x'},  {"S", 'S'},
    {"g", 'g'},  {"b", 'b'},  {"d", 'd'}, {"c", 'c'}, {"k", 'k'},  {"p", 'p'},  {"q", 'q'},
    {"t", 't'},  {"C", 'C'},  {"Z", 'Z'}, {"z", 'z'}, {"j", 'j'},  {"?", '?'},
};

bool phoneByte(const std::string& glyph, unsigned char* out) {
  for (const Phone& p : kPhones)
    if (glyph == p.glyph) {
      *out = p.byte;
      return true;
    }
  return false;
}

std::string escaped(const std::string& bytes) {
  std::string s;
  char buf[8];
  for (unsigned char c : bytes) {
    if (c >= 0x80 || c == '\\') {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: syllex TABLE OUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  std::ostringstream out;
  std::set<std::string> seen;
  std::string line;
  int lineNo = 0, errors = 0;
  auto fail = [&](const std::string& msg) {
    std::cerr << argv[1] << ":" << lineNo << ": " << msg << "\n";
    ++errors;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols = split(line, '\t');
    if (cols.size() != 3) {
      fail("expected three tab-separated columns");
      continue;
    }
    const std::string& syl = cols[0];
    bool plain = !syl.empty();
    for (char c : syl) plain = plain && c >= 'a' && c <= 'z';
    if (!plain) {
      fail("syllable must be lower-case letters: '" + syl + "'");
      continue;
    }
    if (!seen.insert(syl).second) {
      fail("syllable listed twice: " + syl);
      continue;
    }
    std::string initial, fin;
    bool ok = true;
    for (int col = 1; col <= 2; ++col)
      for (const std::string& g : split(cols[col], ' ')) {
        if (g.empty()) continue;
        unsigned char b = 0;
        if (!phoneByte(g, &b)) {
          fail("unknown phone '" + g + "' in " + syl);
          ok = false;
          continue;
        }
        (col == 1 ? initial : fin) += static_cast<char>(b);
      }
    if (!ok) continue;
    if (fin.empty()) {
      fail("syllable without a final: " + syl);
      continue;
    }
    for (char tone = '1'; tone <= '5'; ++tone) {
      std::string phones = initial;
      for (char p : fin) {
        phones += p;
        phones += tone;
      }
      out << syl << tone << '\t' << escaped(phones) << '\n';
    }
  }
  if (errors) return 1;
  std::ofstream o(argv[2], std::ios::binary);
  o << "# Generated from the syllable table; do not edit.\n" << out.str();
  return o ? 0 : 1;
}
