#pragma once

// The main window connected to mavlek-sim for real: the simulator as a child process on an
// ephemeral port recording what it receives, a settings file of its own in a temporary folder,
// and the window on the X display. The window tests derive their fixtures from it.
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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

class TWindowAgainstSimulator : public ::testing::Test
{
  protected:
    // Starts the simulator with `simOptions`, creates the window with `extraSettings` added to
    // its settings file, connects, and waits until the connect's lines are answered. The status
    // poll is stopped, so no "?" bytes mix into what the simulator records.
    void OpenWindow(std::vector<std::string> simOptions, const std::string& extraSettings = "",
                    bool activate = false)
    {
        FRecord = FDir.filePath(QStringLiteral("received")).toStdString();
        simOptions.push_back("--record");
        simOptions.push_back(FRecord);
        FSim = std::make_unique<TSimProcess>(simOptions);
        std::ofstream(FDir.filePath(QStringLiteral("MavlekCNC.ini")).toStdString())
            << "[LAN]\nIP=127.0.0.1\nPort=" << FSim->Port()
            << "\nTimeout=300\n[DRIVER]\nType=stepdir\n[Disclaimer]\nAccepted=1\n"
            << extraSettings;
        FForm = std::make_unique<TMainWindow>(FDialogs, FDir.path());
        FForm->show();
        if (activate) {
            FForm->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get())) << "the window needs an active X display";
        }
        FForm->RunHandler([this] { FForm->ToggleConnection(); });
        ASSERT_TRUE(FForm->ControllerConnected()) << "messages: " << FDialogs.Messages.size();
        Control<QTimer>(*FForm, "StatusPollTimer")->stop();
        ASSERT_TRUE(WaitUntil([this] { return FForm->Runner().Session().AwaitedCount() == 0; }));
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
        FForm->RunHandler([this] { FForm->LoadProgramFile(); });
    }
    void Load(const std::string& text) { LoadFile(WriteFile("program.nc", text)); }

    // The bytes the simulator received since the last call.
    std::string RawReceived()
    {
        const std::string all = ReadWholeFile(FRecord);
        const std::string fresh = all.substr(std::min(FSeen, all.size()));
        FSeen = all.size();
        return fresh;
    }
    // Waits until `bytes` more have arrived (or a generous time), and a little longer, so that
    // anything sent beyond them shows too; answers all that arrived since the last call.
    std::string RawReceivedWhenComplete(std::size_t bytes, int pauseMs = 100)
    {
        WaitUntil([&] { return ReadWholeFile(FRecord).size() >= FSeen + bytes; }, 10);
        Pause(pauseMs);
        return RawReceived();
    }

    void TearDown() override
    {
        FForm.reset();
        FSim.reset();
        EXPECT_TRUE(FDialogs.Unexpected.empty());
    }

    QTemporaryDir FDir;
    TScriptedUserDialogs FDialogs;
    std::unique_ptr<TSimProcess> FSim;
    std::unique_ptr<TMainWindow> FForm;
    std::string FRecord;
    std::size_t FSeen = 0;
};
