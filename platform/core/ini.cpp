/*
 * Treats INI text as a list of lines, each keeping its original bytes beside a decoded name and
 * value. A look-up splits and classifies the file's bytes, then fills a profile's maps; an edit
 * changes one line or section of the list, joins it and hands it to ReplaceFile. Matching uses the
 * decoded text and output uses the raw bytes, so lines not concerned come back exactly. Both paths
 * take the first section of a name and the first matching key in it.
 */
#include "platform/core/ini.h"

#include "platform/core/files.h"

#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace cafe::ini {
namespace {

// Joining raw and terminator of all lines gives back the file. Lines built for writing fill only
// raw, terminator and kind, because name and value serve matching and look-up, not output.
struct Line {
  std::string raw;         // code-page bytes without the terminator
  std::string terminator;  // "\r\n", "\n" or "" (last line)
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string name;        // section name or key, trimmed (UTF-8)
  std::string value;       // trimmed value of a key line (UTF-8)
};

// The result views the caller's bytes, so it must not outlive them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Only A to Z are folded; the bytes of other UTF-8 characters must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// false for a line that is not text in the code page: it matches nothing but is kept as it is.
bool Classify(Line& line, int codePage) {
  std::string text;
  // Decoding comes first because the second byte of a double-byte character can equal "[" or "]".
  if (!TryToUtf8(line.raw, text, nullptr, codePage)) return false;
  const std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '[') {
    const std::size_t close = t.find(']');
    line.kind = Line::kSection;
    // "[ Main ] x" has its bracket at 7, so six characters from 1 are taken and trimmed to "Main".
    // Without a closing bracket the rest of the line is the name.
    line.name = std::string(Trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
    return true;
  }
  const std::size_t eq = t.find('=');
  // A line without "=" or with nothing before it stays kOther, but it did decode, so the result is
  // true.
  if (eq == std::string_view::npos || eq == 0) return true;
  line.kind = Line::kKey;
  line.name = std::string(Trim(t.substr(0, eq)));
  // The first "=" splits the line, so "a=b=c" gives the value "b=c". Trimming comes before the
  // quotes are dropped, so blanks inside them survive.
  std::string_view value = Trim(t.substr(eq + 1));
  // The platform's reader drops one pair of quotes around the whole value.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  line.value = std::string(value);
  return true;
}

// The lines of data; how many are not text in the code page.
std::size_t SplitLines(const std::string& data, int codePage, std::vector<Line>& lines) {
  std::size_t undecodable = 0;
  std::size_t start = 0;
  while (start < data.size()) {
    // CR LF, LF or a bare CR ends a line; no code-page trail byte is either.
    const std::size_t nl = data.find_first_of("\r\n", start);
    Line line;
    if (nl == std::string::npos) {
      line.raw = data.substr(start);
      start = data.size();
    } else {
      line.raw = data.substr(start, nl - start);
      // CR LF must count as one terminator, or each such line would be followed by an empty one.
      // For "a\r\nb", nl is 1 and the next line starts at 3.
      const bool crlf = data[nl] == '\r' && nl + 1 < data.size() && data[nl + 1] == '\n';
      line.terminator = crlf ? "\r\n" : data.substr(nl, 1);
      start = nl + line.terminator.size();
    }
    if (!Classify(line, codePage)) ++undecodable;
    lines.push_back(std::move(line));
  }
  return undecodable;
}

// A file that cannot be opened is not a failure here: the result is true, exists is false and data
// is untouched.
bool ReadBytes(const std::filesystem::path& file, std::string& data, bool& exists) {
  std::ifstream in(file, std::ios::binary);
  exists = static_cast<bool>(in);
  if (!exists) return true;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  data = buffer.str();
  return true;
}

bool ReadLines(const std::filesystem::path& file, int codePage, std::vector<Line>& lines,
               bool& exists) {
  std::string data;
  if (!ReadBytes(file, data, exists)) return false;
  SplitLines(data, codePage, lines);
  return true;
}

// Folds and trims as EqualNoCase does; the two must change together, or look-ups and edits would
// disagree on which names are equal.
std::string LowerAscii(std::string_view s) {
  std::string lower(Trim(s));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower;
}

// Index of the section header, or lines.size().
std::size_t FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == Line::kSection && EqualNoCase(lines[i].name, section)) return i;
  return lines.size();
}

// One past the last line of the section that starts at header.
std::size_t SectionEnd(const std::vector<Line>& lines, std::size_t header) {
  std::size_t i = header + 1;
  while (i < lines.size() && lines[i].kind != Line::kSection) ++i;
  return i;
}

}  // namespace

Profile Profile::Parse(const std::string& bytes, int codePage) {
  Profile profile;
  profile.codePage_ = codePage;
  std::vector<Line> lines;
  profile.undecodable_ = SplitLines(bytes, codePage, lines);
  // Only the first section of a name counts, and in it the first line of a key.
  std::unordered_map<std::string, std::string>* keys = nullptr;
  for (Line& line : lines) {
    if (line.kind == Line::kSection) {
      // A repeated section is not added, and keys becomes null so that its lines are skipped: "[a]
      // x=1 [A] x=2 y=3", one item a line, gives x=1 and no y. Key lines before the first section
      // are skipped the same way.
      const auto [at, added] = profile.sections_.try_emplace(LowerAscii(line.name));
      keys = added ? &at->second : nullptr;
    } else if (line.kind == Line::kKey && keys) {
      keys->try_emplace(LowerAscii(line.name), std::move(line.value));
    }
  }
  return profile;
}

Profile Profile::Read(const std::filesystem::path& file, int codePage) {
  std::string data;
  bool exists = false;
  if (!ReadBytes(file, data, exists) || !exists) {
    Profile none;
    // Get still needs the code page here, to cut a long default value.
    none.codePage_ = codePage;
    return none;
  }
  return Parse(data, codePage);
}

bool Profile::HasSection(std::string_view section) const {
  return sections_.count(LowerAscii(section)) != 0;
}

std::string Profile::Get(std::string_view section, std::string_view key,
                         std::string_view defaultValue, std::size_t bufferChars) const {
  std::string_view def = defaultValue;
  while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.remove_suffix(1);
  std::string result(def);
  if (const auto s = sections_.find(LowerAscii(section)); s != sections_.end())
    if (const auto k = s->second.find(LowerAscii(key)); k != s->second.end()) result = k->second;
  // Must come before the subtractions below, since 0 - 1 would wrap to a huge unsigned limit.
  if (bufferChars == 0) return {};
  // No character takes more bytes in the code page than in UTF-8.
  if (result.size() <= bufferChars - 1) return result;
  std::string bytes;
  // Text that the code page cannot hold has no length in it to cut by, so it is returned whole.
  if (!TryFromUtf8(result, bytes, nullptr, codePage_)) return result;
  if (bytes.size() <= bufferChars - 1) return result;
  std::size_t cut = 0;
  // Advances by whole characters. With bufferChars 4, a one-byte and two two-byte characters give
  // cut 1, then 3; the last would reach 5, over the limit of 3, and is left out.
  while (cut < bytes.size()) {
    const std::size_t n = CodePageCharLength(bytes, cut, codePage_);
    if (cut + n > bufferChars - 1) break;
    cut += n;
  }
  return ToUtf8(std::string_view(bytes).substr(0, cut), codePage_);
}

// Reads and parses the whole file at each call; a Profile spares that when many keys are wanted.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue,
                                    const std::filesystem::path& file, std::size_t bufferChars,
                                    int codePage) {
  return Profile::Read(file, codePage).Get(section, key, defaultValue, bufferChars);
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value,
                               const std::filesystem::path& file, std::string* error,
                               int codePage) {
  std::vector<Line> lines;
  bool exists = false;
  if (!ReadLines(file, codePage, lines, exists)) {
    if (error) *error = "cannot read " + file.string();
    return false;
  }
  auto encode = [&](std::string_view utf8, std::string& out) {
    return TryFromUtf8(utf8, out, error, codePage);
  };
  const std::size_t header = FindSection(lines, section);
  if (!key) {
    // Nothing to delete counts as success, and the file is neither rewritten nor created.
    if (header == lines.size()) return true;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(lines, header)));
  } else {
    // An index of lines.size() means "not found", for the key as for the header.
    std::size_t found = lines.size();
    if (header < lines.size()) {
      const std::size_t end = SectionEnd(lines, header);
      for (std::size_t i = header + 1; i < end; ++i)
        if (lines[i].kind == Line::kKey && EqualNoCase(lines[i].name, *key)) {
          found = i;
          break;
        }
    }
    if (!value) {
      if (found == lines.size()) return true;
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found));
    } else {
      Line entry;
      // Conversion comes before the list or the file is changed, so a failure here leaves the file
      // as it was. The key is trimmed, but the value is written as given.
      if (!encode(std::string(Trim(*key)) + "=" + std::string(*value), entry.raw)) return false;
      entry.kind = Line::kKey;
      if (found < lines.size()) {
        entry.terminator = lines[found].terminator.empty() ? "\r\n" : lines[found].terminator;
        lines[found] = std::move(entry);
      } else {
        entry.terminator = "\r\n";
        std::size_t at;
        // For the lines "[a]", "x=1", "", "[b]" the section ends at 3; the blank line moves at
        // back to 2, so the new key stays above the gap.
        if (header < lines.size()) {
          // After the section's last non-blank line.
          at = SectionEnd(lines, header);
          while (at > header + 1 && Trim(lines[at - 1].raw).empty()) --at;
        } else {
          Line head;
          if (!encode("[" + std::string(Trim(section)) + "]", head.raw)) return false;
          head.kind = Line::kSection;
          head.terminator = "\r\n";
          // Without a terminator the old last line and the new header would run together.
          if (!lines.empty() && lines.back().terminator.empty()) lines.back().terminator = "\r\n";
          lines.push_back(std::move(head));
          at = lines.size();
        }
        // Does the same for a new key that follows an unterminated last line of an existing
        // section.
        if (at > 0 && lines[at - 1].terminator.empty()) lines[at - 1].terminator = "\r\n";
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
      }
    }
  }
  // Whole or not at all, so a failed write never leaves half a file.
  std::string bytes;
  for (const Line& line : lines) bytes += line.raw + line.terminator;
  return ReplaceFile(file, bytes, error);
}

}  // namespace cafe::ini
