/*
 * Reads what the controller reports about its stored files: list lines from its line commands,
 * size texts from its HTTP listing, and the error message of a stored run. It also checks a file
 * name before sending. Each parser first strips blanks and control characters, and answers nothing
 * rather than throwing on a malformed text. WholeNumber is the strict digit reader they share.
 */
#include "controller/StoredFiles.h"

#include <charconv>
#include <cmath>

#include "common/TextFields.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Accepts only decimal digits that fill the whole text. "12" gives 12, while "", "-1", "+3", "12 "
// and a value past the 64-bit range give nothing.
std::optional<std::uint64_t> WholeNumber(std::string_view text)
{
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<TStoredFile> ParseStoredFileLine(std::string_view line)
{
    line = StripBlanksAndControls(line);
    constexpr std::string_view head = "[FILE:";
    if (!StartsWith(line, head) || line.back() != ']') return std::nullopt;
    line = line.substr(head.size(), line.size() - head.size() - 1);
    constexpr std::string_view sizeTag = "|SIZE:";
    // The last "|SIZE:" is taken, so a name that itself holds that text stays whole.
    // "/sd/job.nc|SIZE:12345" splits into "/sd/job.nc" and "12345".
    const std::size_t bar = line.rfind(sizeTag);
    if (bar == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint64_t> size = WholeNumber(line.substr(bar + sizeTag.size()));
    std::string_view path = line.substr(0, bar);
    const std::size_t slash = path.rfind('/');
    // Keeps what follows the last slash, "job.nc". A path ending in a slash leaves nothing, and
    // the line is refused below.
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (!size || path.empty()) return std::nullopt;
    return TStoredFile{std::string(path), *size};
}

std::optional<std::uint64_t> ParseStoredSize(std::string_view text)
{
    text = StripBlanksAndControls(text);
    // The number is the leading run of digits and dots. A sign is not among them, so "-1" yields
    // nothing here.
    std::size_t digits = 0;
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.'))
        ++digits;
    if (digits == 0) return std::nullopt;
    std::string_view unit = StripBlanksAndControls(text.substr(digits));
    const std::string_view number = text.substr(0, digits);
    if (unit.empty()) {
        // A bare number is read exactly when it fits as a whole number. Otherwise, such as "3.5",
        // it goes on as a double with factor 1 and is rounded, giving 4.
        if (const auto whole = WholeNumber(number)) return whole;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    double factor = 1.0;
    static constexpr std::string_view Units[] = {"B", "KB", "MB", "GB", "TB"};
    bool known = unit.empty();
    for (std::size_t i = 0; i < std::size(Units) && !known; ++i) {
        std::string upper(unit);
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        // Each unit after "B" also matches its IEC spelling, "KiB" for "KB", both counting in 1024
        // steps. "3.46 KB" gives round(3.46 * 1024) = 3543.
        if (upper == Units[i] || (i > 0 && upper == std::string(Units[i].substr(0, 1)) + "IB")) {
            factor = std::pow(1024.0, static_cast<double>(i));
            known = true;
        }
    }
    if (!known) return std::nullopt;
    const double bytes = std::round(value * factor);
    if (bytes > 1e18) return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

TStoredNameFault CheckStoredFileName(std::string_view name)
{
    // The checks run in this order, so the first fault found is the one reported. The length
    // counts bytes, not characters, and bytes of 0x80 and above pass.
    if (name.empty()) return TStoredNameFault::Empty;
    if (name.size() > MaxStoredNameBytes) return TStoredNameFault::TooLong;
    if (name.front() == '.') return TStoredNameFault::LeadingDot;
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7f) return TStoredNameFault::ControlCharacter;
        if (std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos)
            return TStoredNameFault::ForbiddenCharacter;
    }
    return TStoredNameFault::None;
}

std::optional<long> StoredRunErrorLine(std::string_view line)
{
    line = StripBlanksAndControls(line);
    if (!StartsWith(line, "[MSG:")) return std::nullopt;
    // The last "line" followed by a number, with or without a colon.
    std::optional<long> found;
    for (std::size_t at = line.find("line"); at != std::string_view::npos; at = line.find("line", at + 1)) {
        std::string_view rest = line.substr(at + 4);
        if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        long number = 0;
        // Fewer than ten digits keep the value within a 32-bit long, and zero is not taken as a
        // line number.
        if (digits > 0 && digits < 10 &&
            std::from_chars(rest.data(), rest.data() + digits, number).ec == std::errc() && number > 0)
            found = number;
    }
    return found;
}
