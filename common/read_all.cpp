/*
 * Builds the field readers from two steps that differ when no "|" is left: FirstField gives "",
 * DropField gives the text unchanged. Hence "x" has an empty first field but survives whole as a
 * last one.
 */
#include "common/read_all.h"

namespace cafe {
namespace {

std::string FirstField(std::string_view text) {
  const auto bar = text.find('|');
  return bar == std::string_view::npos ? std::string() : std::string(text.substr(0, bar));
}

// Removes the leading field and its "|" where there is one.
std::string_view DropField(std::string_view text) {
  const auto bar = text.find('|');
  return bar == std::string_view::npos ? text : text.substr(bar + 1);
}

}  // namespace

std::string ReadPart3(std::string_view text, int part) {
  switch (part) {
    case 1: return FirstField(text);
    case 2: return text.find('|') == std::string_view::npos ? std::string()
                                                              : FirstField(DropField(text));
    case 3: return std::string(DropField(DropField(text)));
    default: return "";
  }
}

std::string ReadPart2(std::string_view text, int part) {
  switch (part) {
    case 1: return FirstField(text);
    case 2: return std::string(DropField(text));
    default: return "";
  }
}

std::string AfterLastDot(std::string_view text) {
  const auto dot = text.rfind('.');
  // A dot at the very end is fine: for "a." the start equals the length, which substr allows, and
  // the result is "".
  return dot == std::string_view::npos ? std::string() : std::string(text.substr(dot + 1));
}

}  // namespace cafe
