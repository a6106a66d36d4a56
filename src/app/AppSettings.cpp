/*
 * Keeps every application setting in one constexpr table that drives creating, loading and saving
 * the settings file. Each row names its section, key and value kind, the value a new file gets,
 * the value used when the key is missing or unreadable, the TAppSettings member that holds it (or
 * none), and whether a save writes it. A compile-time check ties the kinds to the value and member
 * variants. Loading reads every key in one call and fills only held members. A save writes only
 * rows marked saved, and a driver dialog writes its own four keys.
 */
#include "app/AppSettings.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace {

using enum TSettingKind;
using S = TAppSettings;

// clang-format off
constexpr std::array kTable = std::to_array<TSettingEntry>({
    // section    key           kind     created                    read default               member          saved
    {"LAN",        "IP",         Text,    kDefaultControllerAddress, kDefaultControllerAddress, &S::IP,         true},
    {"LAN",        "Port",       Integer, 23,                        23,                        &S::Port,       true},
    {"LAN",        "IP1",        Text,    kDefaultBoardAddress,      kDefaultBoardAddress,      &S::IP1,        true},
    {"LAN",        "Port1",      Integer, 5000,                      5000,                      &S::Port1,      true},
    {"LAN",        "Timeout",    Integer, 300,                       300,                       &S::TimeOut,    true},
    {"Machine",    "X",          Integer, 305,                       305,                       &S::MachineX,   true},
    {"Machine",    "Y",          Integer, 465,                       465,                       &S::MachineY,   true},
    {"Machine",    "Z",          Integer, 200,                       200,                       {},             false},
    {"Paths",      "LastGCode",  Text,    "",                        "",                        {},             false},
    {"Paths",      "LastConfig", Text,    "",                        "",                        {},             false},
    {"DRIVER",     "Type",       Text,    "",                        "",                        &S::DriverType, true},
    // The run and hold currents of a new file are not their read defaults.
    {"TMCxxxx",    "XAmp",       Decimal, 0.5,                       1.2,                       &S::XAmp,       true},
    {"TMCxxxx",    "YAmp",       Decimal, 0.5,                       1.2,                       &S::YAmp,       true},
    {"TMCxxxx",    "ZAmp",       Decimal, 0.5,                       1.2,                       &S::ZAmp,       true},
    {"TMCxxxx",    "MaxXAmp",    Decimal, 2.5,                       2.5,                       &S::MaxXAmp,    true},
    {"TMCxxxx",    "MaxYAmp",    Decimal, 2.5,                       2.5,                       &S::MaxYAmp,    true},
    {"TMCxxxx",    "MaxZAmp",    Decimal, 2.5,                       2.5,                       &S::MaxZAmp,    true},
    {"CURRENT",    "RunXAmp",    Decimal, 0.5,                       0.5,                       &S::RunXAmp,    true},
    {"CURRENT",    "RunYAmp",    Decimal, 0.5,                       0.5,                       &S::RunYAmp,    true},
    {"CURRENT",    "RunZAmp",    Decimal, 0.5,                       0.5,                       &S::RunZAmp,    true},
    {"CURRENT",    "HoldXAmp",   Decimal, 0.3,                       0.2,                       &S::HoldXAmp,   true},
    {"CURRENT",    "HoldYAmp",   Decimal, 0.3,                       0.2,                       &S::HoldYAmp,   true},
    {"CURRENT",    "HoldZAmp",   Decimal, 0.3,                       0.2,                       &S::HoldZAmp,   true},
    {"microStep",  "mStep",      Text,    "16",                      "16",                      &S::microStep,  true},
    {"microStep",  "Modus",      Text,    "StealthChop",             "StealthChop",             &S::TMCmodus,   true},
    {"GUI",        "PageIndex",  Integer, 0,                         0,                         {},             false},
    {"Disclaimer", "Accepted",   Bool,    false,                     false,                     {},             false},
    // Set by hand only: a new file and a save leave the file as it always was.
    {"LAN",        "LineEnd",    Text,    "auto",                    "auto",                    &S::LineEnd,    false, false},
    {"LAN",        "BufferBytes", Integer, 127,                      127,                       &S::BufferBytes, false, false},
    {"LAN",        "HttpPort",   Integer, 80,                        80,                        &S::HttpPort,   false, false},
    {"Program",    "ToolChangeHold", Integer, 1,                     1,                         &S::ToolChangeHold, false, false},
    {"Program",    "SafeZ",      Decimal, 5.0,                       5.0,                       &S::SafeZ,      false, false},
    // "$10=0" writes the controller's settings memory: only on the user's word.
    {"LAN",        "WorkPositionReports", Integer, 0,                0,                         &S::WorkPositionReports, false, false},
    // Written only when the user changes them on the machine page.
    {"LAN",        "ZeroOnConnect", Integer, 1,                      1,                         &S::ZeroOnConnect, false, false},
    {"Probe",      "PlateThickness", Decimal, 0.0,                   0.0,                       &S::ProbePlateThickness, false, false},
    // Written only once the user has chosen a serial port: a network user's file stays as it was.
    {"LAN",        "Link",       Text,    "lan",                     "lan",                     &S::Link,       false, false},
    {"Serial",     "Port",       Text,    "",                        "",                        &S::SerialPort, false, false},
    {"Serial",     "Baud",       Integer, 115200,                    115200,                    &S::SerialBaud, false, false},
    {"Probe",      "PlateWidth", Decimal, 0.0,                       0.0,                       &S::ProbePlateWidth, false, false},
    {"Probe",      "PlateDepth", Decimal, 0.0,                       0.0,                       &S::ProbePlateDepth, false, false},
    {"Probe",      "ToolDiameter", Decimal, 0.0,                     0.0,                       &S::ProbeToolDiameter, false, false},
    {"Probe",      "Corner",     Text,    "front-left",              "front-left",              &S::ProbeCorner, false, false},
    {"ToolSetter", "Position",   Text,    "",                        "",                        &S::ToolSetterPosition, false, false},
    // Set by hand only.
    {"ToolSetter", "Travel",     Decimal, 30.0,                      30.0,                      &S::ToolSetterTravel, false, false},
    {"ToolSetter", "Feed",       Decimal, 100.0,                     100.0,                     &S::ToolSetterFeed, false, false},
    // Written only when the user changes the CAM page's reading option.
    {"CAM",        "RealDXF",    Bool,    true,                      true,                      {},             false, false},
});
// clang-format on

// Values and members of the kind the entry names; only a key held in memory can be saved.
constexpr bool TableIsConsistent()
{
    // The kind's number doubles as a variant index: a Decimal row (kind 2) must carry double
    // values at index 2 and, since the member variant starts with monostate, a float member at
    // index 3.
    for (const TSettingEntry& e : kTable) {
        const auto kind = static_cast<size_t>(e.Kind);
        if (e.Created.index() != kind || e.Default.index() != kind) return false;
        // In this table every Bool row holds no member, so no member index is needed for kind 3.
        const bool held = !std::holds_alternative<std::monostate>(e.Member);
        if (held && e.Member.index() != kind + 1) return false;
        if (e.Saved && !held) return false;
    }
    return true;
}
// A mistyped row, such as an int default on a Decimal key, stops the build here instead of failing
// in std::get at run time.
static_assert(TableIsConsistent());

// Linear search over the table by member pointer; the first matching row wins. Evaluated in a
// constant expression, the throw turns a member without a row into a compile error.
template <typename T> constexpr const TSettingEntry& EntryOf(T TAppSettings::*member)
{
    for (const TSettingEntry& e : kTable)
        if (e.Member == TSettingMember(member)) return e;
    throw std::logic_error("a setting without a key");
}

// Merges the lambdas below into one visitor so std::visit can pick a call by the held alternative.
template <typename... F> struct Overloaded : F... {
    using F::operator()...;
};
// Compilers without class template argument deduction for aggregates (clang before 17) need it.
template <typename... F> Overloaded(F...) -> Overloaded<F...>;

// The text a value is written as.
std::string ValueText(const TSettingsFile& file, const TSettingValue& value)
{
    // Decimals go through FormatShortest here, unlike SavedText's two-decimal form, so a created
    // current such as 0.5 and a later saved 0.5 can differ in text.
    return std::visit(Overloaded{
                          [](const char* text) { return std::string(text); },
                          [](int number) { return TSettingsFile::FormatInteger(number); },
                          [&](double number) { return file.FormatShortest(number); },
                          [](bool flag) { return TSettingsFile::FormatBool(flag); },
                      },
                      value);
}

// The text SaveAppSettings writes for a key held in memory: decimals as "0.00".
std::string SavedText(const TSettingsFile& file, const TSettingEntry& entry, const TAppSettings& settings)
{
    // The monostate branch cannot be reached from SaveAppSettings, because TableIsConsistent
    // refuses a saved row without a member.
    return std::visit(
        Overloaded{
            [](std::monostate) -> std::string { throw std::logic_error("saving a key not held"); },
            [&](std::string TAppSettings::*m) { return settings.*m; },
            [&](int TAppSettings::*m) { return TSettingsFile::FormatInteger(settings.*m); },
            [&](float TAppSettings::*m) { return file.FormatFixed2(settings.*m); },
        },
        entry.Member);
}

// Sets a member from the key's text in the file, or from the read default.
void LoadMember(const TSettingsFile& file, const TSettingEntry& entry, const std::optional<std::string>& text,
                TAppSettings& settings)
{
    // Rows without a member are read but dropped. A missing or unparsable value takes the read
    // default, not the created one: a file lacking TMCxxxx/XAmp loads 1.2 although a new file
    // would hold 0.5.
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](std::string TAppSettings::*m) {
                       // A key present with empty text stays empty; only an absent key falls back
                       // to the default.
                       settings.*m = text ? *text : std::get<const char*>(entry.Default);
                   },
                   [&](int TAppSettings::*m) {
                       // A failed parse leaves value unused and takes the default, so "abc" for
                       // Port loads 23.
                       int value = 0;
                       settings.*m = text && TSettingsFile::ParseInteger(*text, value)
                                         ? value
                                         : std::get<int>(entry.Default);
                   },
                   [&](float TAppSettings::*m) {
                       // Parsed as double and then narrowed to float, matching the float members
                       // of Decimal rows.
                       double value = 0.0;
                       settings.*m = static_cast<float>(
                           text && file.ParseFloat(*text, value) ? value : std::get<double>(entry.Default));
                   },
               },
               entry.Member);
}

} // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const TSettingEntry> AppSettingsTable()
{
    return kTable;
}

void CreateSettingsFileIfMissing(TSettingsFile& file)
{
    // An existing file is left alone, even if it lacks keys; missing keys are covered by the read
    // defaults.
    if (file.Exists()) return;
    std::vector<TSettingsFile::TKeyValue> values;
    values.reserve(kTable.size());
    for (const TSettingEntry& e : kTable)
        if (e.InNewFile) values.push_back({e.Section, e.Key, ValueText(file, e.Created)});
    file.WriteStrings(values);
}

TAppSettings LoadAppSettings(const TSettingsFile& file)
{
    // Every key is asked for, held or not, in table order, so texts[i] below belongs to kTable[i].
    std::vector<TSettingsFile::TKey> keys;
    keys.reserve(kTable.size());
    for (const TSettingEntry& e : kTable)
        keys.push_back({e.Section, e.Key});
    const std::vector<std::optional<std::string>> texts = file.ReadStrings(keys);
    TAppSettings settings;
    // Indexing relies on ReadStrings returning one entry per requested key, in the same order.
    for (size_t i = 0; i < kTable.size(); ++i)
        LoadMember(file, kTable[i], texts[i], settings);
    return settings;
}

void SaveAppSettings(TSettingsFile& file, const TAppSettings& settings)
{
    // Rows not marked saved, such as Paths/LastGCode or LAN/LineEnd, are not in the written list;
    // decimals are written with two places.
    std::vector<TSettingsFile::TKeyValue> values;
    values.reserve(kTable.size());
    for (const TSettingEntry& e : kTable)
        if (e.Saved) values.push_back({e.Section, e.Key, SavedText(file, e, settings)});
    file.WriteStrings(values);
}

void SaveDriverDialogAnswers(TSettingsFile& file, const std::string& driverType, const std::string& ip,
                             const std::string& ip1)
{
    // constexpr forces these lookups to happen at compile time, so removing one of these members
    // from the table breaks the build here.
    constexpr const TSettingEntry& type = EntryOf(&TAppSettings::DriverType);
    constexpr const TSettingEntry& address = EntryOf(&TAppSettings::IP);
    constexpr const TSettingEntry& boardAddress = EntryOf(&TAppSettings::IP1);
    constexpr const TSettingEntry& timeOut = EntryOf(&TAppSettings::TimeOut);
    // A chosen driver starts over with the time-out of a new file.
    file.WriteStrings({{type.Section, type.Key, driverType},
                       {address.Section, address.Key, ip},
                       {boardAddress.Section, boardAddress.Key, ip1},
                       {timeOut.Section, timeOut.Key, ValueText(file, timeOut.Created)}});
}

// Maps each known driver type to its text form for the settings file. dtUnknown, and any value
// outside the enumerators, yields an empty string. The switch has no default, so a compiler can
// warn when a new enumerator goes unhandled.
std::string DriverTypeText(TDriverType type)
{
    switch (type) {
    case TDriverType::dtTMC2209:
        return "tmc_2209";
    case TDriverType::dtTMC5160:
        return "tmc_5160";
    case TDriverType::dtStepDir:
        return "stepdir";
    case TDriverType::dtUnknown:
        break;
    }
    return "";
}
