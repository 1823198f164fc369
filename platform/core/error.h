// Run-time errors carry the number and the description that the error log records, in the
// manner of the original platform's error object.
#pragma once
#include <stdexcept>
#include <string>

namespace cafe {

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int Number() const noexcept { return number_; }
  std::string Description() const { return what(); }

 private:
  int number_;
};

// Error numbers and descriptions of the platform errors our layer raises.
namespace errors {
constexpr int kInvalidCall = 5;      // "无效的过程调用或参数"
constexpr int kOverflow = 6;         // "溢出"
constexpr int kTypeMismatch = 13;    // "类型不匹配"
constexpr int kFileNotFound = 53;    // "文件未找到"
constexpr int kInputPastEnd = 62;    // "输入超出文件尾"
constexpr int kPathAccess = 75;      // "路径/文件访问错误"
constexpr int kPathNotFound = 76;    // "路径未找到"

RuntimeError InvalidCall(const std::string& detail = {});
RuntimeError Overflow();
RuntimeError TypeMismatch();
RuntimeError FileNotFound();
RuntimeError InputPastEnd();
RuntimeError PathAccess(const std::string& detail = {});
}  // namespace errors

}  // namespace cafe
