// What differs between the Big5 build and the GB build.
#pragma once

namespace em {

#if EMPP_BIG5
inline constexpr const char kModuleName[] = "MAILTEXT_HANT";
inline constexpr const char kCodePage[] = "windows-950";
inline constexpr const char kNormaliserName[] = "pp/text_win950/mnc";
#else
inline constexpr const char kModuleName[] = "MAILTEXT_HANS";
inline constexpr const char kCodePage[] = "windows-936";
inline constexpr const char kNormaliserName[] = "pp/text_win936/mnc";
#endif
inline constexpr bool kBig5 = EMPP_BIG5 != 0;

}  // namespace em
