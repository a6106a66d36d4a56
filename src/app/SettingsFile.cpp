/*
 * Reads and writes typed settings in an INI file by loading the whole file into a fresh SimpleIni
 * store on every call. Reads look up keys and parse the stored text; integers and decimals may
 * carry one leading plus and surrounding spaces or tabs, and decimals accept only the configured
 * separator. Writes load the current file, set the given keys in order, serialise the whole store
 * and hand it to WriteFileAtomically, so keys that are not written keep their text. The Format and
 * Parse helpers hold the one conversion rule between typed values and stored text.
 */
#include "app/SettingsFile.h"

#include <SimpleIni.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/TextFields.h"

namespace {

// Prefix of every read failure message, also handed to ReadKeptFileBytes.
constexpr const char* SettingsReadError = "Cannot read settings file";

std::runtime_error ReadError(const std::string& path, const std::string& reason)
{
    return std::runtime_error(std::string(SettingsReadError) + " " + path + ": " + reason);
}

// Loads the file into a fresh store; a missing file is an empty store.
void Load(CSimpleIniA& ini, const std::string& path)
{
    // One value per key, no multi-line values, and no spaces added around '=' when the store is
    // saved.
    ini.SetUnicode(false);
    ini.SetSpaces(false);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    const std::optional<std::string> data = ReadKeptFileBytes(path, SettingsReadError);
    // ReadKeptFileBytes gives no value for a missing file, which leaves the store empty; a
    // negative LoadData result is reported as out of memory.
    if (data && ini.LoadData(*data) < 0) throw ReadError(path, "out of memory");
}

} // namespace

TSettingsFile::TSettingsFile(std::string path, char decimalSeparator)
    : FPath(std::move(path)), FDecimalSeparator(decimalSeparator)
{
}

bool TSettingsFile::Exists() const
{
    return ReadKeptFileBytes(FPath, SettingsReadError).has_value();
}

std::vector<std::optional<std::string>> TSettingsFile::ReadStrings(const std::vector<TKey>& keys) const
{
    CSimpleIniA ini;
    Load(ini, FPath);
    std::vector<std::optional<std::string>> values;
    values.reserve(keys.size());
    for (const TKey& key : keys) {
        // The nullptr default tells an absent key apart from a key stored with an empty value.
        const char* value = ini.GetValue(key.Section.c_str(), key.Key.c_str(), nullptr);
        values.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    return values;
}

std::string TSettingsFile::ReadString(const std::string& section, const std::string& key,
                                      const std::string& def) const
{
    // Only an absent key falls back to def; a key present with an empty value returns the empty
    // string.
    return ReadStrings({{section, key}})[0].value_or(def);
}

bool TSettingsFile::ParseInteger(const std::string& raw, int& value)
{
    const std::string text = std::string(StripSpacesAndTabs(raw));
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars does not take a plus sign, so it is skipped here: " +42 " parses as 42, while
    // "42x" fails because ptr stops before last.
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last;
}

bool TSettingsFile::ParseBool(const std::string& raw, bool& value)
{
    // Booleans are stored as integers; any integer other than 0 is true.
    const std::string text = std::string(StripSpacesAndTabs(raw));
    int number = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // No leading plus is skipped here, so "+1" fails and the caller's default is used; "2" gives
    // true.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return false;
    value = number != 0;
    return true;
}

int TSettingsFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    int value = 0;
    return ParseInteger(ReadString(section, key, std::string()), value) ? value : def;
}

bool TSettingsFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    bool value = false;
    return ParseBool(ReadString(section, key, std::string()), value) ? value : def;
}

bool TSettingsFile::ParseFloat(const std::string& raw, double& value) const
{
    std::string text = std::string(StripSpacesAndTabs(raw));
    if (text.empty()) return false;
    // Only the locale's separator counts as a decimal separator; anything else makes the
    // text unreadable, as a point does under a comma locale and the other way round.
    std::string normal;
    normal.reserve(text.size());
    for (char c : text) {
        // With ',' as separator, "1,5" becomes "1.5" and reads 1.5, while "1.5" is rejected; with
        // '.' as separator, "1,5" is rejected.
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
    // from_chars in general format also accepts inf and nan, so those are rejected here.
    return std::isfinite(value);
}

double TSettingsFile::ReadFloat(const std::string& section, const std::string& key, double def) const
{
    double value = 0.0;
    if (!ParseFloat(ReadString(section, key, std::string()), value)) return def;
    return value;
}

void TSettingsFile::WriteStrings(const std::vector<TKeyValue>& values)
{
    CSimpleIniA ini;
    Load(ini, FPath);
    // Keys are set in order, so a later entry for the same section and key overrides an earlier
    // one.
    for (const TKeyValue& value : values)
        if (ini.SetValue(value.Section.c_str(), value.Key.c_str(), value.Value.c_str()) < 0)
            throw std::runtime_error("Cannot write file " + FPath + ": out of memory");
    std::string data;
    if (ini.Save(data, false) < 0) throw std::runtime_error("Cannot write file " + FPath);
    WriteFileAtomically(FPath, data);
}

void TSettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    WriteStrings({{section, key, value}});
}

void TSettingsFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, FormatInteger(value));
}

void TSettingsFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, FormatBool(value));
}

std::string TSettingsFile::FormatInteger(int value)
{
    return std::to_string(value);
}

std::string TSettingsFile::FormatBool(bool value)
{
    return value ? "1" : "0";
}

std::string TSettingsFile::FormatShortest(double value) const
{
    char buffer[64];
    // Without a format, to_chars gives the shortest round-trip text: 0.1 gives "0.1", and with ','
    // as separator the stored text is "0,1".
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // If to_chars fails, the text is empty.
    std::string text(buffer, ec == std::errc() ? ptr : buffer);
    for (char& c : text)
        if (c == '.') c = FDecimalSeparator;
    return text;
}

std::string TSettingsFile::FormatFixed2(double value) const
{
    char buffer[64];
    // Two fixed decimals, rounded: 3.14159 gives "3.14", and 0.5 gives "0.50", stored as "0,50"
    // under a comma separator.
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
