// Sequential text files in the code page, as the programs read and write their data files.
// Text is UTF-8 on our side; lines end with CR LF on disk (LF or CR alone is accepted on
// input).
// Failures raise RuntimeError with the platform's error numbers.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/codepage.h"

namespace cafe {

class TextWriter {
 public:
  enum class Mode { kOutput, kAppend };  // kOutput empties the file first; both create it
  // RuntimeError 76 (path not found) when the folder does not exist, 75 on other failures.
  TextWriter(const std::filesystem::path& file, Mode mode, int codePage = kSystemCodePage);
  // Appends the encoded text to sink instead of a file (for a file written whole later).
  explicit TextWriter(std::string& sink, int codePage = kSystemCodePage);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // A printed line: the text, then CR LF.
  void PrintLine(std::string_view text = {});
  // A quoted field on its own line: '"' text '"' CR LF. The text must hold no '"'.
  void WriteQuoted(std::string_view text);
  // Flushes and closes; RuntimeError 75 when the data could not be written.
  void Close();

 private:
  void Put(std::string_view utf8);
  std::FILE* file_ = nullptr;
  std::string* sink_ = nullptr;
  int codePage_;
};

class TextReader {
 public:
  // RuntimeError 53 (file not found) when the file cannot be opened.
  explicit TextReader(const std::filesystem::path& file, int codePage = kSystemCodePage);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // True when nothing is left to read.
  bool Eof() const;
  // Line input: the rest of the current line without its terminator. RuntimeError 62 at the
  // end of the file.
  std::string LineInput();
  // Comma-delimited field input: blanks skipped, then either a quoted field (the text up to
  // the next '"'; what follows up to the next comma or the line end is skipped) or the text up
  // to the next comma or line end, trailing blanks removed. RuntimeError 62 at the end.
  std::string Input();

 private:
  bool LoadLine();  // false at end of file
  std::FILE* file_ = nullptr;
  int codePage_;
  std::string line_;          // current decoded line
  std::size_t pos_ = 0;       // read position within line_
  bool haveLine_ = false;
};

}  // namespace cafe
