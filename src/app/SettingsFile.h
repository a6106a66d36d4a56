#pragma once

#include <optional>
#include <string>
#include <vector>

// Typed access to an INI file with defaults. Every read opens the file and looks up its keys;
// every write opens the file, changes its keys and writes the whole file back through a
// temporary file renamed into place, so the rest of the file stays as it was and a failed
// write leaves the old file intact. Section and key names are matched without regard to case.
//
// A missing file is an empty store: reads give their defaults and the first write creates it.
// A file that is there but cannot be read (no permission, a folder at the path, a read error)
// may hold settings, so it never counts as empty: reads and writes throw std::runtime_error
// "Cannot read settings file <path>: <reason>" and nothing is written over it. Callers show
// that error and go no further.
//
// Decimal numbers use the decimal separator passed in (the user's locale), not a fixed point.
class TSettingsFile
{
  public:
    struct TKey {
        std::string Section;
        std::string Key;
    };
    struct TKeyValue {
        std::string Section;
        std::string Key;
        std::string Value;
    };

    TSettingsFile(std::string path, char decimalSeparator);

    const std::string& Path() const { return FPath; }
    // True when the file is there; throws when it is there but cannot be read.
    bool Exists() const;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    double ReadFloat(const std::string& section, const std::string& key, double def) const;
    // The texts of several keys from one reading of the file, in the order asked; empty for a
    // key that is not in the file.
    std::vector<std::optional<std::string>> ReadStrings(const std::vector<TKey>& keys) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // The shortest text that reads back as the same double.
    void WriteFloat(const std::string& section, const std::string& key, double value);
    // The pattern "0.00": at least one integer digit and exactly two decimals, rounded.
    void WriteFloatFixed2(const std::string& section, const std::string& key, double value);
    // Several keys in one rewrite of the file, with the same result as writing them one by one
    // in the order given.
    void WriteStrings(const std::vector<TKeyValue>& values);

    // Value texts as the typed writes store them; FormatShortest and FormatFixed2 use this
    // file's decimal separator.
    static std::string FormatInteger(int value);
    static std::string FormatBool(bool value);
    std::string FormatShortest(double value) const;
    std::string FormatFixed2(double value) const;
    // Value texts as the typed reads take them; false when the text is not one.
    static bool ParseInteger(const std::string& text, int& value);
    static bool ParseBool(const std::string& text, bool& value);
    bool ParseFloat(const std::string& text, double& value) const;

  private:
    std::string FPath;
    char FDecimalSeparator;
};
