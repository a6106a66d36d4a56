#pragma once

// The main window connected to mavlek-sim for real: the simulator as a child process on an
// ephemeral port recording what it receives, a settings file of its own in a temporary folder,
// and the window on the X display. The window tests derive their fixtures from it.
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EventLoopWait.h"
#include "SimProcess.h"
#include "app/MainWindow.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"

// Waits with the window handling its messages, as the program's own waits do; false when the
// condition still does not hold after `timeoutMs`.
inline bool WaitWithEvents(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        TMainWindow::NonBlockingDelay(5);
    }
    return true;
}

// Scripted answers; a message can be made to keep the window's messages flowing for a while, as
// a real message box does while it is shown.
class TWindowDialogs : public TScriptedUserDialogs
{
  public:
    void ShowMessage(QWidget* parent, const QString& text) override
    {
        TScriptedUserDialogs::ShowMessage(parent, text);
        if (MessageShownMs > 0) TMainWindow::NonBlockingDelay(static_cast<unsigned>(MessageShownMs));
    }
    int MessageShownMs = 0;
};

// What the settings file of a window under test says: where the controller, the driver board
// and the HTTP side are, the driver type, more keys of [LAN] and more sections.
struct TWindowSettings {
    int ControllerPort = 0;
    int BoardPort = 5000;
    int HttpPort = 0; // 0: the key is not written
    std::string DriverType = "stepdir";
    std::string LanKeys;
    std::string Extra;
};

// The window under test: a settings file of its own in a temporary folder, scripted dialogs, and
// the window on the X display; optionally the simulator serving the controller, the driver board
// and the HTTP side, recording what each receives into the folder.
class TWindowFixture : public ::testing::Test
{
  protected:
    // Starts the simulator with `options` and the services `ports` asks for; the records start
    // empty.
    void StartSimulator(std::vector<std::string> options, const TSimPorts& ports = {})
    {
        for (const char* record : {"controller.bin", "board.bin", "http.bin"})
            std::remove(Path(record).c_str());
        options.insert(options.end(), {"--record", Path("controller.bin")});
        if (ports.Board >= 0) options.insert(options.end(), {"--board-record", Path("board.bin")});
        if (ports.Http >= 0) options.insert(options.end(), {"--http-record", Path("http.bin")});
        FSim = std::make_unique<TSimProcess>(options, ports);
    }

    // The settings pointing at the running simulator's services.
    TWindowSettings SimulatorSettings() const
    {
        TWindowSettings settings;
        settings.ControllerPort = FSim->Port();
        if (FSim->BoardPort() > 0) settings.BoardPort = FSim->BoardPort();
        settings.HttpPort = FSim->HttpPort();
        return settings;
    }

    void WriteSettings(const TWindowSettings& settings)
    {
        std::ofstream ini(Path("MavlekCNC.ini"), std::ios::binary);
        ini << "[LAN]\nIP=127.0.0.1\nPort=" << settings.ControllerPort
            << "\nIP1=127.0.0.1\nPort1=" << settings.BoardPort << "\nTimeout=300\n";
        if (settings.HttpPort > 0) ini << "HttpPort=" << settings.HttpPort << "\n";
        ini << settings.LanKeys << "[DRIVER]\nType=" << settings.DriverType << "\n[Disclaimer]\nAccepted=1\n"
            << settings.Extra;
    }

    // Writes the settings file and opens the window on it.
    void CreateWindow(const TWindowSettings& settings)
    {
        WriteSettings(settings);
        FWindow = std::make_unique<TMainWindow>(FDialogs, FDir.path());
        FWindow->show();
    }

    // "Open LAN" / "Close LAN", as a click does.
    void ToggleLink()
    {
        FWindow->RunHandler([this] { FWindow->ToggleConnection(); });
    }

    std::string Path(const char* name) const
    {
        return FDir.filePath(QString::fromLatin1(name)).toStdString();
    }
    QString Console() const { return Control<QPlainTextEdit>(*FWindow, "Console")->toPlainText(); }
    QByteArray ControllerReceived() const
    {
        return QByteArray::fromStdString(ReadWholeFile(Path("controller.bin")));
    }
    QByteArray BoardReceived() const { return QByteArray::fromStdString(ReadWholeFile(Path("board.bin"))); }
    QByteArray HttpReceived() const { return QByteArray::fromStdString(ReadWholeFile(Path("http.bin"))); }
    // The command lines the driver board received so far, without their line ends.
    QStringList BoardCommands() const
    {
        QStringList lines;
        for (const std::string& line : RecordedLines(Path("board.bin")))
            lines += QString::fromStdString(line);
        return lines;
    }

    void TearDown() override
    {
        if (FWindow) FWindow->close();
        FWindow.reset();
        FSim.reset();
        EXPECT_TRUE(FDialogs.Unexpected.empty()) << FDialogs.Unexpected.front().toStdString();
    }

    QTemporaryDir FDir;
    TWindowDialogs FDialogs;
    std::unique_ptr<TSimProcess> FSim;
    std::unique_ptr<TMainWindow> FWindow;
};

class TWindowAgainstSimulator : public TWindowFixture
{
  protected:
    // Starts the simulator with `simOptions`, creates the window with `extraSettings` added to
    // its settings file, connects, and waits until the connect's lines are answered. The status
    // poll is stopped, so no "?" bytes mix into what the simulator records.
    void OpenWindow(std::vector<std::string> simOptions, const std::string& extraSettings = "",
                    bool activate = false)
    {
        StartSimulator(std::move(simOptions));
        TWindowSettings settings = SimulatorSettings();
        settings.Extra = extraSettings;
        WriteSettings(settings);
        FWindow = std::make_unique<TMainWindow>(FDialogs, FDir.path());
        FWindow->show();
        if (activate) {
            FWindow->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(FWindow.get())) << "the window needs an active X display";
        }
        ToggleLink();
        ASSERT_TRUE(FWindow->ControllerConnected()) << "messages: " << FDialogs.Messages.size();
        Control<QTimer>(*FWindow, "StatusPollTimer")->stop();
        ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = FDir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Loads a program file through "Load", as the user would.
    void LoadFile(const std::string& path)
    {
        FDialogs.FileAnswers.push_back(QString::fromStdString(path));
        FWindow->RunHandler([this] { FWindow->LoadProgramFile(); });
    }
    void Load(const std::string& text) { LoadFile(WriteFile("program.nc", text)); }

    // The bytes the simulator received since the last call.
    std::string RawReceived()
    {
        const std::string all = ReadWholeFile(Path("controller.bin"));
        const std::string fresh = all.substr(std::min(FSeen, all.size()));
        FSeen = all.size();
        return fresh;
    }
    // Waits until `bytes` more have arrived (or a generous time), and a little longer, so that
    // anything sent beyond them shows too; answers all that arrived since the last call.
    std::string RawReceivedWhenComplete(std::size_t bytes, int pauseMs = 100)
    {
        WaitUntil([&] { return ReadWholeFile(Path("controller.bin")).size() >= FSeen + bytes; }, 10);
        Pause(pauseMs);
        return RawReceived();
    }

    std::size_t FSeen = 0;
};
