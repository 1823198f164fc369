/*
 * Turns the two client text files into strings for editing, generates rule lines for a range of
 * addresses, and writes both texts back. Both loaders go through ReadLines, which differs for them
 * only in dropping the header and blank lines. SaveClientSettings prints that header again, so a
 * saved rule text loads back as the same lines.
 */
#include "server/settings/client_rules.h"

#include <utility>

#include "common/read_all.h"
#include "platform/core/convert.h"
#include "platform/core/error.h"
#include "platform/core/files.h"
#include "server/core/helpers.h"
#include "server/settings/data_file.h"
#include "server/settings/text_lines.h"

namespace cafe {
namespace fs = std::filesystem;

namespace {
std::string ReadLines(const fs::path& file, bool skipFirstAndBlank) {
  if (!server::IsFile(file)) return {};
  TextReader in(file);
  std::string text;
  bool first = true;
  while (!in.Eof()) {
    std::string line = in.LineInput();
    // With skipping on, std::exchange yields true on the first pass only, so line one is dropped
    // whatever it holds.
    if (skipFirstAndBlank && (std::exchange(first, false) || IsBlank(line))) continue;
    text += line + "\r\n";
  }
  return text;
}
}  // namespace

std::string LoadRuleText(const fs::path& clientIni) { return ReadLines(clientIni, true); }
std::string LoadInfoText(const fs::path& infoTxt) { return ReadLines(infoTxt, false); }

bool GenerateRules(const std::string& firstAddress, const std::string& lastValue,
                   const std::string& callPrefix, const std::string& callSuffix,
                   std::string& ruleText) {
  const double end = LeadingNumber(lastValue);
  const double start = LeadingNumber(AfterLastDot(firstAddress));
  // A start above the end is not refused: 9 to 3 passes, the loop runs zero times and just CR LF
  // is appended.
  if (end > 254 || start < 1) return false;
  std::int16_t from, to;
  try {
    // The start has no upper bound above, so 40000 gets this far; ToInt16 throws and the range is
    // refused.
    from = ToInt16(start);
    to = ToInt16(end);
  } catch (const RuntimeError&) {
    return false;
  }
  const std::string prefix = firstAddress.substr(0, firstAddress.rfind('.') + 1);
  std::string lines;
  for (int i = from; i <= to; ++i) {
    const std::string n = std::to_string(i);
    lines += prefix + n + "=" + callPrefix + n + callSuffix + "\r\n";
  }
  ruleText += "\r\n" + lines;
  return true;
}

void SaveClientSettings(const fs::path& clientFolder, const std::string& ruleText,
                        const std::string& infoText) {
  // Client.INI is replaced first; if Info.TXT then fails, the new Client.INI stays.
  ReplaceTextFile(FindNoCase(clientFolder, "Client.INI"), [&](TextWriter& out) {
    out.PrintLine("[呼号设置]");
    out.PrintLine();
    out.PrintLine(ruleText);
  });
  ReplaceTextFile(FindNoCase(clientFolder, "Info.TXT"),
                  [&](TextWriter& out) { out.PrintLine(infoText); });
}

}  // namespace cafe
