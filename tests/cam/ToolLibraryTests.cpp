/*
 * These tests cover the tool libraries from first start to failure: the default tools, name order
 * and lookups that ignore case, the bytes a save writes, notes encoding, fallback values,
 * renaming, erasing, name checks and code page reading. Each test works in its own TempFolder,
 * writes library text with WriteAll and then calls the library functions. It compares the files
 * byte for byte with ReadAll, or compares whole folder snapshots from Contents taken before and
 * after. Failing calls are run through ErrorOf, which turns a throw into text so that each message
 * prefix naming the file can be checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <unistd.h>

#include "cam/ToolLibrary.h"
#include "support/FilePermissions.h"

namespace fs = std::filesystem;

namespace {

// A unique folder under /tmp for one test, removed with everything in it when the object goes out
// of scope.
class TempFolder
{
  public:
    TempFolder()
    {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/mavlek-tools-XXXXXX";
        FPath = ::mkdtemp(pattern);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // Gives the owner full access to the top folder before removal; the error_code overloads
        // keep a failing cleanup from throwing out of the destructor.
        fs::permissions(FPath, fs::perms::owner_all, ec);
        fs::remove_all(FPath, ec);
    }
    const fs::path& Path() const { return FPath; }
    // Gives the path string of a file in the folder, as in dir / "werkzeuge.ini".
    std::string operator/(const char* name) const { return (FPath / name).string(); }

  private:
    fs::path FPath;
};

std::string ReadAll(const fs::path& path)
{
    // Binary mode, so CRLF endings and NUL bytes are compared exactly as they are stored.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Every file and its bytes below a folder.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    // Keys are full path strings and folders map to "(folder)", so comparing two snapshots shows
    // any entry that was created, removed or changed.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        entries[e.path().string()] = e.is_directory() ? "(folder)" : ReadAll(e.path());
    return entries;
}

// The error text of a call, empty when it does not throw.
std::string ErrorOf(const std::function<void()>& call)
{
    // Only errors derived from std::exception are caught; any other throw leaves the test.
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The path helpers put both libraries in the given folder, and loading the names of a library that
// does not exist yet writes it with its one default tool.
TEST(ToolLibrary, FirstStartWritesExactlyTheDefaultToolsOnce)
{
    TempFolder dir;
    const std::string milling = MillingLibraryPath(dir.Path().string());
    const std::string drills = DrillLibraryPath(dir.Path().string());
    EXPECT_EQ(milling, dir / "werkzeuge.ini");
    EXPECT_EQ(drills, dir / "werkzeuge_bohrer.ini");

    EXPECT_EQ(LoadMillingToolNames(milling), std::vector<std::string>{"1mm Schaftfraeser"});
    EXPECT_EQ(LoadDrillToolNames(drills), std::vector<std::string>{"4mm Bohrer"});
    const std::string millingText =
        "[1mm Schaftfraeser]\nDurchmesser=1\nZustellungProzent=80\nVorschub=500\nEintauchen=150\n";
    const std::string drillText = "[4mm Bohrer]\nTyp=Spiralbohrer\nDurchmesser=4.0\nVorschub=150\n";
    EXPECT_EQ(ReadAll(milling), millingText);
    EXPECT_EQ(ReadAll(drills), drillText);

    // What the workspace's grids show of them.
    const TMillingToolValues mill = ReadMillingToolValues(milling, "1mm schaftfraeser");
    // The lowercase name asked for above still finds the section, and ZustellungText keeps the
    // stored text 80 rather than a number.
    EXPECT_EQ(mill.Durchmesser, 1.0);
    EXPECT_EQ(mill.ZustellungText, "80");
    EXPECT_EQ(mill.Vorschub, 500.0);
    EXPECT_EQ(mill.Eintauchen, 150.0);
    const TDrillToolValues drill = ReadDrillToolValues(drills, "4mm Bohrer");
    // Drill values come back as their stored text, so "4.0" keeps its trailing zero.
    EXPECT_EQ(drill.DurchmesserText, "4.0");
    EXPECT_EQ(drill.VorschubText, "150");

    // A second start finds the tools and writes nothing.
    EXPECT_EQ(LoadMillingToolNames(milling), std::vector<std::string>{"1mm Schaftfraeser"});
    EXPECT_EQ(LoadDrillToolNames(drills), std::vector<std::string>{"4mm Bohrer"});
    EXPECT_EQ(ReadAll(milling), millingText);
    EXPECT_EQ(ReadAll(drills), drillText);
}

TEST(ToolLibrary, NamesKeepFileOrderAndAnEmptyLibraryGetsTheDefaultAdded)
{
    TempFolder dir;
    const std::string path = dir / "werkzeuge.ini";
    // The file has CRLF endings and a comment line, and [ZETA] repeats [Zeta] ignoring case: only
    // the first spelling is listed, yet the lookup "zeta" still finds Vorschub=900 from the second
    // section.
    WriteAll(path, "; my cutters\r\n[Zeta]\r\nDurchmesser=6\r\n[alpha]\r\n[ZETA]\r\nVorschub=900\r\n");
    EXPECT_EQ(LoadMillingToolNames(path), (std::vector<std::string>{"Zeta", "alpha"}));
    EXPECT_EQ(LoadToolRecord(path, "zeta").Vorschub, 900.0);

    // Keys outside any section are no tool; the default is added and they stay.
    WriteAll(path, "Version=1\n");
    // The file has keys but no section, so no tool names are found; the default tool is added and
    // the existing line is kept.
    EXPECT_EQ(LoadMillingToolNames(path), std::vector<std::string>{"1mm Schaftfraeser"});
    EXPECT_NE(ReadAll(path).find("Version=1\n"), std::string::npos);
}

TEST(ToolLibrary, SaveWritesNineKeysInOrderAndReadsBack)
{
    TempFolder dir;
    const std::string path = dir / "werkzeuge.ini";
    TToolRecord tool;
    tool.Name = "3.5mm VHM";
    tool.Typ = "Ball nose mill";
    tool.Durchmesser = 3.5;
    tool.Schneiden = 3;
    tool.Material = "Carbide (coated)";
    tool.ZustellungPct = 0.1 + 0.2; // 15 significant digits make this 0.3
    tool.Vorschub = 4;
    tool.Eintauchen = 1234.5678;
    tool.MaxDrehzahl = 18000;
    tool.Notizen = "first line\r\nsecond line";
    SaveToolRecord(path, tool);
    // The keys are always written in this order, whole numbers are written without a decimal point
    // (4, 18000), and each CRLF in the notes becomes |~n~|.
    EXPECT_EQ(ReadAll(path), "[3.5mm VHM]\nTyp=Ball nose mill\nDurchmesser=3.5\nSchneiden=3\n"
                             "Material=Carbide (coated)\nZustellungProzent=0.3\nVorschub=4\n"
                             "Eintauchen=1234.5678\nMaxDrehzahl=18000\nNotizen=first line|~n~|second line\n");

    const TToolRecord back = LoadToolRecord(path, "3.5mm vhm");
    // The name comes back in the spelling passed to LoadToolRecord, not in the spelling of the
    // section.
    EXPECT_EQ(back.Name, "3.5mm vhm");
    EXPECT_EQ(back.Typ, tool.Typ);
    EXPECT_EQ(back.Durchmesser, 3.5);
    EXPECT_EQ(back.Schneiden, 3);
    EXPECT_EQ(back.Material, tool.Material);
    EXPECT_EQ(back.ZustellungPct, 0.3);
    EXPECT_EQ(back.Vorschub, 4.0);
    EXPECT_EQ(back.Eintauchen, 1234.5678);
    EXPECT_EQ(back.MaxDrehzahl, 18000);
    EXPECT_EQ(back.Notizen, "first line\r\nsecond line");
    // ReadToolValue returns the raw stored text and matches section and key ignoring case; a key
    // that is not there gives nullopt.
    EXPECT_EQ(ReadToolValue(path, "3.5MM VHM", "notizen"), "first line|~n~|second line");
    EXPECT_EQ(ReadToolValue(path, "3.5mm VHM", "Missing"), std::nullopt);
}

TEST(ToolLibrary, NotesNeverBreakTheLibraryLine)
{
    // Each CRLF becomes one marker, so an empty line gives two markers side by side.
    EXPECT_EQ(EncodeNotes("a\r\nb\r\n\r\nc"), "a|~n~|b|~n~||~n~|c");
    EXPECT_EQ(DecodeNotes("a|~n~|b|~n~||~n~|c"), "a\r\nb\r\n\r\nc");
    // Decoding replaces only the complete |~n~| marker and leaves a pipe or ~n~ on its own as it
    // is.
    EXPECT_EQ(DecodeNotes("pipe | and ~n~ stay"), "pipe | and ~n~ stay");
    // A lone line break would end the value and turn the rest into a key of the tool.
    EXPECT_EQ(EncodeNotes("a\nb\rc"), "a|~n~|b|~n~|c");

    TempFolder dir;
    const std::string path = dir / "werkzeuge.ini";
    TToolRecord tool;
    tool.Name = "T";
    // A lone \n followed by something that looks like a key: after encoding, Typ keeps its default
    // End mill, and the lone \n comes back as CRLF.
    tool.Notizen = "sharpened\nTyp=Broken";
    SaveToolRecord(path, tool);
    const TToolRecord back = LoadToolRecord(path, "T");
    EXPECT_EQ(back.Typ, "End mill");
    EXPECT_EQ(back.Notizen, "sharpened\r\nTyp=Broken");
}

TEST(ToolLibrary, MissingOrUnreadableValuesReadAsDefaults)
{
    struct Case {
        const char* fileText;
        double diameter;
        int32_t flutes;
        double stepOver;
        int32_t rpm;
        const char* typ;
    };
    // The cases are no file, a different section only, unparseable values (comma decimal,
    // fractional flute count, overflowing double, letters), nan, inf, integer overflow and empty
    // values, and finally lowercase keys with spaces, a plus sign, a leading dot and a negative
    // speed, all of which are accepted. An empty Typ= reads as empty rather than as the default.
    const Case cases[] = {
        {"", 1.0, 2, 80.0, 24000, "End mill"},
        {"[Other]\nDurchmesser=6\n", 1.0, 2, 80.0, 24000, "End mill"},
        {"[t]\nDurchmesser=3,5\nSchneiden=2.5\nZustellungProzent=1e400\nMaxDrehzahl=abc\n", 1.0, 2, 80.0,
         24000, "End mill"},
        {"[t]\nDurchmesser=nan\nSchneiden=99999999999\nZustellungProzent=inf\nMaxDrehzahl=\nTyp=\n", 1.0, 2,
         80.0, 24000, ""},
        {"[T]\ndurchmesser = 6.35 \nSCHNEIDEN=+4\nzustellungprozent=.5\nmaxdrehzahl=-1\ntyp=V-Bit\n", 6.35, 4,
         0.5, -1, "V-Bit"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir / "werkzeuge.ini";
        // An empty case text means no file is written at all; the last check makes sure that
        // reading did not create one.
        if (*c.fileText) WriteAll(path, c.fileText);
        const TToolRecord tool = LoadToolRecord(path, "t");
        EXPECT_EQ(tool.Durchmesser, c.diameter) << c.fileText;
        EXPECT_EQ(tool.Schneiden, c.flutes) << c.fileText;
        EXPECT_EQ(tool.ZustellungPct, c.stepOver) << c.fileText;
        EXPECT_EQ(tool.MaxDrehzahl, c.rpm) << c.fileText;
        EXPECT_EQ(tool.Typ, c.typ) << c.fileText;
        EXPECT_EQ(tool.Material, "HSS") << c.fileText;
        EXPECT_EQ(tool.Vorschub, 500.0) << c.fileText;
        EXPECT_EQ(tool.Eintauchen, 150.0) << c.fileText;
        EXPECT_FALSE(fs::exists(path) && !*c.fileText) << "reading created the library";
    }
}

TEST(ToolLibrary, SavingUnderANewNameRenamesAndOverwritesAnExistingTool)
{
    TempFolder dir;
    const std::string path = dir / "werkzeuge.ini";
    WriteAll(path, "[A]\nDurchmesser=2\n[B]\nDurchmesser=3\nHersteller=Acme\n[C]\nDurchmesser=4\n");

    TToolRecord tool = LoadToolRecord(path, "A");
    tool.Name = "A2";
    // Passing the old name A removes A's section, and A2 is appended at the end of the file.
    SaveToolRecord(path, tool, "A");
    EXPECT_EQ(ReadToolNames(path), (std::vector<std::string>{"B", "C", "A2"}));
    EXPECT_EQ(LoadToolRecord(path, "A2").Durchmesser, 2.0);

    // Saving the edited tool under the name of another one: that one takes its values in its
    // place, the edited one is gone, and keys of the other tool that a save does not write stay.
    tool = LoadToolRecord(path, "C");
    // "b" matches B ignoring case: B keeps its place and spelling, takes C's values, and C is
    // erased.
    tool.Name = "b";
    SaveToolRecord(path, tool, "C");
    EXPECT_EQ(ReadToolNames(path), (std::vector<std::string>{"B", "A2"}));
    EXPECT_EQ(LoadToolRecord(path, "B").Durchmesser, 4.0);
    EXPECT_EQ(ReadToolValue(path, "B", "Hersteller"), "Acme");

    // Same name: nothing erased.
    SaveToolRecord(path, LoadToolRecord(path, "A2"), "A2");
    EXPECT_EQ(ReadToolNames(path), (std::vector<std::string>{"B", "A2"}));

    // Erasing matches the name ignoring case; erasing a name that is not there leaves the bytes
    // unchanged.
    EraseTool(path, "a2");
    EXPECT_EQ(ReadToolNames(path), std::vector<std::string>{"B"});
    const std::string before = ReadAll(path);
    EraseTool(path, "nobody");
    EXPECT_EQ(ReadAll(path), before);
}

TEST(ToolLibrary, NamesAndValuesThatWouldNotReadBackAreRefused)
{
    // Refused are an empty name, spaces at either end, a closing bracket and a line break;
    // accepted are parentheses, an opening bracket, an equals sign and non-ASCII UTF-8 text.
    for (const char* name : {"", " lead", "trail ", "a]b", "two\nlines"})
        EXPECT_FALSE(IsValidToolName(name)) << name;
    for (const char* name : {"6mm (VHM)", "[x", "a=b", "Fr\xC3\xA4ser"})
        EXPECT_TRUE(IsValidToolName(name)) << name;

    TempFolder dir;
    const std::string path = dir / "werkzeuge.ini";
    TToolRecord tool;
    tool.Name = "a]b";
    // A bad name or a value containing a line break throws invalid_argument before anything is
    // written, as the last check shows.
    EXPECT_THROW(SaveToolRecord(path, tool), std::invalid_argument);
    tool.Name = "ok";
    tool.Material = "HSS\nTyp=x";
    EXPECT_THROW(SaveToolRecord(path, tool), std::invalid_argument);
    EXPECT_FALSE(fs::exists(path));
}

TEST(ToolLibrary, WindowsCodePageLibraryReadsAsUtf8AndToolsCanBeErased)
{
    TempFolder dir;
    const std::string path = dir / "werkzeuge.ini";
    // Bytes that are not valid UTF-8 are read as the Windows code page, and both names and values
    // come back converted to UTF-8.
    WriteAll(path, "[6mm Fr\xE4ser]\r\nMaterial=Hartmetall \xBD\r\n[Bohrer]\r\nDurchmesser=3\r\n");
    EXPECT_EQ(ReadToolNames(path), (std::vector<std::string>{"6mm Fr\xC3\xA4ser", "Bohrer"}));
    EXPECT_EQ(LoadToolRecord(path, "6mm Fr\xC3\xA4ser").Material, "Hartmetall \xC2\xBD");
    EraseTool(path, "6mm Fr\xC3\xA4ser");
    EXPECT_EQ(ReadToolNames(path), std::vector<std::string>{"Bohrer"});
}

// Three ways in which a library file exists but cannot be read.
enum class TUnreadable { Folder, NoPermission, BinaryData };

std::string Name(TUnreadable kind)
{
    switch (kind) {
    case TUnreadable::Folder:
        return "Folder";
    case TUnreadable::NoPermission:
        return "NoPermission";
    default:
        return "BinaryData";
    }
}
// Lets gtest print the parameter by its name in failure messages; the name generator below uses
// the same names for the test names.
void PrintTo(TUnreadable kind, std::ostream* out)
{
    *out << Name(kind);
}

class UnreadableToolLibrary : public testing::TestWithParam<TUnreadable>
{
};

// A library that is there but cannot be read may hold tools: nothing may take it for empty,
// write a default tool over it or save into it.
TEST_P(UnreadableToolLibrary, EveryAccessFailsNamingTheFileAndNothingIsWritten)
{
    TempFolder dir;
    const std::string path = dir / "werkzeuge.ini";
    switch (GetParam()) {
    case TUnreadable::Folder:
        fs::create_directory(path);
        // A folder at the library path, with a file inside so that it is not empty.
        WriteAll(fs::path(path) / "inside", "[A]\n");
        break;
    case TUnreadable::NoPermission:
        WriteAll(path, "[A]\nDurchmesser=2\n");
        // Mode 000; if the process can still open the file, this case cannot be tested and is
        // skipped further down.
        fs::permissions(path, fs::perms::none);
        break;
    case TUnreadable::BinaryData:
        // A NUL byte in the middle makes the whole file unreadable, so nothing is read up to the
        // NUL either.
        WriteAll(path, std::string("[A]\nDurchmesser=2\n") + '\0' + "[B]\nDurchmesser=3\n");
        break;
    }
    // This snapshot is compared at the end to prove that no call created, overwrote or removed
    // anything.
    const auto before = Contents(dir.Path());
    TToolRecord tool;
    tool.Name = "A";
    // Every read, load, save and erase entry point; each one must throw a message that starts with
    // the file's name.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"ReadToolNames", [&] { (void)ReadToolNames(path); }},
        {"LoadToolRecord", [&] { (void)LoadToolRecord(path, "A"); }},
        {"ReadToolValue", [&] { (void)ReadToolValue(path, "A", "Typ"); }},
        {"ReadMillingToolValues", [&] { (void)ReadMillingToolValues(path, "A"); }},
        {"ReadDrillToolValues", [&] { (void)ReadDrillToolValues(path, "A"); }},
        {"LoadMillingToolNames", [&] { (void)LoadMillingToolNames(path); }},
        {"LoadDrillToolNames", [&] { (void)LoadDrillToolNames(path); }},
        {"SaveToolRecord", [&] { SaveToolRecord(path, tool); }},
        {"SaveMillingToolValues", [&] { SaveMillingToolValues(path, "A", 1, 2, 3, 4); }},
        {"EraseTool", [&] { EraseTool(path, "A"); }},
    };
    {
        TWithoutAccessOverride notAsRoot;
        if (GetParam() == TUnreadable::NoPermission && std::ifstream(path).is_open())
            GTEST_SKIP() << "this process reads files of mode 000";
        for (const auto& [name, call] : calls) {
            const std::string error = ErrorOf(call);
            // rfind(prefix, 0) == 0 holds only when the error starts with the prefix, so a call
            // that does not throw (empty text) fails here.
            EXPECT_EQ(error.rfind("Cannot read tool library " + path + ": ", 0), 0u) << name << ": " << error;
        }
    }
    EXPECT_EQ(Contents(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(ToolLibrary, UnreadableToolLibrary,
                         testing::Values(TUnreadable::Folder, TUnreadable::NoPermission,
                                         TUnreadable::BinaryData),
                         [](const auto& info) { return Name(info.param); });

TEST(ToolLibrary, WriteIntoAnUnwritableFolderFailsNamingTheFileAndKeepsTheLibrary)
{
    TempFolder dir;
    const fs::path locked = dir.Path() / "locked";
    fs::create_directory(locked);
    const std::string path = (locked / "werkzeuge.ini").string();
    WriteAll(path, "[A]\nDurchmesser=2\n");
    // This file does not exist, so LoadDrillToolNames has to write its default tool and fails on
    // the locked folder.
    const std::string emptyPath = (locked / "werkzeuge_bohrer.ini").string();
    // With read and execute left, the existing library can still be read, but no file can be
    // created in the folder.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = Contents(dir.Path());

    TToolRecord tool = LoadToolRecord(path, "A");
    tool.Durchmesser = 5;
    {
        TWithoutAccessOverride notAsRoot;
        const fs::path probe = locked / "probe";
        // If a file can still be created here, the process bypasses folder permissions and the
        // test is skipped.
        if (std::ofstream(probe).is_open()) {
            fs::remove(probe);
            GTEST_SKIP() << "this process writes into read-only folders";
        }
        const std::pair<const char*, std::function<void()>> calls[] = {
            {"SaveToolRecord", [&] { SaveToolRecord(path, tool); }},
            {"EraseTool", [&] { EraseTool(path, "A"); }},
            {"LoadDrillToolNames", [&] { (void)LoadDrillToolNames(emptyPath); }},
        };
        for (const auto& [name, call] : calls) {
            const std::string error = ErrorOf(call);
            // The error must name the file that was being written: the drill library for the
            // default tool, otherwise the milling library.
            const std::string file = std::string(name) == "LoadDrillToolNames" ? emptyPath : path;
            EXPECT_EQ(error.rfind("Cannot write file " + file + ": ", 0), 0u) << name << ": " << error;
        }
    }
    EXPECT_EQ(Contents(dir.Path()), before);
    // The failed save did not change the stored diameter of 2.
    EXPECT_EQ(LoadToolRecord(path, "A").Durchmesser, 2.0);
}

} // namespace
