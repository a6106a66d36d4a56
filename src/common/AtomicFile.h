#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// Reads a whole file. Throws std::runtime_error naming the file when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The bytes of a file the program keeps (settings, a tool library), or nothing when no file is
// at the path. A file that is there but cannot be read (no permission, a folder or a pipe at
// the path, a read error, more than maxBytes) may still hold the user's data, so it is an error
// and never taken for a missing one: std::runtime_error "<errorPrefix> <path>: <reason>", with
// tooLargeReason as the reason for a file over maxBytes.
std::optional<std::string> ReadKeptFileBytes(const std::string& path, const std::string& errorPrefix,
                                             std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
                                             const std::string& tooLargeReason = "it is too large");

// Writes a whole file through a temporary file in the same folder that is renamed into
// place, so a crash or a full disk never leaves a half-written file: the temporary file is
// flushed to disk before the rename, and the folder after it. Throws std::runtime_error naming
// the file when any step up to the rename fails; the old file is then intact. Once the rename
// has happened the write counts as done: a folder that cannot be flushed (some file systems
// refuse it) only means a power cut at that moment could bring back the old file.
//
// A writer killed before its rename leaves ".<name>.tmp<pid>-<n>" beside the file; the next
// write of the same file removes such leftovers whose process is gone.
void WriteFileAtomically(const std::string& path, std::string_view content);
