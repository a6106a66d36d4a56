#pragma once

#include <string>
#include <string_view>

// Decodes the bytes of a text file to UTF-8. A byte-order mark (UTF-8, UTF-16 LE or BE)
// decides the encoding and is removed; without one, valid UTF-8 is kept as it is and
// anything else is read as Windows-1252.
std::string DecodeTextToUtf8(std::string_view bytes);

// True when the bytes form valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);
