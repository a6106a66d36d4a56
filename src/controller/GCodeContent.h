#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/CoreMessage.h"

// Whether the bytes of a file look like a G-code program, checked before the file fills the
// program list: a binary, an image or a drawing loaded by mistake would otherwise be cleaned
// into lines that the controller is then sent.
struct TGCodeContentCheck {
    bool LooksLikeGCode = true;
    // What the file seems to be instead, for the question to the user (a PNG image).
    TMessage What;
};

// How much of a file the check reads: enough for any signature and a fair share of lines.
inline constexpr std::size_t GCodeContentSampleBytes = 256 * 1024;

// Checks the start of a file (up to GCodeContentSampleBytes are looked at). `complete` says
// whether `bytes` is the whole file; otherwise its last, possibly cut line is not judged.
TGCodeContentCheck CheckGCodeContent(std::string_view bytes, bool complete = true);
// Reads the start of the file and checks it. Throws std::runtime_error when it cannot be read.
TGCodeContentCheck CheckGCodeFile(const std::string& path);

// Whether one cleaned line reads as G-code: a word (letter and number) first, or a "$" command,
// a parameter assignment or a block delete.
bool LooksLikeGCodeLine(std::string_view cleaned);
