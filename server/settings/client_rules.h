// Call-number rules and information text of the client settings window. Texts hold CR LF
// line ends, as the window's text boxes do.
#pragma once
#include <filesystem>
#include <string>

namespace cafe {

inline constexpr const char* kRangeMessage = "IP地址起始参数或结尾参数设定错误!";

// The rule lines of Client.INI: its first line skipped, blank lines dropped, each kept line
// followed by CR LF. "" when the file is missing.
std::string LoadRuleText(const std::filesystem::path& clientIni);
// Every line of Info.TXT, blank ones included, each followed by CR LF.
std::string LoadInfoText(const std::filesystem::path& infoTxt);

// Appends to ruleText a CR LF and one rule line per address of the range that starts at
// firstAddress and ends at the final number lastValue: "<prefix><i>=<callPrefix><i><callSuffix>".
// false (ruleText unchanged) for a range outside 1..254 or a start too large.
bool GenerateRules(const std::string& firstAddress, const std::string& lastValue,
                   const std::string& callPrefix, const std::string& callSuffix,
                   std::string& ruleText);

// Rewrites Client.INI ("[呼号设置]", an empty line, the rules, CR LF) and Info.TXT (the text,
// CR LF) in clientFolder, creating the folder when it is missing. Each file is replaced whole
// or not at all. Throws RuntimeError on failure.
void SaveClientSettings(const std::filesystem::path& clientFolder, const std::string& ruleText,
                        const std::string& infoText);

}  // namespace cafe
