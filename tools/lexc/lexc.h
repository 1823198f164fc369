// The lexicon compiler: readable key/output sources into the packed tables of
// the compiled-lexicon template (lm/lex.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lm/lex.h"

namespace lexc {

// Parameters of the instance; 0 widths are chosen from the data.
struct Spec {
  std::string name = "lexicon";
  unsigned maxKey = 0;  // 0: the longest key
  unsigned charLo = 33, charHi = 254;
  unsigned codeBits = 0, indexBits = 0, baseBits = 0, offsetBits = 0;
  unsigned fold = LEX_FOLD_NONE;
  bool remap = false;
  unsigned outTier = 1;
  bool single = false;  // one-symbol keys only
  std::string pairsFile = "pairs";  // named in messages about pairs
};

// Applies a named preset ("zh-3", "vf-B"); false when unknown.
bool applyPreset(Spec& spec, const std::string& preset);

struct Entry {
  std::string key;     // bytes as looked up
  std::string output;  // bytes as written into the tier
  int line = 0;
};

struct Pair {
  uint8_t code = 0, first = 0, second = 0;
  int line = 0;
};

// Source text: one "key<TAB>output" per line; "#" starts a comment line, empty
// lines are skipped; "\xHH", "\t", "\\" escape bytes. Literal text is UTF-8 and
// is converted to `codepage` (an iconv name) when one is given; escapes are
// raw bytes either way. Errors name the file and line.
bool parseSource(const std::string& text, const std::string& file, const std::string& codepage,
                 std::vector<Entry>& out, std::string& error);
// Pairs file: "code first second" as hexadecimal stored bytes, one pair a line.
bool parsePairs(const std::string& text, const std::string& file, std::vector<Pair>& out,
                std::string& error);

// The built tables; view() gives a LexInstance over them (valid while the Image lives).
struct Image {
  Spec spec;
  unsigned codeBits = 0, indexBytes = 0, baseBytes = 0, offsetBits = 0, maxKey = 0;
  unsigned classes = 0, rowBytes = 0;
  uint32_t entries = 0;
  std::vector<uint8_t> firstClass, codes, lowCodes, rows, keyWidths, keys, offsets8, outputs,
      pairs;
  std::vector<uint16_t> offsets16;
  LexInstance view() const;
};

// Builds the tables; on failure `error` names the source line at fault.
bool build(const Spec& spec, const std::vector<Entry>& entries, const std::vector<Pair>& pairs,
           const std::string& file, Image& image, std::string& error);
// Looks every key up through the runtime and compares the written bytes.
bool roundTrip(const Image& image, const std::vector<Entry>& entries, const std::string& file,
               std::string& error);
// C++ source defining `extern const LexInstance lex_<name>`, and its header.
std::string emitSource(const Image& image, const std::string& headerName);
std::string emitHeader(const Image& image);

}  // namespace lexc
