// Inner results of the e-mail preprocessor; only the interface functions turn them into status
// codes.
#pragma once

namespace em {

inline constexpr int kOk = 0;
inline constexpr int kFailed = -3;
inline constexpr int kNullController = -4;
inline constexpr int kTextEnd = -5;        // at the controller
inline constexpr int kNotOpened = -6;
inline constexpr int kNotAllowed = -7;
inline constexpr int kCallerBuffer = -8;
inline constexpr int kNoMemory = -9;
inline constexpr int kUnsupported = -10;
inline constexpr int kStageEnd = -11;      // in a stage

// Read modes inside the pipeline.
inline constexpr int kReadSpell = 0;
inline constexpr int kReadWord = 1;
inline constexpr int kReadSentence = 2;
inline constexpr int kReadTerminator = 3;

}  // namespace em
