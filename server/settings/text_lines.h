// Line ends of the windows' text boxes: the data files and the logic here use CR LF, as the
// original text boxes hold them; Qt's text edits use LF.
#pragma once
#include <string>
#include <string_view>

namespace cafe {

std::string ToCrLf(std::string_view lfText);    // every LF (not already after CR) becomes CR LF
std::string FromCrLf(std::string_view crlfText);  // every CR LF becomes LF
std::string TrimBlanks(std::string_view text);    // blanks at both ends removed
bool IsBlank(std::string_view text);              // empty or only blanks

}  // namespace cafe
