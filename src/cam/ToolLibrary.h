#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The two tool libraries of the CAM workspace: INI files beside the executable, one section per
// tool named after the tool, section and key names matched without regard to case, sections kept
// in file order. Every call reads the file afresh; every write rewrites the whole file through a
// temporary file renamed into place, so a failed write leaves the old library as it was.
//
// A missing library is an empty one: reads give defaults, the first write creates it. A library
// that is there but cannot be read (no permission, a folder at the path, bytes that are no INI
// text) may still hold tools, so reads and writes throw std::runtime_error
// "Cannot read tool library <path>: <reason>" and nothing is written over it. A write that fails
// throws std::runtime_error naming the file.
//
// Texts are UTF-8. A library that is not valid UTF-8 was written by a Windows program in its
// code page and is read as Windows-1252; it is written back as UTF-8.

inline constexpr const char* MillingLibraryFileName = "werkzeuge.ini";
inline constexpr const char* DrillLibraryFileName = "werkzeuge_bohrer.ini";

// The library paths in the program's folder.
std::string MillingLibraryPath(const std::string& folder);
std::string DrillLibraryPath(const std::string& folder);

// Keys of a tool section, in the order a full save writes them.
inline constexpr const char* ToolKeyTyp = "Typ";
inline constexpr const char* ToolKeyDurchmesser = "Durchmesser";
inline constexpr const char* ToolKeySchneiden = "Schneiden";
inline constexpr const char* ToolKeyMaterial = "Material";
inline constexpr const char* ToolKeyZustellung = "ZustellungProzent";
inline constexpr const char* ToolKeyVorschub = "Vorschub";
inline constexpr const char* ToolKeyEintauchen = "Eintauchen";
inline constexpr const char* ToolKeyMaxDrehzahl = "MaxDrehzahl";
inline constexpr const char* ToolKeyNotizen = "Notizen";

// One tool; the initial values are the defaults of missing or unreadable keys.
struct TToolRecord {
    std::string Name;
    std::string Typ = "End mill";
    double Durchmesser = 1.0; // mm
    int32_t Schneiden = 2;
    std::string Material = "HSS";
    double ZustellungPct = 80.0; // percent of the diameter
    double Vorschub = 500.0;     // mm/min
    double Eintauchen = 150.0;   // mm/min
    int32_t MaxDrehzahl = 24000; // rpm
    std::string Notizen;         // with real line breaks (CR LF)
};

// Notes are stored on one line: every line break becomes "|~n~|", and "|~n~|" reads back as
// CR LF. A lone CR or LF counts as a line break too, since it would end the value in the file.
std::string EncodeNotes(std::string_view notes);
std::string DecodeNotes(std::string_view stored);

// Numbers in the libraries: point decimal, shortest general form with at most 15 significant
// digits (3.5 as "3.5", 4 as "4"). A text that is not a finite number, or not an integer where
// one is asked for, gives false. Blanks around the number are allowed.
std::string FormatToolNumber(double value);
bool ParseToolNumber(std::string_view text, double& value);
bool ParseToolInteger(std::string_view text, int32_t& value);

// The tool names, in file order; empty for a missing library.
std::vector<std::string> ReadToolNames(const std::string& iniPath);

// The tool of that name with every missing or unreadable key at its default; all defaults when
// the library or the section is missing.
TToolRecord LoadToolRecord(const std::string& iniPath, const std::string& toolName);

// Every tool of library bytes held in memory, in file order, each read as LoadToolRecord reads
// it. Throws std::runtime_error for bytes that are no INI text.
std::vector<TToolRecord> ParseToolLibrary(std::string_view bytes);

// A key's text as stored, or nothing when the library, the section or the key is missing.
std::optional<std::string> ReadToolValue(const std::string& iniPath, const std::string& toolName,
                                         const std::string& key);

// Writes the nine keys of section tool.Name, creating the library and the section when needed and
// overwriting existing keys. A non-empty replacedName other than tool.Name is erased in the same
// rewrite, so a rename never leaves the library with both tools or with neither.
void SaveToolRecord(const std::string& iniPath, const TToolRecord& tool,
                    const std::string& replacedName = {});

// Writes some keys of one section as the texts given, in that order, in one rewrite.
void WriteToolValues(const std::string& iniPath, const std::string& toolName,
                     const std::vector<std::pair<std::string, std::string>>& values);

// Removes a tool's section; nothing happens when it is not there.
void EraseTool(const std::string& iniPath, const std::string& toolName);

// A tool name that cannot be a section name of the file: empty, with blanks at either end, with a
// "]" or with a line break. Saving under such a name throws std::invalid_argument.
bool IsValidToolName(std::string_view name);

// The workspace's own write of a milling tool: "Durchmesser", "ZustellungProzent", "Vorschub" and
// "Eintauchen" of that section.
void SaveMillingToolValues(const std::string& iniPath, const std::string& toolName, double diameter,
                           double stepOverPct, double feed, double plunge);

inline constexpr const char* DefaultMillingToolName = "1mm Schaftfraeser";
inline constexpr const char* DefaultDrillName = "4mm Bohrer";

// The tool names for the workspace's lists. When a library has no tool, the default tool is
// written first: "1mm Schaftfraeser" with four keys (1, 80, 500, 150), or "4mm Bohrer" with the
// three texts "Spiralbohrer", "4.0" and "150". The lists are therefore never empty.
std::vector<std::string> LoadMillingToolNames(const std::string& iniPath);
std::vector<std::string> LoadDrillToolNames(const std::string& iniPath);

// What the workspace puts into its milling grid: diameter, feed and plunge as numbers (defaults
// 1, 500, 150), the step-over as the text stored (default "80").
struct TMillingToolValues {
    double Durchmesser = 1.0;
    std::string ZustellungText = "80";
    double Vorschub = 500.0;
    double Eintauchen = 150.0;
};
TMillingToolValues ReadMillingToolValues(const std::string& iniPath, const std::string& toolName);

// What the workspace puts into its drilling grid: both as the texts stored.
struct TDrillToolValues {
    std::string DurchmesserText = "3.0";
    std::string VorschubText = "150";
};
TDrillToolValues ReadDrillToolValues(const std::string& iniPath, const std::string& toolName);
