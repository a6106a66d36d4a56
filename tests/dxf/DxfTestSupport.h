#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with its files afterwards.
class TTempFolder
{
  public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mavlek-dxf-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        FPath = pattern;
    }
    ~TTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // Writes the bytes as they are and answers the file's path.
    std::string Write(const std::string& AName, std::string_view ABytes) const
    {
        const std::string path = (FPath / AName).string();
        std::ofstream out(path, std::ios::binary);
        out.write(ABytes.data(), std::streamsize(ABytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
        return path;
    }

    std::string Path(const std::string& AName) const { return (FPath / AName).string(); }

  private:
    std::filesystem::path FPath;
};

// Group-code lines from a compact text: pairs "code value" separated by '|', e.g.
// "0 LINE|10 1|20 2". Each pair becomes two lines, the code right-aligned as DXF writers do.
inline std::string Pairs(std::string_view ACompact)
{
    std::string out;
    size_t pos = 0;
    while (pos <= ACompact.size()) {
        size_t bar = ACompact.find('|', pos);
        if (bar == std::string_view::npos) bar = ACompact.size();
        std::string_view pair = ACompact.substr(pos, bar - pos);
        const size_t blank = pair.find(' ');
        std::string code(pair.substr(0, blank));
        out += std::string(code.size() < 3 ? 3 - code.size() : 0, ' ') + code + "\n";
        out += std::string(blank == std::string_view::npos ? "" : pair.substr(blank + 1)) + "\n";
        pos = bar + 1;
    }
    return out;
}

// A drawing with a header section and the given entity pairs in its ENTITIES section.
inline std::string Drawing(std::string_view AEntities)
{
    return Pairs("0 SECTION|2 HEADER|9 $ACADVER|1 AC1015|0 ENDSEC|0 SECTION|2 ENTITIES") +
           std::string(AEntities) + Pairs("0 ENDSEC|0 EOF");
}
