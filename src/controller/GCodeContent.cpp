/*
 * Judges whether the start of a file reads as a G-code program before it is loaded. CheckGCodeFile
 * reads at most one byte more than the sample size, which tells whether the sample is the whole
 * file, and passes the bytes to CheckGCodeContent. That check refuses a known file signature, zero
 * bytes outside UTF-16 text, too many foreign control characters, or a drawing or web page. Only
 * then does it clean each line with CleanGCodeLine and count the kept lines that
 * LooksLikeGCodeLine rejects. A refusal sets a message code in What, and for too many foreign
 * lines it also adds their counts.
 */
#include "controller/GCodeContent.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/TextDecoding.h"
#include "controller/GCodeCleaner.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps its length, so a text shorter than the prefix compares unequal instead of
    // throwing.
    return text.substr(0, prefix.size()) == prefix;
}

std::string Lower(std::string_view text)
{
    // Only ASCII A..Z change; bytes of other scripts stay as they are.
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// File kinds known by their first bytes.
std::optional<TMessageCode> SignatureOf(std::string_view bytes)
{
    struct TSignature {
        std::string_view Magic;
        TMessageCode What;
    };
    static constexpr TSignature kSignatures[] = {
        {"\x7F"
         "ELF",
         TMessageCode::ContentExecutableElf},
        {"MZ", TMessageCode::ContentExecutableExe},
        {"\x89PNG", TMessageCode::ContentPngImage},
        {"\xFF\xD8\xFF", TMessageCode::ContentJpegImage},
        {"GIF8", TMessageCode::ContentGifImage},
        {"%PDF", TMessageCode::ContentPdfDocument},
        {"PK\x03\x04", TMessageCode::ContentZipArchive},
        {"AutoCAD Binary DXF", TMessageCode::ContentDxfDrawing},
    };
    // The first entry whose magic starts the bytes decides the kind.
    for (const TSignature& s : kSignatures)
        if (StartsWith(bytes, s.Magic)) return s.What;
    return std::nullopt;
}

// The first lines that are not blank, trimmed.
std::string_view NextNonBlankLine(std::string_view text, std::size_t& pos)
{
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // This steps past the newline even on the last line, so pos may end one past text.size(),
        // which the loop test then stops.
        pos = end + 1;
        // Every byte at or below a blank is trimmed, so tabs, CR and other control bytes go from
        // both ends.
        while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ')
            line.remove_prefix(1);
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.remove_suffix(1);
        if (!line.empty()) return line;
    }
    // With no non-blank line left the result is empty, so DrawingOf's comparison with "0" fails.
    return {};
}

std::optional<TMessageCode> DrawingOf(std::string_view text)
{
    std::size_t pos = 0;
    const std::string_view first = NextNonBlankLine(text, pos);
    const std::string_view second = NextNonBlankLine(text, pos);
    // A text DXF opens with the group code line "0" followed by the section name; only the second
    // line is compared without case.
    if (first == "0" && Lower(second) == "section") return TMessageCode::ContentDxfDrawing;
    if (!first.empty() && first.front() == '<') {
        // Only the first 4096 bytes are searched, and "<svg" wins over "<html" when both appear.
        const std::string head = Lower(text.substr(0, 4096));
        if (head.find("<svg") != std::string::npos) return TMessageCode::ContentSvgDrawing;
        if (head.find("<html") != std::string::npos) return TMessageCode::ContentHtmlPage;
    }
    return std::nullopt;
}

// Bytes a text file does not hold: control characters other than tab, line ends, form feed and
// the old end-of-file mark.
bool IsForeignControl(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A) ||
           c == 0x7F;
}

} // namespace

bool LooksLikeGCodeLine(std::string_view cleaned)
{
    // Empty counts as G-code, though CheckGCodeContent only passes Kept lines, which are never
    // empty.
    if (cleaned.empty()) return true;
    const char first = cleaned.front();
    if (first == '$' || first == '#' || first == '/') return true;
    // Cleaned lines are already upper case, so only A..Z is tested: "G1 X5" passes on '1', "HELLO"
    // fails on 'E', and "G 1" skips the blank and passes on '1'.
    if (first < 'A' || first > 'Z') return false;
    std::size_t i = 1;
    while (i < cleaned.size() && cleaned[i] == ' ')
        ++i;
    // A lone letter, or a letter followed only by blanks, is no word.
    if (i == cleaned.size()) return false;
    const char next = cleaned[i];
    return (next >= '0' && next <= '9') || next == '-' || next == '+' || next == '.' || next == '[' ||
           next == '#';
}

TGCodeContentCheck CheckGCodeContent(std::string_view bytes, bool complete)
{
    TGCodeContentCheck check;
    // Bytes past the sample are never judged, and the cut may split a line, so complete is
    // cleared.
    if (bytes.size() > GCodeContentSampleBytes) {
        bytes = bytes.substr(0, GCodeContentSampleBytes);
        complete = false;
    }
    // Empty input passes as G-code with an empty message.
    if (bytes.empty()) return check;
    // The lambda sets the verdict on the shared check and returns a copy of it, so each refusal is
    // a single return.
    auto refuse = [&check](TMessageCode what, std::vector<std::string> args = {}) {
        check.LooksLikeGCode = false;
        check.What = TMessage{what, std::move(args)};
        return check;
    };
    if (const std::optional<TMessageCode> what = SignatureOf(bytes)) return refuse(*what);

    // UTF-16 text holds zero bytes of its own; it is judged once decoded.
    const bool utf16 = StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF");
    std::string decoded;
    std::string_view text = bytes;
    if (utf16) {
        // The length is rounded down to even so that the decoder never sees half a UTF-16 unit: 7
        // bytes become 6.
        decoded = DecodeTextToUtf8(bytes.substr(0, bytes.size() & ~std::size_t(1)));
        text = decoded;
    } else if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
        // A zero byte in text that is not UTF-16 marks the file as binary at once.
        return refuse(TMessageCode::ContentBinary);
    }
    const std::size_t controls = static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return IsForeignControl(static_cast<unsigned char>(c)); }));
    // At least 4 foreign controls that make up more than one character in fifty refuse the file: 3
    // stray controls always pass, but 10 in 400 characters (10*50 = 500 > 400) do not.
    if (controls >= 4 && controls * 50 > text.size()) return refuse(TMessageCode::ContentBinary);
    // This runs on the decoded text, so a UTF-16 SVG is recognised as well.
    if (const std::optional<TMessageCode> what = DrawingOf(text)) return refuse(*what);

    if (!complete) {
        // Everything from the last CR or LF on is dropped, since it may be cut; a sample with no
        // line end leaves nothing to judge and passes.
        const std::size_t lastEnd = text.find_last_of("\r\n");
        text = lastEnd == std::string_view::npos ? std::string_view() : text.substr(0, lastEnd);
    }
    std::size_t kept = 0, foreign = 0;
    std::string cleaned;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        // Only Kept lines count, so blanks, comments and bare line numbers neither help nor hurt.
        // A CR LF pair yields an empty line that is dropped. With 10 kept lines, 4 foreign ones
        // refuse the file (12 >= 10), while 3 pass (9 < 10).
        if (CleanGCodeLine(text.substr(pos, end - pos), cleaned) == TCleanVerdict::Kept) {
            ++kept;
            if (!LooksLikeGCodeLine(cleaned)) ++foreign;
        }
        pos = end + 1;
    }
    // A program with a few odd lines (a title, a stray word) still counts as one; a text where a
    // third of the lines are no G-code does not.
    if (foreign > 0 && foreign * 3 >= kept)
        return refuse(TMessageCode::ContentNotGCode, {std::to_string(foreign), std::to_string(kept)});
    // The check still holds its defaults here: looks like G-code, no message.
    return check;
}

TGCodeContentCheck CheckGCodeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file " + path + ": " + std::strerror(errno));
    // One byte beyond the sample size is asked for; getting it proves the file is longer, so
    // complete turns false.
    std::string bytes(GCodeContentSampleBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short read sets eof and fail but not bad, so only bad() counts as a read error.
    if (in.bad()) throw std::runtime_error("Cannot read file " + path);
    // gcount is the number of bytes actually read, so a short file shrinks the buffer to its size.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    const bool complete = bytes.size() <= GCodeContentSampleBytes;
    return CheckGCodeContent(bytes, complete);
}
