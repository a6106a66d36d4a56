/*
 * Reads and writes tool libraries kept as INI files through SimpleIni, one section per tool, named
 * after the tool, with one key per value. Each call given a library path loads the whole file into
 * a fresh store and works on that store. Calls that change the library then save it back through
 * WriteFileAtomically, so no state is kept between calls. Writers check names and values before
 * loading, so bad input throws before the file is read or written. Numbers pass through
 * FormatToolNumber and ParseToolNumber, and notes through EncodeNotes and DecodeNotes. Readers
 * fill missing or unreadable values with fixed defaults.
 */
#include "cam/ToolLibrary.h"

#include <SimpleIni.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/AtomicFile.h"
#include "common/TextDecoding.h"
#include "common/TextFields.h"

namespace {

// A library holds a few hundred tools at most; anything far larger is not one of ours.
constexpr off_t MaxLibraryBytes = 16 * 1024 * 1024;

// Stands in for a line break inside a tool's notes, since an INI value must stay on one line;
// notes that hold this text itself read back with a line break in its place.
constexpr std::string_view NotesLineBreak = "|~n~|";

// Builds the message shared by read failures, naming the library path and the reason.
std::runtime_error ReadError(const std::string& path, const std::string& reason)
{
    return std::runtime_error("Cannot read tool library " + path + ": " + reason);
}

// The library's bytes, or nothing when there is no file at the path.
std::optional<std::string> ReadLibraryBytes(const std::string& path)
{
    std::optional<std::string> data = ReadKeptFileBytes(path, "Cannot read tool library", MaxLibraryBytes,
                                                        "it is too large for a tool library");
    // The INI parser stops at a zero byte; writing such a file back would drop what follows it.
    if (data && data->find('\0') != std::string::npos) throw ReadError(path, "it holds binary data");
    return data;
}

// Applies the same settings to every store, so files loaded from disk and bytes parsed in memory
// are read alike. Text is kept as bytes without Unicode conversion, no blanks are written around
// "=", a key holds one value, and no value spans lines.
void Configure(CSimpleIniA& ini)
{
    ini.SetUnicode(false);
    ini.SetSpaces(false);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
}

// Loads the library into a fresh store; a missing library is an empty store.
void Load(CSimpleIniA& ini, const std::string& path)
{
    Configure(ini);
    const std::optional<std::string> data = ReadLibraryBytes(path);
    // A missing file leaves the store empty, so reads get their defaults and the first write
    // creates the file.
    if (!data) return;
    // Decoding also drops a byte-order mark, so the store never writes one back.
    if (ini.LoadData(DecodeTextToUtf8(*data)) < 0) throw ReadError(path, "out of memory");
}

// The tools' names in file order; keys above the first section belong to none.
std::vector<std::string> SectionNames(const CSimpleIniA& ini)
{
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    // GetAllSections does not give file order; sorting by load order lists the tools as they stand
    // in the file.
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> names;
    for (const auto& section : sections)
        if (section.pItem[0] != '\0') names.emplace_back(section.pItem);
    return names;
}

void Store(CSimpleIniA& ini, const std::string& path)
{
    std::string data;
    // The second argument false saves without a byte-order mark.
    if (ini.Save(data, false) < 0) throw std::runtime_error("Cannot write file " + path);
    WriteFileAtomically(path, data);
}

void SetValue(CSimpleIniA& ini, const std::string& path, const std::string& section, const std::string& key,
              const std::string& value)
{
    // A negative result means the store could not allocate; otherwise the section is created if
    // absent and the key's value is set or replaced.
    if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0)
        throw std::runtime_error("Cannot write file " + path + ": out of memory");
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The name becomes a section header, "[name]", where a "]" or a line break would cut it short.
void CheckToolName(const std::string& name)
{
    if (!IsValidToolName(name))
        throw std::invalid_argument(
            "A tool name cannot be empty, begin or end with a blank, or hold \"]\" or a "
            "line break: \"" +
            name + "\"");
}

void CheckValue(const std::string& key, const std::string& value)
{
    // A line break would end the value early and turn the rest into keys of their own.
    if (key.empty() || key.find('=') != std::string::npos || HasLineBreak(key) || HasLineBreak(value))
        throw std::invalid_argument("A tool value cannot hold a line break: " + key);
}

const char* Value(const CSimpleIniA& ini, const std::string& section, const char* key)
{
    // Null when the section or the key is absent.
    return ini.GetValue(section.c_str(), key, nullptr);
}

// Gives the fallback both when the key is absent and when its text is not a finite number: "abc"
// gives the fallback, " 2.5 " gives 2.5.
double NumberOr(const CSimpleIniA& ini, const std::string& section, const char* key, double fallback)
{
    double value = 0.0;
    const char* text = Value(ini, section, key);
    return text && ParseToolNumber(text, value) ? value : fallback;
}

int32_t IntegerOr(const CSimpleIniA& ini, const std::string& section, const char* key, int32_t fallback)
{
    int32_t value = 0;
    const char* text = Value(ini, section, key);
    return text && ParseToolInteger(text, value) ? value : fallback;
}

// Returns the stored text as it is; an empty value stays empty and does not take the fallback.
std::string TextOr(const CSimpleIniA& ini, const std::string& section, const char* key, const char* fallback)
{
    const char* text = Value(ini, section, key);
    return text ? text : fallback;
}

} // namespace

std::string MillingLibraryPath(const std::string& folder)
{
    return (std::filesystem::path(folder) / MillingLibraryFileName).string();
}

std::string DrillLibraryPath(const std::string& folder)
{
    return (std::filesystem::path(folder) / DrillLibraryFileName).string();
}

// Each CR, each LF and each CR LF pair becomes one marker, e.g. "a\r\nb\nc" becomes
// "a|~n~|b|~n~|c".
std::string EncodeNotes(std::string_view notes)
{
    std::string stored;
    stored.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        const char c = notes[i];
        if (c == '\r' || c == '\n') {
            stored += NotesLineBreak;
            // Skips the LF of a CR LF pair so the pair gives a single marker, not two.
            if (c == '\r' && i + 1 < notes.size() && notes[i + 1] == '\n') ++i;
        } else {
            stored += c;
        }
    }
    return stored;
}

// Turns each marker into CR LF, so "a|~n~|b" becomes "a\r\nb"; notes typed with bare LF therefore
// come back with CR LF. Text without a marker is returned unchanged.
std::string DecodeNotes(std::string_view stored)
{
    std::string notes;
    notes.reserve(stored.size());
    size_t at = 0;
    for (;;) {
        const size_t next = stored.find(NotesLineBreak, at);
        notes += stored.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
        if (next == std::string_view::npos) break;
        notes += "\r\n";
        at = next + NotesLineBreak.size();
    }
    return notes;
}

// Shortest general form with at most 15 significant digits and a point decimal whatever the
// locale: 1.0 gives "1", 0.1 gives "0.1", 1e20 gives "1e+20". NaN and infinities are written as
// text that ParseToolNumber refuses, so they read back as the reader's fallback.
std::string FormatToolNumber(double value)
{
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

bool ParseToolNumber(std::string_view raw, double& value)
{
    const std::string_view text = StripSpacesAndTabs(raw);
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes no leading "+", so one is skipped. A lone "+" or "+-1" is left as is and
    // then fails.
    if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
    double parsed = 0.0;
    const auto [end, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
    // The whole text must be used: "2.5mm" fails, as do out-of-range values, "inf" and "nan";
    // Value is left unchanged on failure.
    if (ec != std::errc() || end != last || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

bool ParseToolInteger(std::string_view raw, int32_t& value)
{
    const std::string_view text = StripSpacesAndTabs(raw);
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
    int32_t parsed = 0;
    // Base 10 only; "1.5" stops at the point and fails, and "3000000000" is out of range for
    // int32_t and fails.
    const auto [end, ec] = std::from_chars(first, last, parsed);
    if (ec != std::errc() || end != last) return false;
    value = parsed;
    return true;
}

bool IsValidToolName(std::string_view name)
{
    // A name that changes when blanks and tabs are stripped begins or ends with a blank.
    if (name.empty() || name != StripSpacesAndTabs(name)) return false;
    return name.find(']') == std::string_view::npos && !HasLineBreak(name);
}

std::vector<std::string> ReadToolNames(const std::string& iniPath)
{
    CSimpleIniA ini;
    Load(ini, iniPath);
    return SectionNames(ini);
}

namespace {

// A tool that is absent from the library still gives a full record: its name plus every default.
TToolRecord ToolRecordOf(const CSimpleIniA& ini, const std::string& toolName)
{
    TToolRecord tool;
    tool.Name = toolName;
    tool.Typ = TextOr(ini, toolName, ToolKeyTyp, "End mill");
    tool.Durchmesser = NumberOr(ini, toolName, ToolKeyDurchmesser, 1.0);
    tool.Schneiden = IntegerOr(ini, toolName, ToolKeySchneiden, 2);
    tool.Material = TextOr(ini, toolName, ToolKeyMaterial, "HSS");
    tool.ZustellungPct = NumberOr(ini, toolName, ToolKeyZustellung, 80.0);
    tool.Vorschub = NumberOr(ini, toolName, ToolKeyVorschub, 500.0);
    tool.Eintauchen = NumberOr(ini, toolName, ToolKeyEintauchen, 150.0);
    tool.MaxDrehzahl = IntegerOr(ini, toolName, ToolKeyMaxDrehzahl, 24000);
    tool.Notizen = DecodeNotes(TextOr(ini, toolName, ToolKeyNotizen, ""));
    return tool;
}

} // namespace

TToolRecord LoadToolRecord(const std::string& iniPath, const std::string& toolName)
{
    CSimpleIniA ini;
    Load(ini, iniPath);
    return ToolRecordOf(ini, toolName);
}

std::vector<TToolRecord> ParseToolLibrary(std::string_view bytes)
{
    if (bytes.find('\0') != std::string_view::npos)
        throw std::runtime_error("Cannot read tool library: it holds binary data");
    CSimpleIniA ini;
    Configure(ini);
    if (ini.LoadData(DecodeTextToUtf8(bytes)) < 0)
        throw std::runtime_error("Cannot read tool library: out of memory");
    std::vector<TToolRecord> tools;
    for (const std::string& name : SectionNames(ini))
        tools.push_back(ToolRecordOf(ini, name));
    return tools;
}

std::optional<std::string> ReadToolValue(const std::string& iniPath, const std::string& toolName,
                                         const std::string& key)
{
    CSimpleIniA ini;
    Load(ini, iniPath);
    const char* text = Value(ini, toolName, key.c_str());
    if (!text) return std::nullopt;
    return std::string(text);
}

void SaveToolRecord(const std::string& iniPath, const TToolRecord& tool, const std::string& replacedName)
{
    // Every value is built and checked before the file is loaded, so invalid input throws with the
    // file untouched.
    CheckToolName(tool.Name);
    const std::vector<std::pair<std::string, std::string>> values = {
        {ToolKeyTyp, tool.Typ},
        {ToolKeyDurchmesser, FormatToolNumber(tool.Durchmesser)},
        {ToolKeySchneiden, std::to_string(tool.Schneiden)},
        {ToolKeyMaterial, tool.Material},
        {ToolKeyZustellung, FormatToolNumber(tool.ZustellungPct)},
        {ToolKeyVorschub, FormatToolNumber(tool.Vorschub)},
        {ToolKeyEintauchen, FormatToolNumber(tool.Eintauchen)},
        {ToolKeyMaxDrehzahl, std::to_string(tool.MaxDrehzahl)},
        {ToolKeyNotizen, EncodeNotes(tool.Notizen)},
    };
    for (const auto& [key, value] : values)
        CheckValue(key, value);

    CSimpleIniA ini;
    Load(ini, iniPath);
    // On a rename the old section is dropped. If the new name already exists, its listed keys are
    // overwritten and its other keys stay.
    if (!replacedName.empty() && replacedName != tool.Name) ini.Delete(replacedName.c_str(), nullptr);
    for (const auto& [key, value] : values)
        SetValue(ini, iniPath, tool.Name, key, value);
    Store(ini, iniPath);
}

// Changes only the given keys of the tool; its other keys are kept, and the section is created if
// absent.
void WriteToolValues(const std::string& iniPath, const std::string& toolName,
                     const std::vector<std::pair<std::string, std::string>>& values)
{
    CheckToolName(toolName);
    for (const auto& [key, value] : values)
        CheckValue(key, value);
    CSimpleIniA ini;
    Load(ini, iniPath);
    for (const auto& [key, value] : values)
        SetValue(ini, iniPath, toolName, key, value);
    Store(ini, iniPath);
}

void EraseTool(const std::string& iniPath, const std::string& toolName)
{
    CSimpleIniA ini;
    Load(ini, iniPath);
    // Writes only when the tool existed, so erasing an absent tool neither rewrites nor creates
    // the file.
    if (ini.Delete(toolName.c_str(), nullptr)) Store(ini, iniPath);
}

void SaveMillingToolValues(const std::string& iniPath, const std::string& toolName, double diameter,
                           double stepOverPct, double feed, double plunge)
{
    WriteToolValues(iniPath, toolName,
                    {{ToolKeyDurchmesser, FormatToolNumber(diameter)},
                     {ToolKeyZustellung, FormatToolNumber(stepOverPct)},
                     {ToolKeyVorschub, FormatToolNumber(feed)},
                     {ToolKeyEintauchen, FormatToolNumber(plunge)}});
}

std::vector<std::string> LoadMillingToolNames(const std::string& iniPath)
{
    std::vector<std::string> names = ReadToolNames(iniPath);
    if (names.empty()) {
        // An empty or missing library gets the default tool written, so the returned list is never
        // empty. Only four keys are written; the rest read as ToolRecordOf's defaults.
        SaveMillingToolValues(iniPath, DefaultMillingToolName, 1, 80, 500, 150);
        names.emplace_back(DefaultMillingToolName);
    }
    return names;
}

std::vector<std::string> LoadDrillToolNames(const std::string& iniPath)
{
    std::vector<std::string> names = ReadToolNames(iniPath);
    if (names.empty()) {
        // The values are written as text as they stand, e.g. "4.0", without going through
        // FormatToolNumber.
        WriteToolValues(
            iniPath, DefaultDrillName,
            {{ToolKeyTyp, "Spiralbohrer"}, {ToolKeyDurchmesser, "4.0"}, {ToolKeyVorschub, "150"}});
        names.emplace_back(DefaultDrillName);
    }
    return names;
}

TMillingToolValues ReadMillingToolValues(const std::string& iniPath, const std::string& toolName)
{
    CSimpleIniA ini;
    Load(ini, iniPath);
    TMillingToolValues values;
    values.Durchmesser = NumberOr(ini, toolName, ToolKeyDurchmesser, 1.0);
    // The step-over stays text, so a stored value that is not a number reaches the caller as it
    // is.
    values.ZustellungText = TextOr(ini, toolName, ToolKeyZustellung, "80");
    values.Vorschub = NumberOr(ini, toolName, ToolKeyVorschub, 500.0);
    values.Eintauchen = NumberOr(ini, toolName, ToolKeyEintauchen, 150.0);
    return values;
}

TDrillToolValues ReadDrillToolValues(const std::string& iniPath, const std::string& toolName)
{
    CSimpleIniA ini;
    Load(ini, iniPath);
    TDrillToolValues values;
    // Both values stay text as stored; only an absent key takes the default.
    values.DurchmesserText = TextOr(ini, toolName, ToolKeyDurchmesser, "3.0");
    values.VorschubText = TextOr(ini, toolName, ToolKeyVorschub, "150");
    return values;
}
