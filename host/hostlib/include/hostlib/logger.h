// The host's logger: slot 20 of its table writes one line per call, filtered by level.
#pragma once

#include <functional>
#include <string>

#include "lm/module.h"

namespace host {

class Logger {
 public:
  using Sink = std::function<void(const std::string& line)>;
  // Lines up to maxLevel pass (0 errors, 1 warnings, 3 trace); the default sink is stderr.
  explicit Logger(uint32_t maxLevel, Sink sink = {});

  LmLogger* record() { return &record_; }
  void setMaxLevel(uint32_t level) { maxLevel_ = level; }

 private:
  static LmStatus write(void* instance, const char* module, uint32_t level, uint32_t reserved,
                        const char* format, va_list* args);
  uint32_t maxLevel_;
  Sink sink_;
  LmLoggerInterface iface_{};
  LmLogger record_{};
};

}  // namespace host
