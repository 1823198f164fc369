/*
 * Maps numeric result codes and whole module statuses to fixed English text by scanning two
 * independent constant tables from the top. A bare code number goes through one lookup and a full
 * LmStatus through the other. Neither falls back to the other's table, so a module status without
 * its own row yields null even when its code number has a text. Each returned pointer refers to a
 * string literal, which stays valid for the whole run and must not be freed or written to.
 */
#include <cstddef>

#include "lm/status.h"

namespace {

struct CodeText {
  uint32_t code;
  const char* text;
};

// Rows are compared on the full 32-bit value with no masking, so order matters only if two rows
// share a number: the upper one then wins and the lower is never reached.
constexpr CodeText kCodes[] = {
    {LM_CODE_GENERAL, "General failure"},
    {LM_CODE_VERSION, "Interface version not supported"},
    {LM_CODE_END_OF_INPUT, "End of input"},
    {LM_CODE_PARTIAL_CONVERSION, "Not every character could be converted"},
    {LM_CODE_NOTHING_NOW, "Nothing to process now"},
    {LM_CODE_MISSING_ARG, "Missing argument"},
    {LM_CODE_INVALID_ARG, "Invalid argument"},
    {LM_CODE_MISSING_OBJECT, "Missing object"},
    {LM_CODE_BUFFER_TOO_SMALL, "Buffer too small"},
    {LM_CODE_OUT_OF_MEMORY, "Out of memory"},
    {LM_CODE_NOT_ALLOWED, "Not allowed in the current state"},
    {LM_CODE_CHANNEL_ABSENT, "Channel absent"},
    {LM_CODE_PHONES_REJECTED, "Phone string not accepted"},
    {LM_CODE_CHANNEL_PRESENT, "Channel present"},
    {LM_CODE_SIZE_MISMATCH, "Element sizes differ"},
    {LM_CODE_INTERNAL, "Internal failure"},
    {LM_CODE_NO_MORE_CHUNKS, "No more chunks"},
    {LM_CODE_TIER_BIND, "A channel cannot be bound to a work tier"},
    {MRVN_E_TTS_EMPTYMSG, "Empty message"},
};

struct StatusText {
  LmStatus status;
  const char* text;
};

// Success has no row here because lm_StatusText answers 0 before it scans. A new module status
// needs its own row, since the module's part of the value is never stripped off to look up the
// remaining code in kCodes.
constexpr StatusText kStatuses[] = {
    {LM_G2P_E_FAILED, "phonetic module: rule pass failed or marker counts do not add up"},
    {LM_G2P_E_VERSION, "phonetic module: version not supported"},
    {LM_G2P_W_NO_TEXT, "phonetic module: text channel missing, empty or blank"},
    {LM_G2P_E_MISSING_ARG, "phonetic module: null parameter record"},
    {LM_G2P_E_INVALID_ARG, "phonetic module: null object or record, unsupported parameter kind"},
    {LM_G2P_E_NO_MEMORY, "phonetic module: out of memory"},
    {LM_G2P_E_TIER_BIND, "phonetic module: a channel cannot be bound to a work tier"},
    {LM_VF_E_FAILED, "voice font module: failure"},
    {LM_VF_E_VERSION, "voice font module: version not supported"},
    {LM_VF_E_MISSING_ARG, "voice font module: missing argument or no synthesizer bound"},
    {LM_VF_E_INVALID_ARG, "voice font module: parameter id not accepted"},
    {LM_VF_E_MISSING_OBJECT, "voice font module: missing object"},
    {LM_VF_E_NO_MEMORY, "voice font module: out of memory"},
    {LM_VF_W_INVALID_ARG, "voice font module: parameter id not supported"},
    {LM_VF_W_EMPTY_MSG, "voice font module: empty message"},
    {LM_PP_E_FAILED, "preprocessor: failure"},
    {LM_PP_E_VERSION, "preprocessor: version or parameter id not supported"},
    {LM_PP_E_MISSING_ARG, "preprocessor: missing argument"},
    {LM_PP_E_INVALID_ARG, "preprocessor: invalid argument"},
    {LM_PP_E_MISSING_OBJECT, "preprocessor: missing object"},
    {LM_PP_E_NO_MEMORY, "preprocessor: out of memory"},
    {LM_PP_E_NOT_ALLOWED, "preprocessor: not allowed in the current state"},
    {LM_PP_E_INTERNAL, "preprocessor: internal failure"},
    {LM_PP_E_NO_MORE_CHUNKS, "preprocessor: no more chunks"},
    {LM_PP_W_VERSION, "preprocessor: parameters reset"},
    {LM_US_E_FAILED, "unit selector: failure"},
    {LM_US_E_INVALID_ARG, "unit selector: invalid argument"},
    {LM_US_E_NO_MEMORY, "unit selector: out of memory"},
    {LM_US_E_PHONES_REJECTED, "unit selector: phone string not accepted"},
    {LM_US_E_EMPTY_MSG, "unit selector: empty message"},
    {LM_LDR_E_FAILED, "channel accessors: marker channel without anchor or count channel too small"},
    {LM_LDR_E_INVALID_ARG, "channel accessors: invalid argument"},
    {LM_LDR_E_NO_MEMORY, "channel accessors: out of memory"},
    {LM_LDR_E_ABSENT, "channel accessors: channel absent"},
    {LM_LDR_E_PRESENT, "channel accessors: channel present"},
    {LM_LDR_E_SIZE_MISMATCH, "channel accessors: element sizes differ"},
    {LM_INPUT_END, "read input: end of input"},
    {LM_INPUT_NONE_NOW, "read input: no input available now"},
    {LM_CCONV_W_PARTIAL, "character conversion: some characters had no replacement"},
    {LM_CCONV_E_BUFFER, "character conversion: output buffer too small"},
    {LM_TRACE_E_MISSING_ARG, "trace: null module name"},
};

}  // namespace

// Zero gets no special treatment here, unlike in lm_StatusText.
extern "C" const char* lm_CodeText(uint32_t codeNumber) {
  for (const auto& c : kCodes)
    if (c.code == codeNumber) return c.text;
  // Null marks a number absent from kCodes, as with 0x123 in the tests, so check before handing
  // the result to a printf-style %s.
  return nullptr;
}

extern "C" const char* lm_StatusText(LmStatus status) {
  if (status == 0) return "Success";
  for (const auto& s : kStatuses)
    if (s.status == status) return s.text;
  // No generic text is substituted, which lets a caller tell an unknown status from a known one
  // and print the number instead.
  return nullptr;
}
