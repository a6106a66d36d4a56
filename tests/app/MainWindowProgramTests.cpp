// The machine page's program, jog and command controls, driven for real: the main window on the
// X display, the simulator over TCP on 127.0.0.1, program files in a temporary folder.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "EventLoopWait.h"
#include "SimProcess.h"
#include "WindowAgainstSimulator.h"
#include "app/ConfigPage.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "controller/GCodeListModel.h"
#include "controller/GCodeProgram.h"
#include "controller/GCodeStreamer.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controls/FlatButton.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"

namespace {

QColor TextColour(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}

std::string Program(int lines, const std::string& move = "G1 X")
{
    std::string text = "; generated\n";
    for (int i = 0; i < lines; ++i)
        text += move + std::to_string(i + 1) + " F600\n(c)\n";
    return text;
}

// Every case runs against the simulator playing FluidNC and playing Grbl 1.1.
class ProgramWindow : public TWindowAgainstSimulator, public ::testing::WithParamInterface<TSimFirmware>
{
  protected:
    // Starts the simulator with `options`, creates the window against it and connects.
    void Open(const std::vector<std::string>& options) { OpenWindow(SimOptions(GetParam(), options)); }

    // How the window ends command lines to the controller under test.
    std::string LineEnd() const { return GetParam() == TSimFirmware::Grbl ? "\n" : "\r\n"; }

    // What the simulator received since the last call.
    std::string Received()
    {
        return AsSentWithCrLf(GetParam(), RawReceived(),
                              [](const std::string& message) { ADD_FAILURE() << message; });
    }
    // Waits until the simulator has received `expected` since the last call, and returns it.
    std::string ReceivedWhenComplete(const std::string& expected)
    {
        // A Grbl controller gets LF where the expectation says CR LF.
        std::size_t wireSize = expected.size();
        if (GetParam() == TSimFirmware::Grbl)
            for (std::size_t at = expected.find("\r\n"); at != std::string::npos;
                 at = expected.find("\r\n", at + 2))
                --wireSize;
        // Anything sent beyond the expected shows as well.
        return AsSentWithCrLf(GetParam(), RawReceivedWhenComplete(wireSize, 50),
                              [](const std::string& message) { ADD_FAILURE() << message; });
    }
};

TEST_P(ProgramWindow, LoadsAndStreamsAProgramToTheEnd)
{
    Open({"--fast"});
    // Without a program "Start" does nothing.
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    EXPECT_FALSE(FWindow->Sending());

    Load(Program(10));
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("10 saubere Zeilen geladen"));
    EXPECT_EQ(Control<QListView>(*FWindow, "ProgramList")->model()->rowCount(), 10);
    EXPECT_EQ(Control<QProgressBar>(*FWindow, "SendProgress")->maximum(), 10);
    EXPECT_EQ(Control<QProgressBar>(*FWindow, "SendProgress")->value(), 0);
    EXPECT_EQ(Control<QLabel>(*FWindow, "StateLabel")->text(), QStringLiteral("Idle"));
    // The preview was built from the cleaned lines.
    EXPECT_TRUE(
        Control<QLabel>(*FWindow, "ProgramInfoLabel")->text().startsWith(QStringLiteral("10 Zeilen geladen")))
        << Control<QLabel>(*FWindow, "ProgramInfoLabel")->text().toStdString();
    EXPECT_EQ(FWindow->CurrentLine(), 0);
    EXPECT_TRUE(Control<TPanelButton>(*FWindow, "StartButton")->isEnabled());
    EXPECT_TRUE(Control<TPanelButton>(*FWindow, "PauseButton")->isEnabled());
    EXPECT_EQ(TextColour(Control<TPanelButton>(*FWindow, "StartButton")), QColor(255, 255, 0));
    EXPECT_EQ(TextColour(Control<TPanelButton>(*FWindow, "PauseButton")), QColor(0, 0, 0));
    EXPECT_EQ(TextColour(Control<TPanelButton>(*FWindow, "ResumeButton")), QColor(0, 0, 0));
    Received();

    FWindow->RunHandler([this] { FWindow->StartJob(); });
    EXPECT_FALSE(Control<TPanelButton>(*FWindow, "StartButton")->isEnabled());
    ASSERT_TRUE(WaitUntil([this] { return FWindow->StatusPanelText(2) == QStringLiteral("Fertig"); }));
    EXPECT_EQ(FWindow->CurrentLine(), 10);
    EXPECT_EQ(Control<QProgressBar>(*FWindow, "SendProgress")->value(), 10);
    EXPECT_FALSE(FWindow->Sending());
    EXPECT_FALSE(FWindow->SendingGCode());
    std::string expected;
    for (int i = 1; i <= 10; ++i)
        expected += "G1 X" + std::to_string(i) + " F600\r\n";
    EXPECT_EQ(ReceivedWhenComplete(expected), expected);

    // Later answers (here to a typed command) change nothing.
    FWindow->RunHandler([this] { FWindow->SendCommandLine(); });
    EXPECT_EQ(ReceivedWhenComplete("?\r\n"), "?\r\n");
    ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    EXPECT_EQ(FWindow->CurrentLine(), 10);
}

// What a controller says before the first command (Grbl's welcome and a settings-memory report)
// is shown, tells which controller it is, and answers nothing: the job after it runs normally.
TEST_P(ProgramWindow, WelcomeLinesAreShownAndAnswerNothing)
{
    const bool grbl = GetParam() == TSimFirmware::Grbl;
    Open(grbl ? std::vector<std::string>{"--fast", "--startup-error"} : std::vector<std::string>{"--fast"});
    const QString console = Control<QPlainTextEdit>(*FWindow, "Console")->toPlainText();
    EXPECT_EQ(console.contains(QStringLiteral("error:7")), grbl) << console.toStdString();
    EXPECT_EQ(console.contains(QStringLiteral("Grbl 1.1")), grbl) << console.toStdString();
    EXPECT_EQ(FWindow->Runner().ControllerKind(), grbl ? TControllerKind::Grbl : TControllerKind::FluidNC);
    // The settings listing after the welcome was read to its end.
    EXPECT_NE(Control<QLabel>(*FWindow, "SoftLimitLabel")->text(), QStringLiteral("off"));
    Load(Program(3));
    Received();
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("Fertig"));
    EXPECT_EQ(ReceivedWhenComplete("G1 X1 F600\r\nG1 X2 F600\r\nG1 X3 F600\r\n"),
              "G1 X1 F600\r\nG1 X2 F600\r\nG1 X3 F600\r\n");
}

// Buffered streaming from the window over a slow link: the controller's input is kept filled but
// never beyond its buffer, and every line arrives once and in order.
TEST_P(ProgramWindow, BufferedStreamingKeepsTheBufferFilledAndRunsToTheEnd)
{
    Open({"--planner-depth", "2", "--time-scale", "20", "--latency-ms", "20", "--rx-buffer", "128"});
    Control<QCheckBox>(*FWindow, "BufferedCheck")->setChecked(true);
    Load(Program(30));
    Received();
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    std::size_t most = 0;
    ASSERT_TRUE(WaitUntil([&] {
        most = std::max(most, FWindow->Runner().UnansweredBytes());
        return !FWindow->Sending();
    }));
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("Fertig"));
    EXPECT_LE(most, 127u);
    EXPECT_GT(most, 60u) << "more than one line was on its way at a time";
    std::string expected;
    for (int i = 1; i <= 30; ++i)
        expected += "G1 X" + std::to_string(i) + " F600\r\n";
    EXPECT_EQ(ReceivedWhenComplete(expected), expected);
}

TEST_P(ProgramWindow, UnreadableAndEmptyProgramsDoNotStart)
{
    Open({"--fast"});
    Load(Program(3));
    const QString missing = FDir.filePath(QStringLiteral("missing.nc"));
    FDialogs.FileAnswers.push_back(missing);
    FWindow->RunHandler([this] { FWindow->LoadProgramFile(); });
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].contains(QStringLiteral("missing.nc")))
        << FDialogs.Messages[0].toStdString();
    EXPECT_EQ(Control<QLabel>(*FWindow, "StateLabel")->text(), QStringLiteral("Lade G-Code..."));
    EXPECT_EQ(Control<QListView>(*FWindow, "ProgramList")->model()->rowCount(), 0);

    // Only comments: an empty list, "Start" enabled, and pressing it sends nothing.
    Load("; nothing\n%\n(to do)\n");
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("0 saubere Zeilen geladen"));
    EXPECT_TRUE(Control<TPanelButton>(*FWindow, "StartButton")->isEnabled());
    Received();
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    EXPECT_FALSE(FWindow->Sending());
    Pause(100);
    EXPECT_EQ(Received(), "");
}

TEST_P(ProgramWindow, HoldAndResumeDoNotMoveTheProgramAhead)
{
    // One move in the planner at a time, each taking a while: answers wait for the machine.
    Open({"--planner-depth", "1"});
    Load(Program(10));
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return FWindow->CurrentLine() >= 3; }));
    FWindow->RunHandler([this] { FWindow->PauseJob(); });
    EXPECT_EQ(TextColour(Control<TPanelButton>(*FWindow, "PauseButton")), QColor(255, 0, 0));
    const int held = FWindow->CurrentLine();
    Pause(400); // the controller holds meanwhile
    FWindow->RunHandler([this] { FWindow->ResumeJob(); });
    EXPECT_EQ(TextColour(Control<TPanelButton>(*FWindow, "PauseButton")), QColor(255, 255, 0));
    FWindow->RunHandler([this] { FWindow->SendCommandLine(); }); // "?" typed during the job
    // "Fertig" comes with the answer to the last program line, not with the answers that
    // "!", "~" and "?" brought.
    ASSERT_TRUE(WaitUntil([this] { return FWindow->StatusPanelText(2) == QStringLiteral("Fertig"); }, 30));
    EXPECT_FALSE(FWindow->Runner().Session().AwaitingProgramLine());
    EXPECT_EQ(FWindow->CurrentLine(), 10);
    const std::string received = ReceivedWhenComplete("");
    std::size_t at = 0;
    for (int i = 1; i <= 10; ++i) {
        const std::string line = "G1 X" + std::to_string(i) + " F600\r\n";
        const std::size_t found = received.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        EXPECT_EQ(received.find(line, found + 1), std::string::npos) << "sent twice: " << line;
        at = found + line.size();
    }
    // What the controller received tells what the window did during the hold. When "!" left, the
    // window had sent the answered lines and the one line it was waiting for, no more.
    const std::string wire = ReadWholeFile(Path("controller.bin"));
    const std::size_t holdAt = wire.find('!');
    const std::size_t resumeAt = wire.find('~', holdAt);
    ASSERT_NE(holdAt, std::string::npos);
    ASSERT_NE(resumeAt, std::string::npos);
    const auto programLines = [&wire](std::size_t from, std::size_t to) {
        int count = 0;
        for (std::size_t found = wire.find("G1 X", from); found < to; found = wire.find("G1 X", found + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(programLines(0, holdAt), std::min(held + 1, 10));
    // While held the window sends a line only for an answer: the one to the line it was waiting
    // for, which may already be on its way, and one more that a controller with a single planner
    // slot can take when the move running before the hold arrived has ended. Anything beyond
    // would be the window streaming through the hold.
    EXPECT_LE(programLines(holdAt, resumeAt), 2);
}

TEST_P(ProgramWindow, RefusedLineStopsTheJobAndSaysWhere)
{
    Open({"--fast"});
    // Commands keep their place beside comments; the message names the list line and the file line.
    Load("G1 X1 F600\n(setup)\nG2 X3 Y0 I1 J0 (arc)\n\nG1 X3\nG5 X4 (bad)\nG1 X5\nG1 X6\n");
    Received();
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    EXPECT_FALSE(FWindow->SendingGCode());
    EXPECT_EQ(FWindow->CurrentLine(), 3);
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("error:20 in Zeile 4 (Datei-Zeile 6)"));
    EXPECT_TRUE(Control<QPlainTextEdit>(*FWindow, "Console")
                    ->toPlainText()
                    .contains(QStringLiteral("error:20 in Zeile 4 (Datei-Zeile 6)")));
    EXPECT_EQ(ReceivedWhenComplete("G1 X1 F600\r\nG2 X3 Y0 I1 J0\r\nG1 X3\r\nG5 X4\r\n"),
              "G1 X1 F600\r\nG2 X3 Y0 I1 J0\r\nG1 X3\r\nG5 X4\r\n");
}

// The connect sequence brings six answers ("$I", "$$", "$X", "?", "G10 ...", "?"), so the
// limit trips right after the answer to the program's second line.
TEST_P(ProgramWindow, AlarmDuringAJobStopsItAndSaysWhere)
{
    Open({"--fast", "--alarm-after", "8"});
    Load("G1 X1 F600\nG1 X2\nG1 X3\nG1 X4\nG1 X5\n");
    Received();
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    EXPECT_FALSE(FWindow->SendingGCode());
    EXPECT_EQ(FWindow->CurrentLine(), 2);
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("ALARM:1 in Zeile 3 (Datei-Zeile 3)"));
    EXPECT_TRUE(
        Control<QPlainTextEdit>(*FWindow, "Console")->toPlainText().contains(QStringLiteral("ALARM:1")));
    // The line sent before the alarm arrived is refused by the locked machine; nothing follows it.
    EXPECT_EQ(ReceivedWhenComplete("G1 X1 F600\r\nG1 X2\r\nG1 X3\r\n"), "G1 X1 F600\r\nG1 X2\r\nG1 X3\r\n");
    ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    EXPECT_NE(FWindow->StatusPanelText(2), QStringLiteral("Fertig"));
}

// The simulator runs the program's third line without ever answering it. The status poll shows
// the machine standing, so the job stops and says where instead of waiting for ever; the next
// job drops the left-over entry and runs to its end.
TEST_P(ProgramWindow, AJobNeverStallsInSilence)
{
    Open({"--fast", "--lose-answer", "9"}); // the connect sequence brings six answers
    Control<QTimer>(*FWindow, "StatusPollTimer")->start();
    Load("G1 X1 F600\nG1 X2\nG1 X3\nG1 X4\nG1 X5\n");
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }, 30));
    EXPECT_EQ(FWindow->CurrentLine(), 2);
    EXPECT_EQ(FWindow->StatusPanelText(2),
              QStringLiteral("Keine Antwort der Steuerung in Zeile 3 (Datei-Zeile 3)"));
    EXPECT_TRUE(Control<QPlainTextEdit>(*FWindow, "Console")
                    ->toPlainText()
                    .contains(QStringLiteral("Keine Antwort der Steuerung in Zeile 3 (Datei-Zeile 3)")));

    Load("G1 X1 F600\nG1 X2\nG1 X3\n");
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }, 30));
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("Fertig"));
    EXPECT_TRUE(Control<QPlainTextEdit>(*FWindow, "Console")
                    ->toPlainText()
                    .contains(QStringLiteral("1 unbeantworteter Befehl vor dem Start verworfen")));
}

TEST_P(ProgramWindow, EmergencyStopSendsOneResetByte)
{
    Open({"--planner-depth", "1"});
    Load(Program(100));
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    // Once the outstanding line is on record, everything sent so far is.
    ASSERT_TRUE(WaitUntil([this] {
        return FWindow->CurrentLine() >= 12 &&
               ReadWholeFile(Path("controller.bin"))
                       .find("G1 X" + std::to_string(FWindow->CurrentLine() + 1) + " F600" + LineEnd()) !=
                   std::string::npos;
    }));
    // The outstanding line is kept as the sixth visible row (once the display, shown in batches
    // during a job, has caught up).
    FWindow->MachinePage().FlushDisplay();
    EXPECT_EQ(Control<QListView>(*FWindow, "ProgramList")->indexAt(QPoint(2, 2)).row(),
              FWindow->CurrentLine() - 5);
    Received();
    FWindow->RunHandler([this] { FWindow->EmergencyStop(); });
    EXPECT_EQ(FWindow->CurrentLine(), 0);
    EXPECT_FALSE(FWindow->Sending());
    EXPECT_FALSE(FWindow->SendingGCode());
    EXPECT_EQ(ReceivedWhenComplete("\x18"), "\x18");
    // Answers after the reset do not move the list.
    FWindow->RunHandler([this] { FWindow->UnlockMachine(); });
    ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    EXPECT_EQ(FWindow->CurrentLine(), 0);
    EXPECT_EQ(Received(), "$X\r\n?\r\n");
}

TEST_P(ProgramWindow, LostLinkStopsTheJobVisibly)
{
    Open({"--planner-depth", "1", "--drop-after", "9"}); // the connect sequence brings 6 answers
    Load(Program(10));
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    EXPECT_TRUE(FWindow->StatusPanelText(2).startsWith(QStringLiteral("Verbindung unterbrochen in Zeile")))
        << FWindow->StatusPanelText(2).toStdString();
    EXPECT_EQ(Control<QListView>(*FWindow, "ProgramList")->model()->rowCount(), 10);
    EXPECT_GT(FWindow->CurrentLine(), 0);
    EXPECT_LT(FWindow->CurrentLine(), 10);
    // Without the link the buttons do nothing.
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    EXPECT_FALSE(FWindow->Sending());
}

TEST_P(ProgramWindow, JogButtonsAndCommandLinesSendExactly)
{
    Open({"--fast"});
    struct TJogCase {
        TFlatButton* Button;
        const char* Line;
    };
    const std::vector<TJogCase> cases = {
        {Control<TFlatButton>(*FWindow, "JogXMinusButton"), "$J=G91 X-1000 F450"},
        {Control<TFlatButton>(*FWindow, "JogXPlusButton"), "$J=G91 X1000 F450"},
        {Control<TFlatButton>(*FWindow, "JogYPlusButton"), "$J=G91 Y1000 F450"},
        {Control<TFlatButton>(*FWindow, "JogYMinusButton"), "$J=G91 Y-1000 F450"},
        {Control<TFlatButton>(*FWindow, "JogZPlusButton"), "$J=G91 Z1000 F450"},
        {Control<TFlatButton>(*FWindow, "JogZMinusButton"), "$J=G91 Z-1000 F450"},
    };
    Received();
    for (const TJogCase& c : cases) {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            QTest::mousePress(c.Button, button, {}, QPoint(5, 5));
            QTest::mouseRelease(c.Button, button, {}, QPoint(5, 5));
            const std::string expected = std::string(c.Line) + "\r\n!\r\n";
            EXPECT_EQ(ReceivedWhenComplete(expected), expected) << c.Line << " button " << int(button);
        }
    }

    // The feed slider: a click keeps the value, dragging sets it, clamped at both ends.
    QWidget* slider = Control<QWidget>(*FWindow, "JogFeedSlider");
    ASSERT_EQ(slider->width(), 160);
    auto send = [slider](QEvent::Type type, int x) {
        QMouseEvent event(type, QPointF(x, 10), slider->mapToGlobal(QPointF(x, 10)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &event);
    };
    send(QEvent::MouseButtonPress, 80);
    EXPECT_EQ(FWindow->MachinePage().JogFeed, 450);
    for (auto [x, feed] :
         std::vector<std::pair<int, int>>{{80, 1505}, {0, 10}, {-40, 10}, {500, 3000}, {160, 3000}}) {
        send(QEvent::MouseMove, x);
        EXPECT_EQ(FWindow->MachinePage().JogFeed, feed) << x;
        EXPECT_EQ(Control<QLabel>(*FWindow, "JogFeedLabel")->text(), QStringLiteral("F%1").arg(feed));
    }
    send(QEvent::MouseButtonRelease, 160);
    send(QEvent::MouseMove, 80); // no button held: no change
    EXPECT_EQ(FWindow->MachinePage().JogFeed, 3000);
    const QImage painted = slider->grab().toImage();
    EXPECT_EQ(painted.pixelColor(3, 10), QColor(0, 120, 255));     // the bar reaches the knob
    EXPECT_EQ(painted.pixelColor(155, 10), QColor(255, 255, 255)); // the knob at the right end
    EXPECT_EQ(painted.pixelColor(1, 10), QColor(40, 40, 40));
    QTest::mousePress(Control<TFlatButton>(*FWindow, "JogXPlusButton"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(Control<TFlatButton>(*FWindow, "JogXPlusButton"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(ReceivedWhenComplete("$J=G91 X1000 F3000\r\n!\r\n"), "$J=G91 X1000 F3000\r\n!\r\n");

    // Buttons with their follow-up "?", and the command lines exactly as typed.
    struct TCommandCase {
        std::function<void()> Press;
        std::string Expected;
    };
    Control<QLineEdit>(*FWindow, "CommandEdit")->setText(QStringLiteral(" g0 x1 "));
    // One "?" per character outside ASCII, also for one that takes two UTF-16 units.
    Control<QLineEdit>(*FWindow, "ProbeEdit")->setText(QStringLiteral("G38.2 Z-20 F100 ;\u00e4\U0001F600"));
    const std::vector<TCommandCase> commands = {
        {[this] { FWindow->HomeMachine(); }, "$H\r\n?\r\n"},
        {[this] { FWindow->ZeroAllAxes(); }, "G10 L20 P0 X0 Y0 Z0\r\n?\r\n"},
        {[this] { FWindow->ZeroZAxis(); }, "G10 L20 P0 Z0\r\n?\r\n"},
        {[this] { FWindow->UnlockMachine(); }, "$X\r\n?\r\n"},
        {[this] { FWindow->SendCommandLine(); }, " g0 x1 \r\n"},
        {[this] { FWindow->Probe(); }, "G38.2 Z-20 F100 ;??\r\n"},
        // No work surface under the probe: the probing move fails and nothing follows it.
        {[this] { FWindow->ProbeAndZero(); }, "G38.2 Z-20 F100\r\n"},
    };
    for (const TCommandCase& c : commands) {
        FWindow->RunHandler(c.Press);
        EXPECT_EQ(ReceivedWhenComplete(c.Expected), c.Expected);
    }
    EXPECT_TRUE(FWindow->Homing());
}

INSTANTIATE_TEST_SUITE_P(Firmware, ProgramWindow,
                         ::testing::Values(TSimFirmware::FluidNC, TSimFirmware::Grbl), [](const auto& info) {
                             return info.param == TSimFirmware::Grbl ? "Grbl" : "FluidNC";
                         });

// The program list draws itself from the model: rows done in lime, the current row grey with
// yellow text, the rest white, on black.
TEST(ProgramList, RowsAreDrawnByTheirState)
{
    TGCodeProgram program;
    for (int i = 0; i < 5; ++i)
        program.Append("G1 X" + std::to_string(i) + " Y888888");
    TGCodeListModel model;
    QListView view;
    model.AttachTo(view);
    model.SetProgram(&program);
    model.SetCurrentLine(2);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.visualRect(model.index(1)).height(), 15);
    const QImage image = view.viewport()->grab().toImage();
    auto rowHas = [&](int row, const std::function<bool(const QColor&)>& test) {
        const QRect rect = view.visualRect(model.index(row));
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (test(image.pixelColor(x, y))) return true;
        return false;
    };
    auto lime = [](const QColor& c) { return c.green() > 200 && c.red() < 80 && c.blue() < 80; };
    auto white = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    auto yellow = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() < 80; };
    const QRect current = view.visualRect(model.index(2));
    EXPECT_EQ(image.pixelColor(current.right() - 1, current.top() + 1), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(current.right() - 1, current.top() + 16), QColor(0, 0, 0));
    EXPECT_TRUE(rowHas(1, lime));
    EXPECT_FALSE(rowHas(1, white));
    EXPECT_TRUE(rowHas(2, yellow));
    EXPECT_TRUE(rowHas(3, white));
    EXPECT_FALSE(rowHas(3, lime));
    // Text starts 4 pixels in and 2 down: the strips left of and above it keep the background.
    const QRect ahead = view.visualRect(model.index(3));
    for (int y = ahead.top(); y <= ahead.bottom(); ++y)
        for (int x = ahead.left(); x < ahead.left() + 4; ++x)
            ASSERT_EQ(image.pixelColor(x, y), QColor(0, 0, 0)) << x << "," << y;
    for (int x = ahead.left(); x <= ahead.right(); ++x)
        ASSERT_EQ(image.pixelColor(x, ahead.top()), QColor(0, 0, 0)) << x;
}

} // namespace
