// Identifiers shared by the speech component library and its clients.
#pragma once

namespace cafe::speech {
inline constexpr const char* kSayTextFile = "saytext.dll";
inline constexpr const char* kSayTextClassId = "{6F1C2A94-0D3B-4B7E-9A55-3C8E21D47B10}";
inline constexpr const char* kSayTextInterfaceId = "cafe.speech.ISayText/1";
}  // namespace cafe::speech
