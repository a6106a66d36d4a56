#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// One of the controller's file stores: the SD card ("/sd") or the flash file system ("/localfs").
struct TSimStorageArea {
    std::string Prefix;         // "/sd" or "/localfs", as the line commands name paths
    bool Present = false;       // an SD card is in its slot; the flash is always there
    std::uint64_t Capacity = 0; // bytes; 0: no limit of its own
    std::map<std::string, std::string> Files;

    std::uint64_t Used() const;
    std::uint64_t Free() const;
    // The file's name within the store ("job.nc") of a path such as "/sd/job.nc", "/job.nc" or
    // "job.nc"; empty when the path names another store or is no file name.
    std::string NameOf(std::string_view path) const;
    // The JSON listing the HTTP side answers: files with their sizes, and total and used space.
    std::string ListingJson() const;
};

// The stores the line session and the HTTP side share.
struct TSimStorage {
    TSimStorageArea Sd{"/sd", false, 0, {}};
    TSimStorageArea Flash{"/localfs", true, 0, {}};
};

// A file name the controller accepts: not empty, at most 255 bytes, no leading dot, none of
// / \ : * ? " < > | and no control characters.
bool IsAcceptedStoredName(std::string_view name);

// Escapes a text for a JSON string.
std::string SimJsonEscaped(std::string_view text);
