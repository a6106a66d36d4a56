/*
 * Turns the bytes of a text file into UTF-8. DecodeTextToUtf8 looks for a byte-order mark first,
 * then asks IsValidUtf8 whether the bytes may pass unchanged, and otherwise reads each byte as
 * Windows-1252. The UTF-16 and Windows-1252 paths both build their output through AppendUtf8, in
 * buffers that are reserved and handed to PreferLargePages before they are written.
 */
#include "common/TextDecoding.h"

#include <cstdint>

#include "common/LargePages.h"

namespace {

// Encodes one code point in the shortest UTF-8 form its range allows: U+00E9 gives 0xC3 (0xC0 |
// 0xE9 >> 6), then 0xA9 (0x80 | 0xE9 & 0x3F).
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 bytes 0x80..0x9F; the five undefined ones map to the C1 control of the same value.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    // The reserve comes before PreferLargePages so that the hint falls on memory not yet written.
    // An odd trailing byte is dropped because n = size / 2.
    out.reserve(bytes.size());
    PreferLargePages(out.data(), bytes.size());
    const size_t n = bytes.size() / 2;
    auto unit = [&](size_t i) -> uint32_t {
        auto b0 = static_cast<uint8_t>(bytes[2 * i]);
        auto b1 = static_cast<uint8_t>(bytes[2 * i + 1]);
        return bigEndian ? (uint32_t(b0) << 8 | b1) : (uint32_t(b1) << 8 | b0);
    };
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = unit(i);
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the last unit has no
        // partner and becomes U+FFFD below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD; // lone surrogate
        AppendUtf8(out, u);
    }
    return out;
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Fast path over plain ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            // The memcpy reads eight bytes without needing an aligned load. Any set top bit stops
            // the fast path at that word, so the byte loop checks it.
            __builtin_memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is invalid; empty input is valid.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms are refused: C0 80 decodes to 0, which needed only one byte.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string DecodeTextToUtf8(std::string_view bytes)
{
    // A UTF-8 mark is only removed; the bytes after it are not checked.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(bytes.substr(2), true);
    if (IsValidUtf8(bytes)) return std::string(bytes);

    std::string out;
    // Bytes from 0x80 up grow to two or three bytes, hence the added eighth. Bytes 0xA0..0xFF keep
    // their value as the code point, so 0xE9 becomes U+00E9.
    out.reserve(bytes.size() + bytes.size() / 8);
    PreferLargePages(out.data(), bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        auto b = static_cast<uint8_t>(ch);
        if (b < 0x80)
            out += ch;
        else if (b < 0xA0)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}
