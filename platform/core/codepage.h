// Conversion between the ANSI code pages of the data files and datagrams (936 GB, 950 Big5)
// and the UTF-8 text used inside the programs. Conversions are byte exact both ways; a byte
// sequence or character that the code page cannot represent is an error, never dropped.
#pragma once
#include <string>
#include <string_view>

namespace cafe {

constexpr int kCodePageGb = 936;
constexpr int kCodePageBig5 = 950;
// The code page of every file and datagram on the target machines.
constexpr int kSystemCodePage = kCodePageGb;

// false and a message (with the byte offset) in *error on failure; out is then unspecified.
bool TryToUtf8(std::string_view bytes, std::string& out, std::string* error = nullptr,
               int codePage = kSystemCodePage);
bool TryFromUtf8(std::string_view utf8, std::string& out, std::string* error = nullptr,
                 int codePage = kSystemCodePage);

// Throwing forms: RuntimeError 5 with the message.
std::string ToUtf8(std::string_view bytes, int codePage = kSystemCodePage);
std::string FromUtf8(std::string_view utf8, int codePage = kSystemCodePage);

// Length in bytes of the code-page character that starts at bytes[pos] (1 or 2).
std::size_t CodePageCharLength(std::string_view bytes, std::size_t pos,
                               int codePage = kSystemCodePage);

}  // namespace cafe
