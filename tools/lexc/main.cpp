// lexc: compiles a "key<TAB>output" lexicon source into C++ tables.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "lexc.h"

namespace {

const char kUsage[] =
    "usage: lexc --name NAME --out FILE.cpp --header FILE.h [options] SOURCE.tsv\n"
    "  --preset P          instance parameters (zh-0 .. zh-24, vf-A, vf-B)\n"
    "  --max-key N         longest key in symbols (default: the longest in the source)\n"
    "  --chars LO-HI       allowed key bytes (default 33-254)\n"
    "  --code-bits N --index-bits N --base-bits N --offset-bits N\n"
    "                      fixed table widths (default: the narrowest that fits)\n"
    "  --fold none|first|all  case folding of the key\n"
    "  --remap             output bytes 15..32 are stored as 238..255\n"
    "  --out-tier 1|2      tier the expansion is written to\n"
    "  --pairs FILE        pair codes: \"code first second\" in hexadecimal\n"
    "  --codepage CP       convert literal UTF-8 text to this iconv code page\n";

// Fills text with the file's bytes unchanged, in binary mode, so line endings reach the parser as
// they stand. When the file cannot be opened, text is left as it was.
bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Flushes before testing the stream, so an error that shows up only when buffered data reaches the
// disk still gives false. A file that could not be opened gives false too, since the stream is
// then already in a failed state.
bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// Accepts a decimal string only when strtoul consumes it whole and the value is at most 1000: "24"
// passes, while "24x" and "" fail. "-1" fails as well, because strtoul wraps it to a huge value.
// On failure v keeps its old value.
bool number(const char* s, unsigned& v) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(s, &end, 10);
  if (end == s || *end != '\0' || n > 1000) return false;
  v = static_cast<unsigned>(n);
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "lexc: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  lexc::Spec spec;
  std::string outPath, headerPath, source, pairsPath, codepage;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    // Both lambdas step i past the value they take, so the loop does not see it again as an
    // argument. value() has no bounds check of its own and relies on hasValue being tested first.
    auto value = [&]() { return std::string(argv[++i]); };
    auto numberOpt = [&](unsigned& v) { return hasValue && number(argv[++i], v); };
    bool ok = true;
    if (a == "--name" && hasValue) spec.name = value();
    else if (a == "--out" && hasValue) outPath = value();
    else if (a == "--header" && hasValue) headerPath = value();
    else if (a == "--pairs" && hasValue) pairsPath = value();
    else if (a == "--codepage" && hasValue) codepage = value();
    else if (a == "--preset" && hasValue) {
      // Takes effect as soon as it is met, so options further along the command line are applied
      // on top of the preset.
      const std::string p = value();
      if (!lexc::applyPreset(spec, p)) return fail("unknown preset \"" + p + "\"");
    } else if (a == "--max-key") ok = numberOpt(spec.maxKey);
    else if (a == "--code-bits") ok = numberOpt(spec.codeBits);
    else if (a == "--index-bits") ok = numberOpt(spec.indexBits) && spec.indexBits % 8 == 0;
    else if (a == "--base-bits") ok = numberOpt(spec.baseBits) && spec.baseBits % 8 == 0;
    else if (a == "--offset-bits") ok = numberOpt(spec.offsetBits);
    else if (a == "--out-tier") ok = numberOpt(spec.outTier);
    else if (a == "--remap") spec.remap = true;
    else if (a == "--chars" && hasValue) {
      // Both numbers must be read: "33-254" converts two and passes, "33" converts one and is
      // refused.
      ok = std::sscanf(argv[++i], "%u-%u", &spec.charLo, &spec.charHi) == 2;
    } else if (a == "--fold" && hasValue) {
      const std::string f = value();
      if (f == "none") spec.fold = LEX_FOLD_NONE;
      else if (f == "first") spec.fold = LEX_FOLD_FIRST;
      else if (f == "all") spec.fold = LEX_FOLD_ALL;
      else ok = false;
    } else if (!a.empty() && a[0] != '-' && source.empty()) source = a;
    else ok = false;
    // An option that needs a value but stands last also ends up here: its branch is skipped for
    // want of a value, and the leading dash keeps it from being taken as the source.
    if (!ok) return fail("bad argument \"" + a + "\"\n" + kUsage);
  }
  if (source.empty() || outPath.empty() || headerPath.empty()) return fail(std::string("missing argument\n") + kUsage);
  for (char c : spec.name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return fail("the name must be a C++ identifier");
  // Tested before the source is read, so it responds to a length already in the spec and not to
  // the longest key found later.
  if (spec.maxKey == 1) spec.single = true;

  std::string text, error;
  if (!readFile(source, text)) return fail("cannot read " + source);
  std::vector<lexc::Entry> entries;
  if (!lexc::parseSource(text, source, codepage, entries, error)) return fail(error);
  std::vector<lexc::Pair> pairs;
  if (!pairsPath.empty()) {
    std::string pairText;
    if (!readFile(pairsPath, pairText)) return fail("cannot read " + pairsPath);
    if (!lexc::parsePairs(pairText, pairsPath, pairs, error)) return fail(error);
    spec.pairsFile = pairsPath;
  }
  lexc::Image image;
  if (!lexc::build(spec, entries, pairs, source, image, error)) return fail(error);
  // Building and this check both come before the first write, so a failure in either leaves
  // existing output files untouched.
  if (!lexc::roundTrip(image, entries, source, error)) return fail(error);
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole path.
  // For "out/lex.h" the slash is at 3, and the name starts at 4: "lex.h".
  std::string headerName = headerPath.substr(headerPath.find_last_of('/') + 1);
  if (!writeFile(headerPath, lexc::emitHeader(image)) ||
      !writeFile(outPath, lexc::emitSource(image, headerName)))
    return fail("cannot write " + outPath);
  return 0;
}
