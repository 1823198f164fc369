/*
 * Turns a module's printf-style trace calls into single text lines for a sink. The constructor
 * wires record_ to this object and to the static write function, which finds its Logger again
 * through the instance pointer. The Logger must therefore stay in place and outlive the modules
 * that hold its record.
 */
#include "hostlib/logger.h"

#include <cstdio>
#include <vector>

namespace host {

namespace {
const char* levelName(uint32_t level) {
  switch (level) {
    case 0: return "error";
    case 1: return "warning";
    case 3: return "trace";
    default: return "info";
  }
}
}  // namespace

Logger::Logger(uint32_t maxLevel, Sink sink) : maxLevel_(maxLevel), sink_(std::move(sink)) {
  // Calling an empty std::function would throw, so write relies on a sink being set here.
  if (!sink_) sink_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  iface_.write = &Logger::write;
  record_ = {this, &iface_};
}

LmStatus Logger::write(void* instance, const char* module, uint32_t level, uint32_t,
                       const char* format, va_list* args) {
  auto* self = static_cast<Logger*>(instance);
  if (!self || level > self->maxLevel_) return 0;
  std::string text;
  if (format) {
    va_list copy;
    // Formatting uses up a va_list, so the measuring pass works on a copy and leaves the caller's
    // list for the real one.
    va_copy(copy, *args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
      std::vector<char> buf(size_t(n) + 1);
      std::vsnprintf(buf.data(), buf.size(), format, *args);
      text.assign(buf.data(), size_t(n));
    }
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  self->sink_(std::string(module ? module : "?") + ": " + levelName(level) + ": " + text);
  return 0;
}

}  // namespace host
