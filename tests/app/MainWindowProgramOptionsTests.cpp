// The machine page's job options, driven for real against the simulator: starting from a chosen
// line, files that are not G-code, and the hold before a tool change.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "EventLoopWait.h"
#include "SimProcess.h"
#include "WindowAgainstSimulator.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"

namespace {

// Each test starts the simulator with "--fast"; `extraSettings` is passed on as settings text,
// which the last test uses to switch the tool-change hold off.
class JobOptionsWindow : public TWindowAgainstSimulator
{
  protected:
    void Open(const std::string& extraSettings = "") { OpenWindow({"--fast"}, extraSettings); }
    void Load(const std::string& path) { LoadFile(path); }

    // What the simulator received since the last call, once it holds `expected` (or after a
    // generous wait), with anything sent beyond it.
    std::string ReceivedWhenComplete(const std::string& expected)
    {
        // Only the byte count of `expected` goes down: the caller compares the text, so wrong or
        // extra bytes appear in the failure output.
        return RawReceivedWhenComplete(expected.size());
    }
    std::string Received() { return RawReceived(); }
};

TEST_F(JobOptionsWindow, StartsFromTheChosenLineAfterShowingThePreamble)
{
    Open();
    Load(WriteFile("program.nc", "G21\nG90\nM3 S9000\nG0 Z3\nG0 X10 Y10\nG1 Z-1 F200\nG1 X20\nG1 Y20\n"
                                 "G1 X10\nM5\n"));
    ASSERT_EQ(FWindow->Runner().LineCount(), 10u);
    // Drains what connecting and loading sent, so later checks see only what the start action
    // causes.
    Received();
    QListView* list = Control<QListView>(*FWindow, "ProgramList");
    QAction* action = Control<QAction>(*FWindow, "StartFromLineAction");
    ASSERT_TRUE(list->actions().contains(action));

    // Without a chosen line the user is told so and nothing is sent.
    list->setCurrentIndex(QModelIndex());
    // With no current row the action only shows a message naming the start line, and asks nothing.
    action->trigger();
    ASSERT_FALSE(FDialogs.Messages.empty());
    EXPECT_TRUE(FDialogs.Messages.back().contains(QStringLiteral("Startzeile")));

    // Declined: nothing is sent.
    list->setCurrentIndex(list->model()->index(7, 0));
    // A queued false answer declines the confirmation question.
    FDialogs.ConfirmAnswers.push_back(false);
    action->trigger();
    ASSERT_EQ(FDialogs.Questions.size(), 1u);
    const QString question = FDialogs.Questions.back();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Ab Zeile 8 starten?"))) << question.toStdString();
    // Row 7 is "G1 Y20". The preamble travels up to Z5 (the file's own retract is Z3), then to X20
    // Y10, where rows 4 and 6 left the machine, and restarts the spindle with the last M3 seen.
    EXPECT_TRUE(question.contains(QStringLiteral("    G0 Z5\n    G0 X20 Y10\n    M3 S9000\n")))
        << question.toStdString();
    EXPECT_FALSE(FWindow->Sending());
    // The pause gives any late bytes time to arrive before the empty check.
    Pause(200);
    EXPECT_EQ(Received(), "");

    FDialogs.ConfirmAnswers.push_back(true);
    action->trigger();
    ASSERT_TRUE(WaitUntil([this] { return FWindow->StatusPanelText(2) == QStringLiteral("Fertig"); }));
    // The modal lines G21 and G90 come first, then the preamble, then a G4 P2 dwell. Next a plunge
    // to row 5's Z-1 at its feed F200, and finally rows 7 to 9 from the file.
    const std::string expected = "G21\r\nG90\r\nG0 Z5\r\nG0 X20 Y10\r\nM3 S9000\r\nG4 P2\r\nG1 Z-1 F200\r\n"
                                 "G1 Y20\r\nG1 X10\r\nM5\r\n";
    EXPECT_EQ(ReceivedWhenComplete(expected), expected);
    // The skipped rows count as done: the line counter and progress bar reach 10, not 5.
    EXPECT_EQ(FWindow->CurrentLine(), 10);
    EXPECT_EQ(Control<QProgressBar>(*FWindow, "SendProgress")->value(), 10);
}

TEST_F(JobOptionsWindow, AFileThatIsNoGCodeIsLoadedOnlyWhenTheUserSaysSo)
{
    Open();
    const std::string program = "(Teil 7)\nG21 G90\nG0 Z5\nG1 X1 F300\nG1 Y1\nG1 X0\nG1 Y0\nM30\n";
    // A few odd lines in a real program: loaded without a question.
    Load(WriteFile("odd.nc", "Rohling 80x40\n" + program));
    EXPECT_TRUE(FDialogs.Questions.empty());
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("8 saubere Zeilen geladen"));

    QFile binary(QStringLiteral("/bin/true"));
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    // The bytes of an executable, copied into a ".nc" file, make the loader ask first and name the
    // file's kind.
    const std::string binaryPath = WriteFile("tool.nc", binary.readAll().toStdString());
    FDialogs.ConfirmAnswers.push_back(false);
    Load(binaryPath);
    ASSERT_EQ(FDialogs.Questions.size(), 1u);
    EXPECT_TRUE(FDialogs.Questions.back().contains(QStringLiteral("(ein ausführbares Programm (ELF))")))
        << FDialogs.Questions.back().toStdString();
    // "No" leaves the program as it was.
    EXPECT_EQ(FWindow->Runner().LineCount(), 8u);
    EXPECT_EQ(Control<QListView>(*FWindow, "ProgramList")->model()->rowCount(), 8);
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("8 saubere Zeilen geladen"));

    // Saying yes loads the SVG as it stands, one list line per text line.
    FDialogs.ConfirmAnswers.push_back(true);
    Load(WriteFile("drawing.svg",
                   "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<rect width=\"10\"/>\n</svg>\n"));
    ASSERT_EQ(FDialogs.Questions.size(), 2u);
    EXPECT_TRUE(FDialogs.Questions.back().contains(QStringLiteral("SVG")));
    EXPECT_EQ(FWindow->Runner().LineCount(), 3u);
}

TEST_F(JobOptionsWindow, AToolChangeHoldsShowsTheToolAndGoesOnWithResume)
{
    Open();
    // The hold is on by default.
    EXPECT_TRUE(Control<QCheckBox>(*FWindow, "ToolChangeHoldCheck")->isChecked());
    Load(WriteFile("program.nc", "T1\nG1 X1 F600\nM6 T2\nG1 X2\nG1 X3\n"));
    Received();
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().ToolChangeHeld(); }));
    const QString panel = FWindow->StatusPanelText(2);
    EXPECT_TRUE(panel.contains(QStringLiteral("Zeile 3")) && panel.contains(QStringLiteral("T2")))
        << panel.toStdString();
    EXPECT_TRUE(Control<QPlainTextEdit>(*FWindow, "Console")->toPlainText().contains(panel));
    EXPECT_EQ(ReceivedWhenComplete("T1\r\nG1 X1 F600\r\n"), "T1\r\nG1 X1 F600\r\n");
    // Only the two lines before the tool change went out, and the job still counts as sending
    // while it holds.
    EXPECT_TRUE(FWindow->Sending());

    FWindow->RunHandler([this] { FWindow->ResumeJob(); });
    ASSERT_TRUE(WaitUntil([this] { return FWindow->StatusPanelText(2) == QStringLiteral("Fertig"); }));
    EXPECT_EQ(ReceivedWhenComplete("M6 T2\r\nG1 X2\r\nG1 X3\r\n"), "M6 T2\r\nG1 X2\r\nG1 X3\r\n");

    // Off, the same program runs straight through.
    Control<QCheckBox>(*FWindow, "ToolChangeHoldCheck")->setChecked(false);
    // Clears the "Fertig" left by the first run, so the wait below needs the second job to finish.
    FWindow->SetStatusPanel(2, QString());
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return FWindow->StatusPanelText(2) == QStringLiteral("Fertig"); }));
    const std::string all = "T1\r\nG1 X1 F600\r\nM6 T2\r\nG1 X2\r\nG1 X3\r\n";
    EXPECT_EQ(ReceivedWhenComplete(all), all);
}

TEST_F(JobOptionsWindow, TheSettingSwitchesTheHoldOff)
{
    // The settings value alone unchecks the box at start.
    Open("[Program]\nToolChangeHold=0\n");
    EXPECT_FALSE(Control<QCheckBox>(*FWindow, "ToolChangeHoldCheck")->isChecked());
}

} // namespace
