// empp_dictgen SOURCE CODEPAGE OUTPUT NAME: compiles a list of tokens and replacements into the
// tables of the packed replacement dictionary, as C++ source.
//
// SOURCE: UTF-8 lines "token<TAB>simplified<TAB>traditional"; "#" starts a comment. The
// replacement of the code page's script is converted to CODEPAGE; a blank becomes "_" and
// "\e" ESC, as the lookup gives them back.
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "dictgen_core.h"

namespace {

bool convert(iconv_t cd, const std::string& in, std::string* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string buf(in.size() * 4 + 4, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = buf.data();
  size_t ol = buf.size();
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) return false;
  buf.resize(buf.size() - ol);
  *out = buf;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: empp_dictgen SOURCE CODEPAGE OUTPUT NAME\n");
    return 2;
  }
  const std::string codepage = argv[2];
  const bool big5 = codepage == "windows-950" || codepage == "BIG5" || codepage == "CP950";
  iconv_t cd = iconv_open(big5 ? "CP950" : "CP936", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "empp_dictgen: unknown code page %s\n", argv[2]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "empp_dictgen: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> entries;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (f.size() != 3) {
      std::fprintf(stderr, "%s:%d: token, simplified and traditional text, tab-separated\n", argv[1], number);
      return 1;
    }
    const std::string& given = big5 ? f[2] : f[1];
    std::string text, coded;
    for (size_t i = 0; i < given.size(); ++i) {
      if (given[i] == '\\' && i + 1 < given.size() && given[i + 1] == 'e') {
        text += '\x7F';
        ++i;
      } else {
        text += given[i] == ' ' ? '_' : given[i];
      }
    }
    if (!convert(cd, text, &coded)) {
      std::fprintf(stderr, "%s:%d: not in %s\n", argv[1], number, argv[2]);
      return 1;
    }
    entries.emplace_back(f[0], coded);
  }
  iconv_close(cd);
  em::DictData d;
  std::string error;
  if (!em::buildDict(entries, &d, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << em::dictSource(d, argv[4]);
  return out ? 0 : 1;
}
