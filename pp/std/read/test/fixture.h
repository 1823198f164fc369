// A reader context over the test lexicons (or the built ones) with a user dictionary the
// test fills, and normalisation of one scanned text with its markers.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "read.h"
#include "stdpp/instance.h"
#include "support.h"

namespace read_test {

// A marker of the scanned text: position and length on the scan's axis.
struct Mark {
  Mark(uint32_t type, uint32_t pos, uint32_t value = 0, uint32_t len = 0, std::string str = {})
      : type(type), pos(pos), value(value), len(len), str(std::move(str)) {}
  uint32_t type;
  uint32_t pos;
  uint32_t value;
  uint32_t len;
  std::string str;  // string types
  uint32_t srcPos = 0;
};

struct Normalised {
  std::string text;                  // shown (support.h's showText), decoded to UTF-8 where it can
  std::string annot;
  std::string rawText, rawAnnot;
  std::vector<std::string> markers;  // "type@pos+len=value", in list order
  std::string all() const;           // the markers joined by blanks
};

class Reader : public ::testing::Test {
 public:
  static std::map<std::string, std::string> dict;  // word -> whole answer
  static std::vector<std::string> asked;            // words the dictionary was asked for
  static uint32_t roomSeen;

 protected:
  Reader();
  ~Reader() override;

  // The built lexicons instead of the test ones.
  void useBuiltLexicons();
  // Normalises the code-page text with a chunk-start marker in front of the given markers
  // (which are shifted by the scan base, to show that positions count from it).
  Normalised normalise(const std::string& text, const std::vector<Mark>& marks);
  // The next word of a Chinese segment without dictionary marks.
  std::string nextWord(const std::string& segment, uint32_t offset, uint32_t* consumed, uint8_t* kind);

  static constexpr uint32_t kBase = 100;
  void* heap = nullptr;
  void* registry = nullptr;
  LmResource rsrc{};
  ReaderContext* ctx = nullptr;

 private:
  void open(bool withDict);
};

// The characters of a Chinese text with their readings, from the text and annotation tiers:
// a word's annotation holds 4 hexadecimal digits per character, its text one syllable each.
std::vector<std::pair<std::string, std::string>> readings(const Normalised& n);

// The answer frame of the user dictionary around a payload.
inline std::string answer(char kind, const std::string& payload) {
  return std::string("\x11/") + kind + payload + "/\x11/";
}

}  // namespace read_test
