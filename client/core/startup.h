// What the client reads at start-up from its program folder: the server address, its own
// call number, the service menu items and the information text.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace cafe::client {

inline constexpr const char* kNoServerMessage = "服务器IP读取错误!";
inline constexpr const char* kNoCallNumberMessage = "服务端不存在本机的呼号记录!";
inline constexpr const char* kStartupTitle = "错误提示";

// ServerIP.INI, section "服务器", key "服务器IP"; "" when missing.
std::string ReadServerAddress(const std::filesystem::path& folder);
// Client.INI, section "呼号设置", key = the client's own address; "" when missing.
std::string ReadCallNumber(const std::filesystem::path& folder, const std::string& localIp);

struct ServiceItem {
  std::string alias;  // unique among the items
  std::string text;   // call number + service line
};

// One item per line of Sel.txt, so that an item's position (its menu id) is the line's
// service index. Empty or repeated lines keep their place; a repeated alias is made unique.
// No items when the file is missing or empty.
std::vector<ServiceItem> ReadServiceItems(const std::filesystem::path& folder,
                                          const std::string& callNumber);

// Info.txt's lines, each followed by CR LF; "" when missing or empty.
std::string ReadInfoText(const std::filesystem::path& folder);

}  // namespace cafe::client
