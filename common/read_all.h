// Field helpers for "|"-separated texts (request datagrams, goods records) and dotted
// addresses. Texts are UTF-8, so GB trail bytes can no longer look like "|" or ".".
#pragma once
#include <string>
#include <string_view>

namespace cafe {

// n = 1: before the first "|"; n = 2: between the first and second "|" ("" when either is
// missing); n = 3: what remains after removing the first and the second field, each only
// where a "|" follows it ("a|b|c|d" gives "c|d", "a|b" gives "b", "x" gives "x"); else "".
std::string ReadPart3(std::string_view text, int part);
// n = 1 as above; n = 2: everything after the first "|" (the whole text when there is none).
std::string ReadPart2(std::string_view text, int part);
// The text after the last "." ("" when there is none): "192.168.0.21" gives "21".
std::string AfterLastDot(std::string_view text);

}  // namespace cafe
