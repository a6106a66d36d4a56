#pragma once

// Helpers shared by the fuzz targets: the input as text, cut into lines or chunks, and a check
// that stops the run where a reader breaks a promise of its own.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace FuzzSupport {

inline std::string_view AsText(const uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// A broken promise is a finding like a crash: the fuzzer keeps the input.
inline void Require(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// The lines of a text; CR, LF and CR LF each end one.
inline std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(begin, i - begin));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        begin = i + 1;
    }
    if (begin < text.size()) lines.push_back(text.substr(begin));
    return lines;
}

// Chunk lengths taken from the input itself, so the fuzzer also explores where a network read
// happens to cut the stream. Deterministic for a given input.
class TChunker
{
  public:
    explicit TChunker(std::string_view text) : FText(text)
    {
        for (char c : text.substr(0, 8))
            FState = FState * 131 + static_cast<unsigned char>(c);
    }
    bool Next(std::string_view& chunk)
    {
        if (FPos >= FText.size()) return false;
        FState = FState * 6364136223846793005ull + 1442695040888963407ull;
        const size_t length = 1 + size_t(FState >> 33) % 64;
        chunk = FText.substr(FPos, length);
        FPos += chunk.size();
        return true;
    }

  private:
    std::string_view FText;
    size_t FPos = 0;
    uint64_t FState = 1;
};

} // namespace FuzzSupport
