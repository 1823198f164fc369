// rulec SOURCE.rules NAME OUT.cpp OUT.h: compiles a rule source into C++.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "rulec.h"

namespace {

// Leaves a file with identical content untouched, which keeps its modification time and spares
// dependent build steps. A missing or unreadable file is simply written.
bool writeIfChanged(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::ostringstream old;
    old << in.rdbuf();
    if (old.str() == text) return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing before the test makes buffered write errors show up in the result.
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: rulec SOURCE.rules NAME OUT.cpp OUT.h\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": error: cannot read the rule source\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  rulec::CompiledBase base;
  std::vector<std::string> errors;
  // Compilation finishes before either output is opened, so a faulty source leaves earlier outputs
  // as they were.
  if (!rulec::compile(text.str(), argv[1], base, errors)) {
    for (const std::string& e : errors) std::cerr << e << '\n';
    return 1;
  }
  // The header is attempted only after the C++ file succeeds.
  if (!writeIfChanged(argv[3], rulec::emitCpp(base, argv[2], argv[1])) ||
      !writeIfChanged(argv[4], rulec::emitHeader(argv[2]))) {
    std::cerr << argv[3] << ": error: cannot write the output\n";
    return 1;
  }
  return 0;
}
