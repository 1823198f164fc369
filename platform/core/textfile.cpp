/*
 * Converts between UTF-8 text in memory and code-page bytes in sequential files. All output passes
 * through Put, which encodes it and sends it to the file or to a caller's string. The reader
 * decodes a whole line in LoadLine; LineInput and Input then consume it from pos_, so both can be
 * used on the same line. haveLine_ says whether a decoded line still has something to give.
 */
#include "platform/core/textfile.h"

#include <cerrno>

#include "platform/core/error.h"

namespace cafe {

TextWriter::TextWriter(const std::filesystem::path& file, Mode mode, int codePage)
    : codePage_(codePage) {
  file_ = std::fopen(file.c_str(), mode == Mode::kOutput ? "wb" : "ab");
  if (file_ == nullptr) {
    if (errno == ENOENT) throw RuntimeError(errors::kPathNotFound, "路径未找到");
    throw errors::PathAccess(file.string());
  }
}

TextWriter::TextWriter(std::string& sink, int codePage) : sink_(&sink), codePage_(codePage) {}

// The result of fclose is dropped here; a caller who must know that buffered data was written
// calls Close first.
TextWriter::~TextWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void TextWriter::Put(std::string_view utf8) {
  const std::string bytes = FromUtf8(utf8, codePage_);
  if (sink_) {
    sink_->append(bytes);
    return;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    throw errors::PathAccess("write");
}

void TextWriter::PrintLine(std::string_view text) {
  Put(text);
  Put("\r\n");
}

void TextWriter::WriteQuoted(std::string_view text) {
  Put("\"");
  Put(text);
  Put("\"\r\n");
}

void TextWriter::Close() {
  if (file_ == nullptr) return;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ok) throw errors::PathAccess("close");
}

TextReader::TextReader(const std::filesystem::path& file, int codePage) : codePage_(codePage) {
  std::error_code ec;
  // On Linux fopen can open a directory for reading, so it is refused before that.
  if (std::filesystem::is_directory(file, ec)) throw errors::PathAccess(file.string());
  file_ = std::fopen(file.c_str(), "rb");
  if (file_ == nullptr) throw errors::FileNotFound();
}

TextReader::~TextReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool TextReader::LoadLine() {
  if (haveLine_) return true;
  std::string raw;
  int c;
  // Tells an empty line from the end of the file, since both leave raw empty.
  bool any = false;
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    // CR LF, and a bare CR as old editors save it, end the line (no code-page byte is CR).
    if (c == '\r') {
      const int next = std::fgetc(file_);
      if (next != '\n' && next != EOF) std::ungetc(next, file_);
      break;
    }
    raw.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  // If the conversion throws, haveLine_ is still false and the bytes are consumed, so a further
  // read starts on the next line.
  line_ = ToUtf8(raw, codePage_);
  pos_ = 0;
  haveLine_ = true;
  return true;
}

bool TextReader::Eof() const {
  // A line that ended in a comma still owes an empty field, so a held line counts as unread even
  // with pos_ at its end.
  if (haveLine_) return false;
  const int c = std::fgetc(file_);
  if (c == EOF) return true;
  std::ungetc(c, file_);
  return false;
}

std::string TextReader::LineInput() {
  if (!LoadLine()) throw errors::InputPastEnd();
  std::string rest = line_.substr(pos_);
  haveLine_ = false;
  return rest;
}

std::string TextReader::Input() {
  if (!LoadLine()) throw errors::InputPastEnd();
  while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
  std::string field;
  bool ended = false;
  if (pos_ < line_.size() && line_[pos_] == '"') {
    // In [  "quoted, text" tail,next] the quotes are at 2 and 15, so the field is the 12
    // characters from 3; the comma after the tail is at 21 and pos_ becomes 22. Without a closing
    // quote the field runs to the line end, commas included.
    const std::size_t close = line_.find('"', pos_ + 1);
    const std::size_t end = close == std::string::npos ? line_.size() : close;
    field = line_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end == line_.size() ? end : end + 1;
    const std::size_t comma = line_.find(',', pos_);
    ended = comma == std::string::npos;
    pos_ = ended ? line_.size() : comma + 1;
  } else {
    const std::size_t comma = line_.find(',', pos_);
    const std::size_t end = comma == std::string::npos ? line_.size() : comma;
    field = line_.substr(pos_, end - pos_);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
    ended = comma == std::string::npos;
    pos_ = ended ? line_.size() : comma + 1;
  }
  // A field that ends its line consumes the line: the next read starts on the next one.
  if (ended) haveLine_ = false;
  return field;
}

}  // namespace cafe
