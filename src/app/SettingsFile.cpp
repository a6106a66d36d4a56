#include "app/SettingsFile.h"

#include <SimpleIni.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/AtomicFile.h"

namespace {

// Loads the file into a fresh store; a missing file is an empty store.
void Load(CSimpleIniA& ini, const std::string& path)
{
    ini.SetUnicode(false);
    ini.SetSpaces(false);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    std::string data;
    try {
        data = ReadFileBytes(path);
    } catch (const std::exception&) {
        return;  // unreadable counts as missing: every key takes its default
    }
    ini.LoadData(data);
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

TSettingsFile::TSettingsFile(std::string path, char decimalSeparator)
    : FPath(std::move(path)), FDecimalSeparator(decimalSeparator)
{
}

bool TSettingsFile::Exists() const
{
    std::error_code ec;
    return std::filesystem::exists(FPath, ec);
}

std::string TSettingsFile::ReadString(const std::string& section, const std::string& key,
                                      const std::string& def) const
{
    CSimpleIniA ini;
    Load(ini, FPath);
    const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value ? std::string(value) : def;
}

int TSettingsFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    const std::string text = Trim(ReadString(section, key, std::string()));
    if (text.empty()) return def;
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return def;
    return value;
}

bool TSettingsFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    // Booleans are stored as integers; any integer other than 0 is true.
    const std::string text = Trim(ReadString(section, key, std::string()));
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return def;
    return value != 0;
}

bool TSettingsFile::ParseFloat(const std::string& raw, double& value) const
{
    std::string text = Trim(raw);
    if (text.empty()) return false;
    // Only the locale's separator counts as a decimal separator; anything else makes the
    // text unreadable, as a point does under a comma locale and the other way round.
    std::string normal;
    normal.reserve(text.size());
    for (char c : text) {
        if (c == FDecimalSeparator)
            normal += '.';
        else if (c == '.' || c == ',')
            return false;
        else
            normal += c;
    }
    const char* first = normal.data();
    const char* last = normal.data() + normal.size();
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || ptr != last) return false;
    return std::isfinite(value);
}

double TSettingsFile::ReadFloat(const std::string& section, const std::string& key, double def) const
{
    double value = 0.0;
    if (!ParseFloat(ReadString(section, key, std::string()), value)) return def;
    return value;
}

void TSettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    CSimpleIniA ini;
    Load(ini, FPath);
    ini.SetValue(section.c_str(), key.c_str(), value.c_str());
    std::string data;
    if (ini.Save(data, false) < 0) throw std::runtime_error("Cannot write file " + FPath);
    WriteFileAtomically(FPath, data);
}

void TSettingsFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TSettingsFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

std::string TSettingsFile::FormatShortest(double value) const
{
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? ptr : buffer);
    for (char& c : text)
        if (c == '.') c = FDecimalSeparator;
    return text;
}

std::string TSettingsFile::FormatFixed2(double value) const
{
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, ec == std::errc() ? ptr : buffer);
    for (char& c : text)
        if (c == '.') c = FDecimalSeparator;
    return text;
}

void TSettingsFile::WriteFloat(const std::string& section, const std::string& key, double value)
{
    WriteString(section, key, FormatShortest(value));
}

void TSettingsFile::WriteFloatFixed2(const std::string& section, const std::string& key, double value)
{
    WriteString(section, key, FormatFixed2(value));
}
