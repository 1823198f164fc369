// Status codes shared by every language module, the runtime and the host services.
// Layout: bit 31 failure, bits 20-30 component, bits 13-19 submodule, bits 0-12 code number.
// A caller treats a value below 0x80000000 as success (0) or a warning.
#pragma once

#include <cstdint>

// Packs a failure bit, a component, a submodule and a code number into one 32-bit value, so that a
// single returned number tells both the outcome and its origin. LM_STATUS builds a value from its
// fields, LM_E and LM_W shorten that for the common submodule, and the lm_ accessors take the
// fields apart again. The named constants join a component id to a shared code number at compile
// time, and the static_asserts pin a sample of the results to their literal values.
typedef uint32_t LmStatus;

// Each field is masked to its width before it is shifted, so an oversized argument loses its high
// bits instead of spilling into the neighbouring field. A nonzero fail of whatever value sets bit
// 31. The result is a constant expression, which the constexpr constants and the static_asserts
// below need.
#define LM_STATUS(fail, component, submodule, code)                                        \
  ((LmStatus)((((fail) ? 1u : 0u) << 31) | (((uint32_t)(component) & 0x7FFu) << 20) |    \
              (((uint32_t)(submodule) & 0x7Fu) << 13) | ((uint32_t)(code) & 0x1FFFu)))

// Tests bit 31 and nothing else, so a nonzero warning such as LM_INPUT_END (0x03002003) does not
// count as a failure.
constexpr bool lm_Failed(LmStatus s) { return (s & 0x80000000u) != 0; }
constexpr bool lm_Succeeded(LmStatus s) { return (s & 0x80000000u) == 0; }
// The mask drops the failure bit, which the shift leaves at bit 11: 0x80E0280A >> 20 is 0x80E, and
// & 0x7FF gives 14, LM_COMP_G2P.
constexpr uint32_t lm_Component(LmStatus s) { return (s >> 20) & 0x7FFu; }
// Example: 0x8113A015 >> 13 is 0x4089D, and its low seven bits are 0x1D, which is 29.
constexpr uint32_t lm_Submodule(LmStatus s) { return (s >> 13) & 0x7Fu; }
constexpr uint32_t lm_Code(LmStatus s) { return s & 0x1FFFu; }
// Codes with bit 13 set (submodule 1 in nearly every code) take their text from xq_ErrorGetString.
constexpr bool lm_HasCommonText(LmStatus s) { return (s & 0x2000u) != 0; }

// Component ids.
inline constexpr uint32_t LM_COMP_G2P = 14;     // phonetic transcription module
inline constexpr uint32_t LM_COMP_VF = 16;      // voice font module
// Component 17 alone does not identify the source: LM_PP_E_FAILED is 0x81102000 and LM_US_E_FAILED
// is 0x8113A000, so telling them apart takes the submodule too.
inline constexpr uint32_t LM_COMP_PP = 17;      // preprocessors; with submodule 29 the unit selector
inline constexpr uint32_t LM_COMP_LDR = 26;     // channel accessors
inline constexpr uint32_t LM_COMP_INPUT = 48;   // host read-input function
inline constexpr uint32_t LM_COMP_CCONV = 50;   // character conversion (submodule 7)
inline constexpr uint32_t LM_COMP_TRACE = 75;   // trace_Printf
inline constexpr uint32_t LM_SUB_COMMON = 1;
// An odd submodule number sets bit 13, so lm_HasCommonText holds for these codes as it does for
// submodule 1.
inline constexpr uint32_t LM_SUB_UNITSEL = 29;
inline constexpr uint32_t LM_SUB_CCONV = 7;

// Code numbers, the same in every component.
inline constexpr uint32_t LM_CODE_GENERAL = 0x000;
inline constexpr uint32_t LM_CODE_VERSION = 0x001;
inline constexpr uint32_t LM_CODE_END_OF_INPUT = 0x003;
inline constexpr uint32_t LM_CODE_PARTIAL_CONVERSION = 0x004;
inline constexpr uint32_t LM_CODE_NOTHING_NOW = 0x005;
inline constexpr uint32_t LM_CODE_MISSING_ARG = 0x006;
inline constexpr uint32_t LM_CODE_INVALID_ARG = 0x007;
inline constexpr uint32_t LM_CODE_MISSING_OBJECT = 0x008;
inline constexpr uint32_t LM_CODE_BUFFER_TOO_SMALL = 0x009;
inline constexpr uint32_t LM_CODE_OUT_OF_MEMORY = 0x00A;
inline constexpr uint32_t LM_CODE_NOT_ALLOWED = 0x011;
inline constexpr uint32_t LM_CODE_CHANNEL_ABSENT = 0x014;
inline constexpr uint32_t LM_CODE_PHONES_REJECTED = 0x015;
inline constexpr uint32_t LM_CODE_CHANNEL_PRESENT = 0x018;
inline constexpr uint32_t LM_CODE_SIZE_MISMATCH = 0x019;
inline constexpr uint32_t LM_CODE_INTERNAL = 0x100;
inline constexpr uint32_t LM_CODE_NO_MORE_CHUNKS = 0x800;
inline constexpr uint32_t LM_CODE_TIER_BIND = 0x80A;
// Despite the E in its name this is a bare code number without a severity: LM_VF_W_EMPTY_MSG uses
// it as a warning and LM_US_E_EMPTY_MSG as a failure.
inline constexpr uint32_t MRVN_E_TTS_EMPTYMSG = 0x80B;

// Submodule 1 adds 0x2000 to the value: LM_E(16, 0x008) is 0x81002008, and LM_W with the same
// arguments is 0x01002008.
#define LM_E(comp, code) LM_STATUS(1, comp, LM_SUB_COMMON, code)
#define LM_W(comp, code) LM_STATUS(0, comp, LM_SUB_COMMON, code)

// Every status code a language module returns.
// phonetic module
inline constexpr LmStatus LM_G2P_E_FAILED = LM_E(LM_COMP_G2P, LM_CODE_GENERAL);
inline constexpr LmStatus LM_G2P_E_VERSION = LM_E(LM_COMP_G2P, LM_CODE_VERSION);
inline constexpr LmStatus LM_G2P_W_NO_TEXT = LM_W(LM_COMP_G2P, LM_CODE_NOTHING_NOW);
inline constexpr LmStatus LM_G2P_E_MISSING_ARG = LM_E(LM_COMP_G2P, LM_CODE_MISSING_ARG);
inline constexpr LmStatus LM_G2P_E_INVALID_ARG = LM_E(LM_COMP_G2P, LM_CODE_INVALID_ARG);
inline constexpr LmStatus LM_G2P_E_NO_MEMORY = LM_E(LM_COMP_G2P, LM_CODE_OUT_OF_MEMORY);
inline constexpr LmStatus LM_G2P_E_TIER_BIND = LM_E(LM_COMP_G2P, LM_CODE_TIER_BIND);
// voice font module
inline constexpr LmStatus LM_VF_E_FAILED = LM_E(LM_COMP_VF, LM_CODE_GENERAL);
inline constexpr LmStatus LM_VF_E_VERSION = LM_E(LM_COMP_VF, LM_CODE_VERSION);
inline constexpr LmStatus LM_VF_E_MISSING_ARG = LM_E(LM_COMP_VF, LM_CODE_MISSING_ARG);
inline constexpr LmStatus LM_VF_E_INVALID_ARG = LM_E(LM_COMP_VF, LM_CODE_INVALID_ARG);
inline constexpr LmStatus LM_VF_E_MISSING_OBJECT = LM_E(LM_COMP_VF, LM_CODE_MISSING_OBJECT);
inline constexpr LmStatus LM_VF_E_NO_MEMORY = LM_E(LM_COMP_VF, LM_CODE_OUT_OF_MEMORY);
// Differs from LM_VF_E_INVALID_ARG in bit 31 alone (0x01002007 against 0x81002007), so a caller
// that tests lm_Failed lets it pass.
inline constexpr LmStatus LM_VF_W_INVALID_ARG = LM_W(LM_COMP_VF, LM_CODE_INVALID_ARG);
inline constexpr LmStatus LM_VF_W_EMPTY_MSG = LM_W(LM_COMP_VF, MRVN_E_TTS_EMPTYMSG);
// preprocessors
inline constexpr LmStatus LM_PP_E_FAILED = LM_E(LM_COMP_PP, LM_CODE_GENERAL);
inline constexpr LmStatus LM_PP_E_VERSION = LM_E(LM_COMP_PP, LM_CODE_VERSION);
inline constexpr LmStatus LM_PP_E_MISSING_ARG = LM_E(LM_COMP_PP, LM_CODE_MISSING_ARG);
inline constexpr LmStatus LM_PP_E_INVALID_ARG = LM_E(LM_COMP_PP, LM_CODE_INVALID_ARG);
inline constexpr LmStatus LM_PP_E_MISSING_OBJECT = LM_E(LM_COMP_PP, LM_CODE_MISSING_OBJECT);
inline constexpr LmStatus LM_PP_E_NO_MEMORY = LM_E(LM_COMP_PP, LM_CODE_OUT_OF_MEMORY);
inline constexpr LmStatus LM_PP_E_NOT_ALLOWED = LM_E(LM_COMP_PP, LM_CODE_NOT_ALLOWED);
inline constexpr LmStatus LM_PP_E_INTERNAL = LM_E(LM_COMP_PP, LM_CODE_INTERNAL);
inline constexpr LmStatus LM_PP_E_NO_MORE_CHUNKS = LM_E(LM_COMP_PP, LM_CODE_NO_MORE_CHUNKS);
inline constexpr LmStatus LM_PP_W_VERSION = LM_W(LM_COMP_PP, LM_CODE_VERSION);
// unit selector of the voice font module
inline constexpr LmStatus LM_US_E_FAILED = LM_STATUS(1, LM_COMP_PP, LM_SUB_UNITSEL, LM_CODE_GENERAL);
inline constexpr LmStatus LM_US_E_INVALID_ARG = LM_STATUS(1, LM_COMP_PP, LM_SUB_UNITSEL, LM_CODE_INVALID_ARG);
inline constexpr LmStatus LM_US_E_NO_MEMORY = LM_STATUS(1, LM_COMP_PP, LM_SUB_UNITSEL, LM_CODE_OUT_OF_MEMORY);
inline constexpr LmStatus LM_US_E_PHONES_REJECTED = LM_STATUS(1, LM_COMP_PP, LM_SUB_UNITSEL, LM_CODE_PHONES_REJECTED);
inline constexpr LmStatus LM_US_E_EMPTY_MSG = LM_STATUS(1, LM_COMP_PP, LM_SUB_UNITSEL, MRVN_E_TTS_EMPTYMSG);
// channel accessors
inline constexpr LmStatus LM_LDR_E_FAILED = LM_E(LM_COMP_LDR, LM_CODE_GENERAL);
// Besides null pointers this covers an id without a fixed element size, when ldr_AddChannel or
// ldr_ResizeChannel has to look the size up.
inline constexpr LmStatus LM_LDR_E_INVALID_ARG = LM_E(LM_COMP_LDR, LM_CODE_INVALID_ARG);
// Does not always mean that the heap failed: ldr_CreateChannel also returns it when the record
// already holds LDR_MAX_CHANNELS channels.
inline constexpr LmStatus LM_LDR_E_NO_MEMORY = LM_E(LM_COMP_LDR, LM_CODE_OUT_OF_MEMORY);
inline constexpr LmStatus LM_LDR_E_ABSENT = LM_E(LM_COMP_LDR, LM_CODE_CHANNEL_ABSENT);
inline constexpr LmStatus LM_LDR_E_PRESENT = LM_E(LM_COMP_LDR, LM_CODE_CHANNEL_PRESENT);
inline constexpr LmStatus LM_LDR_E_SIZE_MISMATCH = LM_E(LM_COMP_LDR, LM_CODE_SIZE_MISMATCH);
// host read-input function
inline constexpr LmStatus LM_INPUT_END = LM_W(LM_COMP_INPUT, LM_CODE_END_OF_INPUT);
// Both input codes lie below 0x80000000, so a reader has to compare for them by value; lm_Failed
// does not detect the end of input.
inline constexpr LmStatus LM_INPUT_NONE_NOW = LM_W(LM_COMP_INPUT, LM_CODE_NOTHING_NOW);
// character conversion
inline constexpr LmStatus LM_CCONV_W_PARTIAL = LM_STATUS(0, LM_COMP_CCONV, LM_SUB_CCONV, LM_CODE_PARTIAL_CONVERSION);
inline constexpr LmStatus LM_CCONV_E_BUFFER = LM_STATUS(1, LM_COMP_CCONV, LM_SUB_CCONV, LM_CODE_BUFFER_TOO_SMALL);
// trace
inline constexpr LmStatus LM_TRACE_E_MISSING_ARG = LM_E(LM_COMP_TRACE, LM_CODE_MISSING_ARG);

static_assert(LM_G2P_E_TIER_BIND == 0x80E0280Au && LM_G2P_W_NO_TEXT == 0x00E02005u);
static_assert(LM_VF_W_EMPTY_MSG == 0x0100280Bu && LM_VF_E_MISSING_OBJECT == 0x81002008u);
static_assert(LM_PP_E_NO_MORE_CHUNKS == 0x81102800u && LM_PP_W_VERSION == 0x01102001u);
// Traced: 17 << 20 is 0x01100000 and 29 << 13 is 0x3A000; together with bit 31 and code 0x80B they
// give 0x8113A80B.
static_assert(LM_US_E_EMPTY_MSG == 0x8113A80Bu && LM_US_E_PHONES_REJECTED == 0x8113A015u);
static_assert(LM_LDR_E_SIZE_MISMATCH == 0x81A02019u && LM_LDR_E_FAILED == 0x81A02000u);
static_assert(LM_INPUT_END == 0x03002003u && LM_INPUT_NONE_NOW == 0x03002005u);
static_assert(LM_CCONV_W_PARTIAL == 0x0320E004u && LM_CCONV_E_BUFFER == 0x8320E009u);
static_assert(LM_TRACE_E_MISSING_ARG == 0x84B02006u);

extern "C" {
// Text of a code number (bits 0-12), or null for a number no module uses.
const char* lm_CodeText(uint32_t codeNumber);
// Meaning of one of the status codes above, or null for an unknown code.
const char* lm_StatusText(LmStatus status);
}
