#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files kept on the controller itself (its SD card or its flash file system), as its line
// commands and its HTTP interface describe them.

struct TStoredFile {
    std::string Name;       // without the store's folder: "job.nc"
    std::uint64_t Size = 0; // bytes
};

struct TStoredFileListing {
    std::vector<TStoredFile> Files;
    std::optional<std::uint64_t> Total; // the store's size, when the controller says it
    std::optional<std::uint64_t> Used;  // bytes in use, when the controller says it
};

// One line of a "$SD/List" or "$LocalFS/List" answer, "[FILE:/sd/job.nc|SIZE:12345]"; nothing for
// any other line (folders, "ok", messages) or a malformed one.
std::optional<TStoredFile> ParseStoredFileLine(std::string_view line);

// A size as the HTTP interface writes it: a whole number of bytes ("12345"), or a number with a
// unit of 1024 steps ("3.46 KB", "1.2MB", "17 B"). Nothing for anything else or a negative size
// (folders are listed with -1).
std::optional<std::uint64_t> ParseStoredSize(std::string_view text);

// Why the controller would refuse a file name; None when it takes it.
enum class TStoredNameFault {
    None,
    Empty,
    TooLong,            // more than 255 bytes
    LeadingDot,         // hidden or "." and ".."
    ForbiddenCharacter, // / \ : * ? " < > |
    ControlCharacter,
};
constexpr std::size_t MaxStoredNameBytes = 255;
TStoredNameFault CheckStoredFileName(std::string_view name);

// The line number a controller names in the message that follows an error during a stored
// run ("[MSG:ERR: error:20 in /sd/job.nc at line 12, file stopped]"); nothing when the line is
// no message or names none.
std::optional<long> StoredRunErrorLine(std::string_view line);
