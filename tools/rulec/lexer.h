// Tokens of one line of rule source.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace rulec {

enum class Tok {
  Str,     // text: the decoded bytes
  Word,    // identifier, keyword or number
  Class,   // [name] / [!name]: text = name, flag = '!' or 0
  Feat,    // {name} / {!name} / {=name}
  Var,     // $name / $!name
  Tier,    // @n (number) or @ (number 0)
  Bound,   // #
  ToEnd,   // ...
  Arrow,   // ->
  Punct,   // one of / _ ( ) , | * + ! - =
};

struct Token {
  Tok kind;
  std::string text;
  char flag = 0;
  int number = 0;
};

struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A whole-file error that still knows the line that declared the faulty value (0 when none).
struct LocatedError : SourceError {
  LocatedError(int at, const std::string& what) : SourceError(what), line(at) {}
  int line;
};

// Splits a line into tokens; ';' outside a string starts a comment. String
// literals are recoded from UTF-8 to `encoding` when it is not empty.
std::vector<Token> tokenize(const std::string& line, const std::string& encoding);

// Parses a decimal or 0x-hexadecimal number, throwing SourceError otherwise.
long parseNumber(const std::string& text);

}  // namespace rulec
