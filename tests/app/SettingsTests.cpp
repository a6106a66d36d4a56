/*
 * Tests the settings file layer against real files in throw-away folders under /tmp. Each test
 * makes a TempFolder and points a TSettingsFile at a path in it, together with the decimal
 * separator to use. It then drives CreateSettingsFileIfMissing, LoadAppSettings, SaveAppSettings,
 * SaveDriverDialogAnswers or the single-key reads and writes, and compares the bytes on disk via
 * ReadAll. A parameterized suite puts a folder or a mode-000 file at the settings path and checks
 * that every call throws and that the folder's contents stay the same. The last test caps the
 * process's file size to make WriteFileAtomically fail.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "app/AppSettings.h"
#include "app/SettingsFile.h"
#include "common/AtomicFile.h"
#include "support/FilePermissions.h"

namespace fs = std::filesystem;

namespace {

// Creates a uniquely named folder on construction and deletes it with everything in it on
// destruction, so each test or loop pass starts from an empty folder.
class TempFolder
{
  public:
    TempFolder()
    {
        // mkdtemp replaces the six X's in place and creates the folder; the pointer it returns
        // points into pattern, so it is copied into FPath before pattern goes out of scope.
        char pattern[] = "/tmp/mavlek-settings-XXXXXX";
        FPath = ::mkdtemp(pattern);
    }
    // remove_all also takes the mode-000 file and the folder-shaped settings path, because
    // removing an entry depends on the rights of the folder that holds it, not on those of the
    // entry.
    ~TempFolder() { fs::remove_all(FPath); }
    // Returns an fs::path, so any further / steps use the standard path operator, as in dir /
    // "gone" / name.
    fs::path operator/(const char* name) const { return FPath / name; }

  private:
    fs::path FPath;
};

// When the file is missing or cannot be opened, nothing is copied and the result is an empty
// string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates or truncates the file; a failure to open it is not reported.
void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(SettingsFile, NewFileHasEverySectionInOrderWithCreationValues)
{
    TempFolder dir;
    TSettingsFile file((dir / "MavlekCNC.ini").string(), '.');
    CreateSettingsFileIfMissing(file);
    const std::string text = ReadAll(dir / "MavlekCNC.ini");

    size_t last = 0;
    for (const char* section : {"[LAN]", "[Machine]", "[Paths]", "[DRIVER]", "[TMCxxxx]", "[CURRENT]",
                                "[microStep]", "[GUI]", "[Disclaimer]"}) {
        const size_t at = text.find(section);
        ASSERT_NE(at, std::string::npos) << section;
        // The check at + 1 > last means at >= last, so the first section found at offset 0 passes
        // with last still 0 (0 + 1 > 0).
        EXPECT_GT(at + 1, last) << section << " out of order";
        last = at;
    }
    // Keys without blanks around "=", shortest decimals, booleans as 0/1, X before Y before Z.
    for (const char* line : {"Port=23\n", "Port1=5000\n", "Timeout=300\n", "X=305\n", "Z=200\n", "Type=\n",
                             "XAmp=0.5\n", "MaxZAmp=2.5\n", "HoldYAmp=0.3\n", "mStep=16\n",
                             "Modus=StealthChop\n", "PageIndex=0\n", "Accepted=0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // find returns the first occurrence; in a new file the first "XAmp=" is the plain key of
    // [TMCxxxx], which comes ahead of MaxXAmp, RunXAmp and HoldXAmp.
    EXPECT_LT(text.find("XAmp="), text.find("YAmp="));
    EXPECT_LT(text.find("RunXAmp="), text.find("RunZAmp="));
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos) << "no byte-order mark";

    // Creation and read defaults differ on purpose; a fresh file reads its creation values.
    const TAppSettings s = LoadAppSettings(file);
    // 0.5 and 0.3 are the creation values; the read defaults are 1.2 and 0.2, as the next test
    // shows.
    EXPECT_FLOAT_EQ(s.XAmp, 0.5f);
    EXPECT_FLOAT_EQ(s.HoldZAmp, 0.3f);
    EXPECT_EQ(s.Port, 23);
}

TEST(SettingsFile, ExistingFileIsNeverFilledEvenWhenEmpty)
{
    TempFolder dir;
    // An existing empty file counts as present, so creation must not write into it, and every
    // value comes from the read defaults.
    WriteAll(dir / "MavlekCNC.ini", "");
    TSettingsFile file((dir / "MavlekCNC.ini").string(), '.');
    CreateSettingsFileIfMissing(file);
    EXPECT_EQ(ReadAll(dir / "MavlekCNC.ini"), "");
    const TAppSettings s = LoadAppSettings(file);
    EXPECT_FLOAT_EQ(s.XAmp, 1.2f);
    EXPECT_FLOAT_EQ(s.HoldXAmp, 0.2f);
    EXPECT_EQ(s.DriverType, "");
    EXPECT_EQ(s.IP, "192.168.1.100");
}

// One read scenario: the file text, the decimal separator the TSettingsFile is built with, and the
// expected Port, XAmp, HoldXAmp and MaxXAmp.
struct ReadCase {
    const char* fileText;
    char separator;
    int port;
    float xAmp;
    float holdXAmp;
    float maxXAmp;
};

TEST(SettingsFile, ReadsTakeDefaultsForMissingOrUnreadableValues)
{
    // Only the separator given to TSettingsFile is accepted: with ',' the text 0.80 is rejected
    // and XAmp stays 1.2, while 0,80 reads as 0.8. Port=2x3 reads as the default 23, not as 2.
    const ReadCase cases[] = {
        // Sections missing: run 1.2, hold 0.2.
        {"[LAN]\nPort=24\n", '.', 24, 1.2f, 0.2f, 2.5f},
        // Case of names does not matter; blanks around a number are tolerated.
        {"[lan]\nport= 25 \n[tmcxxxx]\nxamp=0.75\n[current]\nholdxamp=0.40\n", '.', 25, 0.75f, 0.4f, 2.5f},
        // Written under a comma locale, read under a point locale: every decimal takes its default.
        {"[TMCxxxx]\nXAmp=1,20\nMaxXAmp=2,50\n[CURRENT]\nHoldXAmp=0,30\n", '.', 23, 1.2f, 0.2f, 2.5f},
        // And the other way round.
        {"[TMCxxxx]\nXAmp=0.80\nMaxXAmp=3.00\n", ',', 23, 1.2f, 0.2f, 2.5f},
        {"[TMCxxxx]\nXAmp=0,80\nMaxXAmp=3,00\n", ',', 23, 0.8f, 0.2f, 3.0f},
        // Garbage, empty values and non-integers.
        {"[LAN]\nPort=2x3\n[TMCxxxx]\nXAmp=\nMaxXAmp=abc\n[CURRENT]\nHoldXAmp=nan\n", '.', 23, 1.2f, 0.2f,
         2.5f},
        {"[LAN]\nPort=23.5\n", '.', 23, 1.2f, 0.2f, 2.5f},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so no file text carries over into the next case.
        TempFolder dir;
        WriteAll(dir / "MavlekCNC.ini", c.fileText);
        TSettingsFile file((dir / "MavlekCNC.ini").string(), c.separator);
        const TAppSettings s = LoadAppSettings(file);
        EXPECT_EQ(s.Port, c.port) << c.fileText;
        EXPECT_FLOAT_EQ(s.XAmp, c.xAmp) << c.fileText;
        EXPECT_FLOAT_EQ(s.HoldXAmp, c.holdXAmp) << c.fileText;
        EXPECT_FLOAT_EQ(s.MaxXAmp, c.maxXAmp) << c.fileText;
    }
}

// The link choice: the network and 115200 baud unless a serial port was chosen.
TEST(SettingsFile, LinkChoiceReadsWithItsDefaults)
{
    // The expected link, serial port and baud for one file text.
    struct TCase {
        const char* FileText;
        const char* Link;
        const char* Port;
        int Baud;
    };
    // Without a Link key the link is lan with an empty port. A Baud that does not parse, such as
    // fast, falls back to 115200 while the other serial keys still read.
    const TCase cases[] = {
        {"[LAN]\nIP=10.0.0.5\n", "lan", "", 115200},
        {"[LAN]\nLink=serial\n[Serial]\nPort=/dev/ttyACM0\nBaud=57600\n", "serial", "/dev/ttyACM0", 57600},
        {"[LAN]\nLink=serial\n[Serial]\nPort=/dev/ttyUSB1\nBaud=fast\n", "serial", "/dev/ttyUSB1", 115200},
    };
    for (const TCase& c : cases) {
        TempFolder dir;
        WriteAll(dir / "MavlekCNC.ini", c.FileText);
        const TAppSettings s = LoadAppSettings(TSettingsFile((dir / "MavlekCNC.ini").string(), '.'));
        EXPECT_EQ(s.Link, c.Link) << c.FileText;
        EXPECT_EQ(s.SerialPort, c.Port) << c.FileText;
        EXPECT_EQ(s.SerialBaud, c.Baud) << c.FileText;
    }
}

TEST(SettingsFile, BooleansReadAnyNonZeroIntegerAsTrue)
{
    TempFolder dir;
    // The file does not exist yet; the first WriteString creates it, and each later pass
    // overwrites the same key.
    TSettingsFile file((dir / "x.ini").string(), '.');
    // Any integer other than 0, including -1, reads as true; "yes" is not an integer and gives
    // false, the same as the default passed.
    for (auto [text, expected] :
         {std::pair{"1", true}, {"0", false}, {"7", true}, {"-1", true}, {"yes", false}}) {
        file.WriteString("Disclaimer", "Accepted", text);
        EXPECT_EQ(file.ReadBool("Disclaimer", "Accepted", false), expected) << text;
    }
}

TEST(SettingsFile, SaveWritesTwoDecimalsInTheGivenSeparatorAndKeepsOtherKeys)
{
    // Runs once for each separator; the expected lines are built with that separator.
    for (char separator : {'.', ','}) {
        TempFolder dir;
        TSettingsFile file((dir / "MavlekCNC.ini").string(), separator);
        CreateSettingsFileIfMissing(file);
        // Set before loading, so the later save has to keep a key that it does not write itself.
        file.WriteBool("Disclaimer", "Accepted", true);
        TAppSettings s = LoadAppSettings(file);
        s.XAmp = 1.2f;
        s.MaxYAmp = 2.5f;
        // Saves use two decimals: 1.2 becomes 1.20 and 0.126 rounds to 0.13, each written with the
        // file's separator.
        s.HoldZAmp = 0.126f;
        s.IP = "10.0.0.7";
        SaveAppSettings(file, s);
        const std::string text = ReadAll(dir / "MavlekCNC.ini");
        const std::string sep(1, separator);
        EXPECT_NE(text.find("XAmp=1" + sep + "20\n"), std::string::npos) << text;
        EXPECT_NE(text.find("MaxYAmp=2" + sep + "50\n"), std::string::npos) << text;
        EXPECT_NE(text.find("HoldZAmp=0" + sep + "13\n"), std::string::npos) << text;
        EXPECT_NE(text.find("IP=10.0.0.7\n"), std::string::npos);
        // Keys SaveSettings does not own stay as they were.
        EXPECT_NE(text.find("Accepted=1\n"), std::string::npos);
        EXPECT_NE(text.find("Z=200\n"), std::string::npos);
        EXPECT_NE(text.find("PageIndex=0\n"), std::string::npos);
        // Reading the saved text back under the same separator gives the value that was set.
        const TAppSettings back = LoadAppSettings(file);
        EXPECT_FLOAT_EQ(back.XAmp, 1.2f);
    }
}

TEST(SettingsFile, WriteIntoAMissingFolderFailsNamingTheFile)
{
    TempFolder dir;
    // The subfolder "gone" is never created, so the write must fail.
    const std::string path = (dir / "gone" / "MavlekCNC.ini").string();
    TSettingsFile file(path, '.');
    try {
        CreateSettingsFileIfMissing(file);
        FAIL() << "write into a missing folder succeeded";
    } catch (const std::runtime_error& e) {
        // The error text must contain the full path that was given to TSettingsFile.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

// The whole file, so that any change of section order, key order, creation value or number
// format shows.
TEST(SettingsFile, NewAndSavedFilesHaveExactlyTheseBytes)
{
    TempFolder dir;
    TSettingsFile file((dir / "MavlekCNC.ini").string(), ',');
    CreateSettingsFileIfMissing(file);
    // Creation writes the shortest decimal form, such as 0,5, with the file's separator. It puts
    // two blank lines between sections and none after the last one.
    EXPECT_EQ(ReadAll(dir / "MavlekCNC.ini"),
              "[LAN]\nIP=192.168.1.100\nPort=23\nIP1=192.168.1.101\nPort1=5000\n"
              "Timeout=300\n\n\n"
              "[Machine]\nX=305\nY=465\nZ=200\n\n\n"
              "[Paths]\nLastGCode=\nLastConfig=\n\n\n"
              "[DRIVER]\nType=\n\n\n"
              "[TMCxxxx]\nXAmp=0,5\nYAmp=0,5\nZAmp=0,5\n"
              "MaxXAmp=2,5\nMaxYAmp=2,5\nMaxZAmp=2,5\n\n\n"
              "[CURRENT]\nRunXAmp=0,5\nRunYAmp=0,5\nRunZAmp=0,5\n"
              "HoldXAmp=0,3\nHoldYAmp=0,3\nHoldZAmp=0,3\n\n\n"
              "[microStep]\nmStep=16\nModus=StealthChop\n\n\n"
              "[GUI]\nPageIndex=0\n\n\n"
              "[Disclaimer]\nAccepted=0\n");

    // Saving into a file that lacks some sections and spells others differently: names that
    // are there keep their spelling, missing keys go to the end of their section, missing
    // sections to the end of the file, keys the program does not own stay.
    WriteAll(dir / "MavlekCNC.ini", "; comment\n[lan]\nip = 1.2.3.4\n[Other]\nk=v\n[current]\nholdxamp=9\n");
    // Default-constructed apart from the fields set below, so the unset fields are saved with the
    // TAppSettings defaults, such as YAmp 1,20, HoldXAmp 0,20 and an empty IP1.
    TAppSettings s;
    s.IP = "10.0.0.7";
    s.Port = 2323;
    s.MachineX = 1000;
    s.DriverType = "tmc_5160";
    s.XAmp = 1.256f;
    s.MaxYAmp = 3.0f;
    s.HoldZAmp = 0.125f;
    s.microStep = "32";
    s.TMCmodus = "SpreadCycle";
    SaveAppSettings(file, s);
    // The save drops the blanks around "=" and rounds 1.256 to 1,26 and 0.125 to 0,12, the half
    // going to the even digit. It writes only X and Y in [Machine] and adds no [Paths], [GUI] or
    // [Disclaimer] keys; the comment line gets a section gap after it.
    EXPECT_EQ(ReadAll(dir / "MavlekCNC.ini"),
              "; comment\n\n\n"
              "[lan]\nip=10.0.0.7\nPort=2323\nIP1=\nPort1=5000\nTimeout=300\n\n\n"
              "[Other]\nk=v\n\n\n"
              "[current]\nholdxamp=0,20\nRunXAmp=0,50\nRunYAmp=0,50\nRunZAmp=0,50\n"
              "HoldYAmp=0,20\nHoldZAmp=0,12\n\n\n"
              "[Machine]\nX=1000\nY=465\n\n\n"
              "[DRIVER]\nType=tmc_5160\n\n\n"
              "[TMCxxxx]\nXAmp=1,26\nYAmp=1,20\nZAmp=1,20\n"
              "MaxXAmp=2,50\nMaxYAmp=3,00\nMaxZAmp=2,50\n\n\n"
              "[microStep]\nmStep=32\nModus=SpreadCycle\n");
}

TEST(SettingsFile, WritingSeveralKeysAtOnceEqualsWritingThemOneByOne)
{
    // Covers a repeated key, the same section under another case, an empty value, and a new
    // section that gets two keys with other writes between them.
    const std::vector<TSettingsFile::TKeyValue> writes = {
        {"LAN", "IP", "10.0.0.1"}, {"lan", "port", "24"},   {"New", "A", "1"}, {"LAN", "IP", "10.0.0.2"},
        {"Other", "k", ""},        {"CURRENT", "X", "0,5"}, {"New", "B", "2"},
    };
    // Nothing, an empty file, and one with comments, odd spacing, a repeated key and a
    // section name in other case.
    for (const char* start :
         {static_cast<const char*>(nullptr), "",
          "; top\n[lan]\n ip = 1.2.3.4 \nIP=5.6.7.8\n\n[Other]\n; note\nk=v\n[EMPTY]\n"}) {
        TempFolder dir;
        // A null start means that neither file exists before the writes.
        if (start) {
            WriteAll(dir / "one.ini", start);
            WriteAll(dir / "all.ini", start);
        }
        TSettingsFile one((dir / "one.ini").string(), ',');
        TSettingsFile all((dir / "all.ini").string(), ',');
        for (const auto& w : writes)
            one.WriteString(w.Section, w.Key, w.Value);
        // WriteStrings takes the whole list in one call; the file it produces must match, byte for
        // byte, the one built by the single writes.
        all.WriteStrings(writes);
        EXPECT_EQ(ReadAll(dir / "all.ini"), ReadAll(dir / "one.ini")) << (start ? start : "(no file)");
    }
}

TEST(SettingsFile, DriverDialogAnswersGoToTheirKeysInOrder)
{
    TempFolder dir;
    const fs::path path = dir / "MavlekCNC.ini";
    TSettingsFile file(path.string(), '.');
    // Reading a missing file gives the defaults and does not make the file.
    EXPECT_EQ(LoadAppSettings(file).IP, "192.168.1.100");
    EXPECT_FALSE(fs::exists(path));

    // On a missing file only [DRIVER] with Type and [LAN] with IP, IP1 and Timeout are written;
    // Timeout is set to 300 although no timeout was passed.
    SaveDriverDialogAnswers(file, "stepdir", "10.0.0.5", "10.0.0.6");
    EXPECT_EQ(ReadAll(path), "[DRIVER]\nType=stepdir\n\n\n[LAN]\nIP=10.0.0.5\nIP1=10.0.0.6\nTimeout=300\n");

    // Into a complete file: the four keys change, everything else stays.
    fs::remove(path);
    CreateSettingsFileIfMissing(file);
    // Timeout and Port are changed first, so the result shows Timeout reset to 300 and Port left
    // at 2323.
    file.WriteInteger("LAN", "Timeout", 50);
    file.WriteInteger("LAN", "Port", 2323);
    const std::string before = ReadAll(path);
    SaveDriverDialogAnswers(file, "tmc_2209", "10.0.0.7", "10.0.0.8");
    std::string expected = before;
    // The expected text is the earlier file with exactly these four lines replaced; any other
    // difference fails the final comparison.
    for (auto [from, to] : {std::pair{"IP=192.168.1.100\n", "IP=10.0.0.7\n"},
                            {"IP1=192.168.1.101\n", "IP1=10.0.0.8\n"},
                            {"Timeout=50\n", "Timeout=300\n"},
                            {"Type=\n", "Type=tmc_2209\n"}}) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, std::strlen(from), to);
    }
    EXPECT_EQ(ReadAll(path), expected);
}

// The error text of a call, empty when it does not throw.
std::string ErrorOf(const std::function<void()>& call)
{
    // Only std::runtime_error is caught; any other exception leaves ErrorOf.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// Every file and its bytes below a folder.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    // Keys are full path strings, so two snapshots compare entry by entry. Folders are marked
    // "(folder)", and a file that cannot be read shows as an empty string.
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        entries[e.path().string()] = e.is_directory() ? "(folder)" : ReadAll(e.path());
    return entries;
}

// Two ways a settings path can exist and still be unreadable: a folder with a file inside it, or a
// file whose permissions are all cleared.
enum class TUnreadable { Folder, NoPermission };

std::string Name(TUnreadable kind)
{
    return kind == TUnreadable::Folder ? "Folder" : "NoPermission";
}
// googletest calls PrintTo to show a parameter value in failure messages, so these messages read
// Folder or NoPermission instead of raw bytes.
void PrintTo(TUnreadable kind, std::ostream* out)
{
    *out << Name(kind);
}

class UnreadableSettingsFile : public testing::TestWithParam<TUnreadable>
{
};

// A file that is there but cannot be read may hold settings: nothing may take it for empty
// and write over it.
TEST_P(UnreadableSettingsFile, EveryAccessFailsNamingTheFileAndNothingIsWritten)
{
    TempFolder dir;
    const fs::path path = dir / "MavlekCNC.ini";
    // The folder case puts a file inside, so that removing or replacing the folder would change
    // the snapshot.
    if (GetParam() == TUnreadable::Folder) {
        fs::create_directory(path);
        WriteAll(path / "inside", "[LAN]\nPort=24\n");
    } else {
        WriteAll(path, "[LAN]\nPort=24\n[Disclaimer]\nAccepted=1\n");
        fs::permissions(path, fs::perms::none);
    }
    // Taken outside the block that holds notAsRoot, like the final snapshot, so both snapshots
    // read the folder under the same conditions.
    const auto before = Contents(dir / "");
    TSettingsFile file(path.string(), '.');
    // Reads, writes and creation alike: a creation that mistook the unreadable file for a missing
    // one, or a write that started from empty settings, would replace what is there.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"CreateSettingsFileIfMissing", [&] { CreateSettingsFileIfMissing(file); }},
        {"LoadAppSettings", [&] { (void)LoadAppSettings(file); }},
        {"SaveAppSettings", [&] { SaveAppSettings(file, TAppSettings{}); }},
        {"SaveDriverDialogAnswers", [&] { SaveDriverDialogAnswers(file, "stepdir", "1.1.1.1", "2.2.2.2"); }},
        {"ReadBool", [&] { (void)file.ReadBool("Disclaimer", "Accepted", false); }},
        {"WriteBool", [&] { file.WriteBool("Disclaimer", "Accepted", true); }},
    };
    {
        TWithoutAccessOverride notAsRoot;
        if (GetParam() == TUnreadable::NoPermission) {
            // If the mode-000 file still opens, permissions do not keep this process out and the
            // test cannot hold, so it is skipped. GTEST_SKIP returns at once, and the final check
            // is not reached.
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd >= 0) {
                ::close(fd);
                GTEST_SKIP() << "this process reads files of mode 000";
            }
        }
        for (const auto& [name, call] : calls) {
            const std::string error = ErrorOf(call);
            // Each message must contain this phrase with the full path and the colon after it.
            EXPECT_NE(error.find("Cannot read settings file " + path.string() + ": "), std::string::npos)
                << name << ": " << error;
        }
    }
    // Nothing under the temporary folder may change, including the appearance of any new file
    // beside the settings path.
    EXPECT_EQ(Contents(dir / ""), before);
}

// The third argument names each instance after its parameter, Folder or NoPermission.
INSTANTIATE_TEST_SUITE_P(SettingsFile, UnreadableSettingsFile,
                         testing::Values(TUnreadable::Folder, TUnreadable::NoPermission),
                         [](const auto& info) { return Name(info.param); });

// A disk that fills up while the file is written leaves the old file as it was.
TEST(AtomicFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempFolder dir;
    const fs::path path = dir / "MavlekCNC.ini";
    WriteAll(path, "[LAN]\nPort=23\n");

    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Only the soft limit drops, to 64 bytes, which is below the 4096 bytes to be written; the old
    // 14-byte file was written before the limit was set.
    tiny.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool threw = false;
    std::string message;
    try {
        WriteFileAtomically(path.string(), std::string(4096, 'x'));
    } catch (const std::runtime_error& e) {
        threw = true;
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);

    // The old limit was put back right after the call and before any check, so nothing later in
    // the process runs under the 64-byte cap.
    EXPECT_TRUE(threw);
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    EXPECT_EQ(ReadAll(path), "[LAN]\nPort=23\n");
    // The folder must hold only the settings file, so the temporary used by the atomic write must
    // be gone after the failure.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(path.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1) << "temporary file left behind";
}

} // namespace
