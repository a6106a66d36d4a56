#pragma once

#include <string>

// Typed access to an INI file with defaults. Every read opens the file and looks up one key;
// every write opens the file, changes one key and writes the whole file back through a
// temporary file renamed into place, so the rest of the file stays as it was and a failed
// write leaves the old file intact. Section and key names are matched without regard to case.
//
// Decimal numbers use the decimal separator passed in (the user's locale), not a fixed point.
class TSettingsFile {
public:
    TSettingsFile(std::string path, char decimalSeparator);

    const std::string& Path() const { return FPath; }
    bool Exists() const;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    double ReadFloat(const std::string& section, const std::string& key, double def) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // The shortest text that reads back as the same double.
    void WriteFloat(const std::string& section, const std::string& key, double value);
    // The pattern "0.00": at least one integer digit and exactly two decimals, rounded.
    void WriteFloatFixed2(const std::string& section, const std::string& key, double value);

    // Number texts in this file's decimal form; used for writing and for the tests.
    std::string FormatShortest(double value) const;
    std::string FormatFixed2(double value) const;
    // Reads a decimal number in this file's decimal form; false when the text is not one.
    bool ParseFloat(const std::string& text, double& value) const;

private:
    std::string FPath;
    char FDecimalSeparator;
};
