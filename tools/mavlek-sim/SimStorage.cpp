/*
 * Keeps the books of a simulated file store. Sizes are summed from the stored contents each time
 * they are asked for. NameOf reduces a request path to a bare name that IsAcceptedStoredName must
 * pass, and ListingJson builds the reply text by hand, escaping names with SimJsonEscaped.
 */
#include "SimStorage.h"

std::uint64_t TSimStorageArea::Used() const
{
    std::uint64_t used = 0;
    for (const auto& [name, content] : Files)
        used += content.size();
    return used;
}

std::uint64_t TSimStorageArea::Free() const
{
    const std::uint64_t used = Used();
    // With Capacity 0 (no limit), or with files larger than it, the unsigned subtraction would
    // wrap, so Free clamps it to 0.
    return Capacity > used ? Capacity - used : 0;
}

std::string TSimStorageArea::NameOf(std::string_view path) const
{
    // The prefix is cut only when a '/' follows it. "/sd/job.nc" gives "job.nc", but "/sdx/job.nc"
    // keeps its prefix, loses only its first '/', and is then refused for the '/' left in
    // "sdx/job.nc".
    if (path.size() > Prefix.size() && path.substr(0, Prefix.size()) == Prefix && path[Prefix.size()] == '/')
        path.remove_prefix(Prefix.size());
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (!IsAcceptedStoredName(path)) return {};
    return std::string(path);
}

std::string TSimStorageArea::ListingJson() const
{
    std::string listing = "{\"files\":[";
    bool first = true;
    for (const auto& [name, content] : Files) {
        // Sizes go out as quoted strings, not JSON numbers, as do total and used below.
        listing += std::string(first ? "" : ",") + "{\"name\":\"" + SimJsonEscaped(name) + "\",\"size\":\"" +
                   std::to_string(content.size()) + "\"}";
        first = false;
    }
    listing += "],\"path\":\"/\",\"status\":\"ok\"";
    if (Capacity > 0)
        listing +=
            ",\"total\":\"" + std::to_string(Capacity) + "\",\"used\":\"" + std::to_string(Used()) + "\"";
    return listing + "}\n";
}

bool IsAcceptedStoredName(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return false;
        if (std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos) return false;
    }
    return true;
}

std::string SimJsonEscaped(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}
