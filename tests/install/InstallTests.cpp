// The installed layout, and where the program keeps its settings when installed or copied.
// The install is the real one (cmake --install of this build tree into a temporary prefix) and
// the program is started for real under the X display of the test run.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/AppFolders.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh folder, removed with its contents.
class TTempFolder
{
  public:
    TTempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "mavlek-install-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
        // Readable for everyone, like an install folder.
        fs::permissions(FPath, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    ~TTempFolder()
    {
        std::error_code ignored;
        fs::remove_all(FPath, ignored);
    }
    const fs::path& Path() const { return FPath; }

  private:
    fs::path FPath;
};

// Makes a folder truly unwritable for the current user while it lives. Root ignores mode bits,
// so for root the folder becomes a read-only bind mount of itself, which refuses root as well.
class TReadOnlyFolder
{
  public:
    explicit TReadOnlyFolder(const fs::path& path) : FPath(path)
    {
        if (::geteuid() == 0) {
            if (::mount(FPath.c_str(), FPath.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                Error = std::string("bind mount: ") + std::strerror(errno);
                return;
            }
            FMounted = true;
            if (::mount(nullptr, FPath.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                Error = std::string("read-only remount: ") + std::strerror(errno);
        } else if (::chmod(FPath.c_str(), 0555) != 0) {
            Error = std::string("chmod: ") + std::strerror(errno);
        }
    }
    ~TReadOnlyFolder()
    {
        if (FMounted)
            ::umount2(FPath.c_str(), MNT_DETACH);
        else if (::geteuid() != 0)
            ::chmod(FPath.c_str(), 0755);
    }
    std::string Error;

  private:
    fs::path FPath;
    bool FMounted = false;
};

// Starts the program with a HOME of its own, waits until every file of `expected` appears,
// then ends it. Returns "" or what went wrong.
std::string StartUntilFilesAppear(const fs::path& program, const fs::path& home,
                                  const std::vector<fs::path>& expected, const fs::path& log)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};

    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    std::string problem;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        if (std::all_of(expected.begin(), expected.end(), [](const fs::path& f) { return fs::exists(f); }))
            break;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return "the program ended early (status " + std::to_string(status) + "):\n" + ReadAll(log);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            problem = "not all of the expected files appeared:\n" + ReadAll(log);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return problem;
}

std::set<std::string> FilesBelow(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// One install into a temporary prefix for all tests of this program.
class Install : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        Prefix = new TTempFolder;
        const fs::path log = Prefix->Path() / "install.log";
        const std::string command = std::string("\"") + MAVLEK_CMAKE_COMMAND + "\" --install \"" +
                                    MAVLEK_BINARY_DIR + "\" --prefix \"" + (Prefix->Path() / "usr").string() +
                                    "\" >\"" + log.string() + "\" 2>&1";
        const int status = std::system(command.c_str());
        InstallLog = ReadAll(log);
        InstallOk = status == 0;
        fs::remove(log);
    }
    static void TearDownTestSuite()
    {
        delete Prefix;
        Prefix = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(InstallOk) << InstallLog; }
    static fs::path Usr() { return Prefix->Path() / "usr"; }

    static void RequireDisplay()
    {
        // The program is a window; without a display it could not start, and the test must not pass.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "these tests need an X display (scripts/test.sh starts Xvfb)";
    }

    static inline TTempFolder* Prefix = nullptr;
    static inline bool InstallOk = false;
    static inline std::string InstallLog;
};

TEST_F(Install, PutsExactlyTheProgramToolsDataMenuEntryAndDocsInPlace)
{
    const std::set<std::string> expected = {
        "bin/MavlekCNC",
        "bin/mavlek-cam",
        "bin/mavlek-send",
        "bin/mavlek-sim",
        "share/applications/mavlekcnc.desktop",
        "share/doc/mavlekcnc/README.md",
        "share/icons/hicolor/scalable/apps/mavlekcnc.svg",
        "share/man/man1/mavlek-cam.1",
        "share/man/man1/mavlek-send.1",
        "share/man/man1/mavlek-sim.1",
        "share/mavlekcnc/Gauge.png",
    };
    EXPECT_EQ(FilesBelow(Usr()), expected);

    for (const char* program : {"MavlekCNC", "mavlek-cam", "mavlek-send", "mavlek-sim"})
        EXPECT_EQ(::access((Usr() / "bin" / program).c_str(), X_OK), 0) << program;

    // The gauge face where the program looks for it from bin/, and a real PNG.
    EXPECT_EQ(ReadAll(Usr() / "bin" / "../share/mavlekcnc/Gauge.png").substr(0, 8), "\x89PNG\r\n\x1a\n");

    // The menu entry starts the installed program and names the installed icon.
    const std::string desktop = ReadAll(Usr() / "share/applications/mavlekcnc.desktop");
    EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u);
    for (const char* line :
         {"\nType=Application\n", "\nExec=MavlekCNC\n", "\nIcon=mavlekcnc\n", "\nName=MavlekCNC\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    EXPECT_NE(ReadAll(Usr() / "share/icons/hicolor/scalable/apps/mavlekcnc.svg").find("<svg"),
              std::string::npos);
}

TEST_F(Install, ManPagesCarryEachToolsHelpText)
{
    for (const std::string tool : {"mavlek-sim", "mavlek-send", "mavlek-cam"}) {
        SCOPED_TRACE(tool);
        const std::string page = ReadAll(Usr() / "share/man/man1" / (tool + ".1"));
        EXPECT_EQ(page.rfind(".TH " + tool + " 1 ", 0), 0u);
        const auto begin = page.find("\n.nf\n");
        const auto end = page.find("\n.fi\n");
        ASSERT_NE(begin, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        ASSERT_LT(begin, end);
        const std::string help = page.substr(begin + 5, end - begin - 5);
        // The usage lines of the tool itself, several of them.
        EXPECT_NE(help.find(tool + " "), std::string::npos) << help;
        EXPECT_GE(std::count(help.begin(), help.end(), '\n'), 3) << help;
        // No line of the help may turn into a roff request.
        EXPECT_EQ(help.find("\n."), std::string::npos);
    }
}

TEST_F(Install, ReadOnlyInstallKeepsSettingsAndToolLibrariesInTheUserConfigFolder)
{
    RequireDisplay();
    TTempFolder home;
    const fs::path bin = Usr() / "bin";
    TReadOnlyFolder readOnly(bin);
    if (!readOnly.Error.empty())
        GTEST_SKIP() << "cannot make the install folder read-only here: " << readOnly.Error;
    ASSERT_FALSE(IsFolderWritable(QString::fromStdString(bin.string())));

    // First start: the configuration folder and the settings file are created before the
    // disclaimer asks anything.
    const fs::path config = home.Path() / ".config/MavlekCNC";
    const fs::path settings = config / "MavlekCNC.ini";
    const fs::path log = home.Path() / "program.log";
    ASSERT_EQ(StartUntilFilesAppear(bin / "MavlekCNC", home.Path(), {settings}, log), "");
    std::string text = ReadAll(settings);
    const auto type = text.find("\nType=\n");
    ASSERT_NE(type, std::string::npos) << text;

    // Second start with the first-start questions answered: the CAM page writes its default
    // tool libraries into the same folder.
    text.replace(type, 7, "\nType=stepdir\n");
    text += "[Disclaimer]\nAccepted=1\n";
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(StartUntilFilesAppear(bin / "MavlekCNC", home.Path(),
                                    {config / "werkzeuge.ini", config / "werkzeuge_bohrer.ini"}, log),
              "");
    for (const char* name : {"MavlekCNC.ini", "werkzeuge.ini", "werkzeuge_bohrer.ini"})
        EXPECT_FALSE(fs::exists(bin / name)) << name;
}

TEST_F(Install, PortableCopyKeepsSettingsBesideItself)
{
    RequireDisplay();
    TTempFolder home;
    TTempFolder portable;
    fs::copy_file(Usr() / "bin/MavlekCNC", portable.Path() / "MavlekCNC");
    fs::copy_file(Usr() / "share/mavlekcnc/Gauge.png", portable.Path() / "Gauge.png");

    const fs::path settings = portable.Path() / "MavlekCNC.ini";
    EXPECT_EQ(StartUntilFilesAppear(portable.Path() / "MavlekCNC", home.Path(), {settings},
                                    home.Path() / "program.log"),
              "");
    EXPECT_FALSE(fs::exists(home.Path() / ".config/MavlekCNC"));
}

// The decision itself, with the configuration folder from XDG_CONFIG_HOME or HOME.
TEST(AppFolders, ChoosesTheExecutableFolderOnlyWhenWritableAndNotInstalled)
{
    TTempFolder root;
    const fs::path writable = root.Path() / "portable";
    const fs::path locked = root.Path() / "installed";
    fs::create_directories(writable);
    fs::create_directories(locked);
    // A writable bin folder with the data folder beside it, as /usr/bin is for root.
    const fs::path installedBin = root.Path() / "usr/bin";
    fs::create_directories(installedBin);
    fs::create_directories(root.Path() / "usr/share/mavlekcnc");
    TReadOnlyFolder readOnly(locked);
    if (!readOnly.Error.empty()) GTEST_SKIP() << "cannot make a folder read-only here: " << readOnly.Error;

    struct Case {
        const char* name;
        fs::path executableDir;
        const char* xdgConfigHome; // nullptr: unset
        fs::path expected;
        bool besideExecutable;
    };
    const fs::path xdg = root.Path() / "xdg";
    const std::vector<Case> cases = {
        {"writable folder", writable, nullptr, writable, true},
        {"read-only folder, XDG_CONFIG_HOME", locked, xdg.c_str(), xdg / "MavlekCNC", false},
        {"read-only folder, HOME only", locked, nullptr, root.Path() / ".config/MavlekCNC", false},
        {"writable installed layout", installedBin, nullptr, root.Path() / ".config/MavlekCNC", false},
    };
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdgValue = savedXdg ? savedXdg : "";
    ::setenv("HOME", root.Path().c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xdgConfigHome)
            ::setenv("XDG_CONFIG_HOME", c.xdgConfigHome, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        const TAppFolders folders = ChooseAppFolders(QString::fromStdString(c.executableDir.string()));
        EXPECT_EQ(QDir::cleanPath(folders.SettingsDir).toStdString(), c.expected.string());
        EXPECT_EQ(folders.BesideExecutable, c.besideExecutable);
        EXPECT_TRUE(fs::is_directory(c.expected)) << "the folder is created on first start";
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    if (savedXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdgValue.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // The probe leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(writable));
    EXPECT_TRUE(fs::is_empty(installedBin));
}

} // namespace
