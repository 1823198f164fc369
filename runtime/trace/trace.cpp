#include "lm/module.h"

extern "C" LmStatus trace_Printf(const LmLogger* logger, const char* module, uint32_t level,
                                 uint32_t reserved, const char* format, ...) {
  if (!logger) return 0;
  if (!module) return LM_TRACE_E_MISSING_ARG;
  // A logger without a writing slot traces nothing rather than calling through null.
  if (!logger->iface || !logger->iface->write) return 0;
  va_list args;
  va_start(args, format);
  LmStatus status = logger->iface->write(logger->instance, module, level, reserved, format, &args);
  va_end(args);
  return lm_Failed(status) ? status : 0;
}
