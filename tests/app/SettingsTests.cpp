#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "app/AppSettings.h"
#include "app/SettingsFile.h"
#include "common/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/mavlek-settings-XXXXXX";
        FPath = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(FPath); }
    fs::path operator/(const char* name) const { return FPath / name; }

private:
    fs::path FPath;
};

std::string ReadAll(const fs::path& path)
{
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

TEST(SettingsFile, NewFileHasEverySectionInOrderWithCreationValues)
{
    TempFolder dir;
    TSettingsFile file((dir / "MavlekCNC.ini").string(), '.');
    CreateSettingsFileIfMissing(file);
    const std::string text = ReadAll(dir / "MavlekCNC.ini");

    size_t last = 0;
    for (const char* section : {"[LAN]", "[Machine]", "[Paths]", "[DRIVER]", "[TMCxxxx]", "[CURRENT]", "[microStep]",
                                "[GUI]", "[Disclaimer]"}) {
        const size_t at = text.find(section);
        ASSERT_NE(at, std::string::npos) << section;
        EXPECT_GT(at + 1, last) << section << " out of order";
        last = at;
    }
    // Keys without blanks around "=", shortest decimals, booleans as 0/1, X before Y before Z.
    for (const char* line : {"Port=23\n", "Port1=5000\n", "Timeout=300\n", "X=305\n", "Z=200\n", "Type=\n",
                             "XAmp=0.5\n", "MaxZAmp=2.5\n", "HoldYAmp=0.3\n", "mStep=16\n", "Modus=StealthChop\n",
                             "PageIndex=0\n", "Accepted=0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_LT(text.find("XAmp="), text.find("YAmp="));
    EXPECT_LT(text.find("RunXAmp="), text.find("RunZAmp="));
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos) << "no byte-order mark";

    // Creation and read defaults differ on purpose; a fresh file reads its creation values.
    const TAppSettings s = LoadAppSettings(file);
    EXPECT_FLOAT_EQ(s.XAmp, 0.5f);
    EXPECT_FLOAT_EQ(s.HoldZAmp, 0.3f);
    EXPECT_EQ(s.Port, 23);
}

TEST(SettingsFile, ExistingFileIsNeverFilledEvenWhenEmpty)
{
    TempFolder dir;
    WriteAll(dir / "MavlekCNC.ini", "");
    TSettingsFile file((dir / "MavlekCNC.ini").string(), '.');
    CreateSettingsFileIfMissing(file);
    EXPECT_EQ(ReadAll(dir / "MavlekCNC.ini"), "");
    const TAppSettings s = LoadAppSettings(file);
    EXPECT_FLOAT_EQ(s.XAmp, 1.2f);
    EXPECT_FLOAT_EQ(s.HoldXAmp, 0.2f);
    EXPECT_EQ(s.DriverType, "");
    EXPECT_EQ(s.IP, kDefaultControllerAddress);
}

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
        {"[LAN]\nPort=2x3\n[TMCxxxx]\nXAmp=\nMaxXAmp=abc\n[CURRENT]\nHoldXAmp=nan\n", '.', 23, 1.2f, 0.2f, 2.5f},
        {"[LAN]\nPort=23.5\n", '.', 23, 1.2f, 0.2f, 2.5f},
    };
    for (const auto& c : cases) {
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

TEST(SettingsFile, BooleansReadAnyNonZeroIntegerAsTrue)
{
    TempFolder dir;
    TSettingsFile file((dir / "x.ini").string(), '.');
    for (auto [text, expected] : {std::pair{"1", true}, {"0", false}, {"7", true}, {"-1", true}, {"yes", false}}) {
        file.WriteString("Disclaimer", "Accepted", text);
        EXPECT_EQ(file.ReadBool("Disclaimer", "Accepted", false), expected) << text;
    }
}

TEST(SettingsFile, SaveWritesTwoDecimalsInTheGivenSeparatorAndKeepsOtherKeys)
{
    for (char separator : {'.', ','}) {
        TempFolder dir;
        TSettingsFile file((dir / "MavlekCNC.ini").string(), separator);
        CreateSettingsFileIfMissing(file);
        file.WriteBool("Disclaimer", "Accepted", true);
        TAppSettings s = LoadAppSettings(file);
        s.XAmp = 1.2f;
        s.MaxYAmp = 2.5f;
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
        const TAppSettings back = LoadAppSettings(file);
        EXPECT_FLOAT_EQ(back.XAmp, 1.2f);
    }
}

TEST(SettingsFile, WriteIntoAMissingFolderFailsNamingTheFile)
{
    TempFolder dir;
    const std::string path = (dir / "gone" / "MavlekCNC.ini").string();
    TSettingsFile file(path, '.');
    try {
        CreateSettingsFileIfMissing(file);
        FAIL() << "write into a missing folder succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

// A disk that fills up while the file is written leaves the old file as it was.
TEST(AtomicFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempFolder dir;
    const fs::path path = dir / "MavlekCNC.ini";
    WriteAll(path, "[LAN]\nPort=23\n");

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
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

    EXPECT_TRUE(threw);
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    EXPECT_EQ(ReadAll(path), "[LAN]\nPort=23\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(path.parent_path())) ++entries;
    EXPECT_EQ(entries, 1) << "temporary file left behind";
}

}  // namespace
