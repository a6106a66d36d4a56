#pragma once

#include <string>
#include <string_view>

// Reads a whole file. Throws std::runtime_error naming the file when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Writes a whole file through a temporary file in the same folder that is renamed into
// place, so a crash or a full disk never leaves a half-written file. Throws
// std::runtime_error naming the file when any step fails; the old file is then intact.
void WriteFileAtomically(const std::string& path, std::string_view content);
