// Length of a text in bytes of the system code page (936), as the menu measures it.
#pragma once
#include <QString>
#include <cstddef>

namespace controls {

// A character that code page 936 cannot represent counts as one byte: the platform's ANSI
// conversion puts a single "?" in its place.
std::size_t Cp936ByteLength(const QString& text);

}  // namespace controls
