/*
 * Builds the run-time errors, pairing each number with its fixed description. The functions return
 * the error and leave the throwing to the caller.
 */
#include "platform/core/error.h"

namespace cafe::errors {
namespace {
// An empty detail adds nothing; "x" is appended as " (x)".
std::string WithDetail(const char* text, const std::string& detail) {
  std::string result(text);
  if (!detail.empty()) result.append(" (").append(detail).append(")");
  return result;
}
}  // namespace

RuntimeError InvalidCall(const std::string& detail) {
  return RuntimeError(kInvalidCall, WithDetail("无效的过程调用或参数", detail));
}
RuntimeError Overflow() { return RuntimeError(kOverflow, "溢出"); }
RuntimeError TypeMismatch() { return RuntimeError(kTypeMismatch, "类型不匹配"); }
RuntimeError FileNotFound() { return RuntimeError(kFileNotFound, "文件未找到"); }
RuntimeError InputPastEnd() { return RuntimeError(kInputPastEnd, "输入超出文件尾"); }
RuntimeError PathAccess(const std::string& detail) {
  return RuntimeError(kPathAccess, WithDetail("路径/文件访问错误", detail));
}
}  // namespace cafe::errors
