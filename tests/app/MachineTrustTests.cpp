// Trust at the machine, against the simulator: a reconnect keeps the controller's work zero and
// its lock, "Probe + Zero" sets a zero only after a reported touch, and a lost link or a STOP
// shows.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "SimLineClient.h"
#include "WindowAgainstSimulator.h"
#include "app/SettingsFile.h"
#include "controller/JobJournal.h"
#include "controls/PanelButton.h"
#include "support/WidgetLookup.h"

namespace {

class MachineTrust : public TWindowAgainstSimulator
{
  protected:
    QString Console() const { return Control<QPlainTextEdit>(*FWindow, "Console")->toPlainText(); }
    QString ConnectCaption() const { return Control<TPanelButton>(*FWindow, "ConnectButton")->text(); }

    // The controller's stored offsets and probe result, asked by a second client of its own.
    std::vector<std::string> OffsetListing()
    {
        TSimLineClient client(FSim->Port());
        client.Send("$#\n");
        std::vector<std::string> lines;
        while (const std::optional<std::string> line = client.ReadLine(20)) {
            if (*line == "ok") break;
            lines.push_back(*line);
        }
        return lines;
    }
    std::string G54() { return OffsetListing().at(0); }
    std::string StateOfController()
    {
        // Grbl greets a new client first; the report is the first line that begins with "<".
        TSimLineClient client(FSim->Port());
        client.Send("?");
        while (const std::optional<std::string> line = client.ReadLine(20))
            if (line->starts_with("<")) return *line;
        return {};
    }
    void Command(const std::string& line)
    {
        FWindow->RunHandler([&] { FWindow->SendTypedLine(QString::fromStdString(line)); });
    }
    void WaitForAnswers()
    {
        ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    }
    void PressConnect()
    {
        FWindow->RunHandler([this] { FWindow->ToggleConnection(); });
        Control<QTimer>(*FWindow, "StatusPollTimer")->stop(); // no poll bytes in what the simulator records
    }
};

// The user's zero at X11.302 Y7.542 survives closing and opening the link and a dropped link:
// the controller keeps it, and no reconnect sends the unlock or the zero again.
TEST_F(MachineTrust, AReconnectKeepsTheWorkZeroTheControllerHolds)
{
    // The connect brings 6 answers and the two lines below 2 more; then the link drops.
    OpenWindow({"--fast", "--drop-after", "8"});
    EXPECT_EQ(G54(), "[G54:0.000,0.000,0.000]"); // the plain first connect zeroed at the origin
    Command("G0 X11.302 Y7.542");
    Command("G10 L20 P0 X0 Y0");
    ASSERT_TRUE(WaitUntil([this] { return ConnectCaption() == QStringLiteral("Open LAN"); }));
    EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("LAN ERROR"));
    RawReceived();

    PressConnect(); // one press connects again
    ASSERT_TRUE(FWindow->ControllerConnected());
    WaitForAnswers();
    EXPECT_EQ(RawReceivedWhenComplete(9), "$I\n$$\r\n??\r\n");
    EXPECT_TRUE(Console().contains(
        QStringLiteral("Nullpunkt und Sperre bleiben wie in der Steuerung: die Verbindung war verloren")));
    EXPECT_EQ(G54(), "[G54:11.302,7.542,0.000]");

    // Closed by the user and opened again: still the same zero.
    FWindow->RunHandler([this] { FWindow->ToggleConnection(); });
    EXPECT_EQ(ConnectCaption(), QStringLiteral("Open LAN"));
    RawReceived();
    PressConnect();
    WaitForAnswers();
    EXPECT_EQ(RawReceivedWhenComplete(9), "$I\n$$\r\n??\r\n");
    EXPECT_TRUE(Console().contains(
        QStringLiteral("Nullpunkt und Sperre bleiben wie in der Steuerung: erneute Verbindung")));
    EXPECT_EQ(G54(), "[G54:11.302,7.542,0.000]");
}

struct TLockedCase {
    const char* Name;
    TSimFirmware Firmware;
};

// A controller that starts locked stays locked: no "$X" and no zero, and the console says why.
TEST_F(MachineTrust, ALockedControllerStaysLocked)
{
    for (const TSimFirmware firmware : {TSimFirmware::FluidNC, TSimFirmware::Grbl}) {
        SCOPED_TRACE(firmware == TSimFirmware::Grbl ? "Grbl" : "FluidNC");
        FWindow.reset();
        FSim.reset();
        FSeen = 0;
        OpenWindow(SimOptions(firmware, {"--fast", "--alarm-at-start", "--greeting-delay-ms", "0"}));
        const std::string received = RawReceivedWhenComplete(9);
        EXPECT_EQ(received.find("$X"), std::string::npos) << received;
        EXPECT_EQ(received.find("G10"), std::string::npos) << received;
        EXPECT_TRUE(Console().contains(
            QStringLiteral("Nullpunkt und Sperre bleiben wie in der Steuerung: die Steuerung meldet Alarm")))
            << Console().toStdString();
        EXPECT_TRUE(StateOfController().starts_with("<Alarm|"));
        // The state shows red once the poll brings the report.
        FWindow->RunHandler([this] { FWindow->PollStatus(); });
        QLabel* state = Control<QLabel>(*FWindow, "StateLabel");
        ASSERT_TRUE(WaitUntil([state] { return state->text() == QStringLiteral("Alarm"); }));
        EXPECT_EQ(state->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }
}

// Without the connect's zero chosen, even a first connect leaves zero and lock alone; the choice
// is written to the settings only once changed.
TEST_F(MachineTrust, TheConnectZeroIsAChoiceWrittenOnlyWhenChanged)
{
    OpenWindow({"--fast"}, "[LAN]\nZeroOnConnect=0\n");
    EXPECT_EQ(RawReceivedWhenComplete(9), "$I\n$$\r\n??\r\n");
    EXPECT_TRUE(Console().contains(QStringLiteral("beim Verbinden nicht nullen (Einstellung)")));
    QCheckBox* check = Control<QCheckBox>(*FWindow, "ZeroOnConnectCheck");
    EXPECT_FALSE(check->isChecked());
    const std::string ini = FDir.filePath(QStringLiteral("MavlekCNC.ini")).toStdString();
    check->click();
    EXPECT_NE(ReadWholeFile(ini).find("ZeroOnConnect=1"), std::string::npos);
}

struct TProbeCase {
    const char* Name;
    std::vector<std::string> SimOptions;
    const char* Thickness;
    std::string Sent;    // what the controller receives after the button
    const char* Console; // a line the console shows
    std::string G54;     // the zero afterwards
    bool Red;            // the message is a failure
};

// "Probe + Zero" against the simulator: the zero only after the reported touch, at the plate's
// thickness, and nothing after a failed probe.
TEST_F(MachineTrust, ProbeAndZeroChecksEachStep)
{
    const std::vector<TProbeCase> cases = {
        {"touch at machine Z -3 on a 2 mm plate",
         {"--fast", "--probe-z", "-3"},
         "2",
         "G38.2 Z-20 F100\r\nG10 L20 P0 Z2\r\nG0 Z7\r\n?\r\n",
         "Z-Nullpunkt gesetzt: Berührung bei Maschinen-Z -3, Plattendicke 2 mm",
         "[G54:0.000,0.000,-5.000]",
         false},
        {"no touch within the travel (ALARM:5)",
         {"--fast"},
         "0",
         "G38.2 Z-20 F100\r\n",
         "Antasten fehlgeschlagen, kein Nullpunkt gesetzt: ALARM:5 (keine Berührung) bei G38.2 Z-20 F100",
         "[G54:0.000,0.000,0.000]",
         true},
        {"the probe already in contact (ALARM:4)",
         {"--fast", "--probe-z", "1"},
         "0",
         "G38.2 Z-20 F100\r\n",
         "Antasten fehlgeschlagen, kein Nullpunkt gesetzt: ALARM:4 (Taster war schon ausgelöst) bei G38.2 "
         "Z-20 F100",
         "[G54:0.000,0.000,0.000]",
         true},
    };
    for (const TProbeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FWindow.reset();
        FSim.reset();
        FSeen = 0;
        OpenWindow(c.SimOptions);
        RawReceivedWhenComplete(9);
        QLineEdit* thickness = Control<QLineEdit>(*FWindow, "PlateThicknessEdit");
        thickness->setText(QString::fromLatin1(c.Thickness));
        emit thickness->editingFinished();
        FWindow->RunHandler([this] { FWindow->ProbeAndZero(); });
        EXPECT_EQ(RawReceivedWhenComplete(c.Sent.size(), 300), c.Sent);
        ASSERT_TRUE(WaitUntil([&] { return Console().contains(QString::fromUtf8(c.Console)); }))
            << Console().toStdString();
        EXPECT_EQ(G54(), c.G54);
        if (c.Red) {
            EXPECT_EQ(Control<QLabel>(*FWindow, "StateLabel")->palette().color(QPalette::WindowText),
                      QColor(255, 0, 0));
        }
        // The thickness is kept in the settings only when it differs from the default.
        const std::string ini = ReadWholeFile(FDir.filePath(QStringLiteral("MavlekCNC.ini")).toStdString());
        EXPECT_EQ(ini.find("PlateThickness") != std::string::npos, std::string(c.Thickness) != "0") << ini;
    }
}

struct TCornerCase {
    const char* Name;
    const char* Depth; // the plate's Y size as typed
    std::string Sent;  // what the controller receives after the button
    const char* Console;
    std::string G54;
};

// The corner probe against the simulator's touch plate (X 10..40, Y 20..50, top at machine Z -30,
// 5 mm thick on the work) with a 6 mm tool standing above the plate's middle: the zero lands on
// the work's corner at machine X10 Y20 Z-35. With a plate depth typed far too small the tool is
// lowered beside the Y edge onto the plate, the Y probe starts in contact (ALARM:4), and nothing
// is set although Z and X had touched.
TEST_F(MachineTrust, ACornerProbeSetsTheZeroAtTheWorksCornerOnlyWhenEveryStepTouched)
{
    const std::string start =
        "?\r\nG38.2 Z-40 F100\r\nG53 G0 Z-25\r\nG53 G0 X2\r\nG53 G0 Z-32.5\r\nG38.2 X25 "
        "F100\r\nG53 G0 X2\r\nG53 G0 Z-25\r\n";
    const std::vector<TCornerCase> cases = {
        {"every step touches", "30",
         start + "G53 G0 X25 Y12\r\nG53 G0 Z-32.5\r\nG38.2 Y35 F100\r\nG53 G0 Y12\r\nG53 G0 Z-25\r\n"
                 "G10 L20 P0 X15 Y-8 Z10\r\n?\r\n",
         "Nullpunkt an der Ecke gesetzt: Berührungen Z -30 (Oberseite), X 7, Y 17; Nullpunkt bei Maschinen-X "
         "10 "
         "Y 20 Z -35",
         "[G54:10.000,20.000,-35.000]"},
        {"the Y probe starts on the plate (ALARM:4)", "4",
         start + "G53 G0 X25 Y25\r\nG53 G0 Z-32.5\r\nG38.2 Y35 F100\r\n",
         "Antasten fehlgeschlagen, kein Nullpunkt gesetzt: ALARM:4 (Taster war schon ausgelöst) bei G38.2 "
         "Y35 "
         "F100",
         "[G54:0.000,0.000,0.000]"},
    };
    for (const TCornerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FWindow.reset();
        FSim.reset();
        FSeen = 0;
        OpenWindow({"--fast", "--probe-plate", "10,20,40,50,-30", "--tool-diameter", "6"});
        Command("G0 X25 Y35 Z-20");
        WaitForAnswers();
        RawReceived();
        const auto type = [this](const char* name, const char* text) {
            QLineEdit* edit = Control<QLineEdit>(*FWindow, name);
            edit->setText(QString::fromLatin1(text));
            emit edit->editingFinished();
        };
        type("ProbeAndZeroEdit", "G38.2 Z-40 F100");
        type("PlateThicknessEdit", "5");
        type("TouchPlateWidthEdit", "30");
        type("TouchPlateDepthEdit", c.Depth);
        type("ToolDiameterEdit", "6");
        FWindow->RunHandler([this] { FWindow->ProbeCorner(); });
        EXPECT_EQ(RawReceivedWhenComplete(c.Sent.size(), 300), c.Sent);
        ASSERT_TRUE(WaitUntil([&] { return Console().contains(QString::fromUtf8(c.Console)); }))
            << Console().toStdString();
        EXPECT_EQ(G54(), c.G54);
        // The plate's entries went into the settings as they were changed; the corner kept its
        // default and is not written.
        const std::string ini = ReadWholeFile(FDir.filePath(QStringLiteral("MavlekCNC.ini")).toStdString());
        EXPECT_NE(ini.find("[Probe]\nPlateThickness=5\nPlateWidth=30\nPlateDepth=" + std::string(c.Depth) +
                           "\nToolDiameter=6\n"),
                  std::string::npos)
            << ini;
        EXPECT_EQ(ini.find("Corner"), std::string::npos) << ini;
    }
}

// At the tool-change hold the new tool, 7.5 mm longer, is measured on the fixed plate (machine
// X100 Y50, probing down from Z-30 onto the simulator's surface at Z-40): the G54 Z offset moves
// up by exactly 7.5 mm, and "Resume" first brings the machine back over where it stood, at the
// same height of the tool's tip, before the job goes on.
TEST_F(MachineTrust, AToolChangeMeasuresTheNewToolAndReturnsBeforeGoingOn)
{
    OpenWindow({"--fast", "--probe-z", "-40", "--tool-length", "2=7.5"},
               "[ToolSetter]\nPosition=100 50 -30\n");
    EXPECT_EQ(Control<QLineEdit>(*FWindow, "ToolSetterEdit")->text(), QStringLiteral("100 50 -30"));
    RawReceived();
    // The reference, with the tool of the job's start.
    FWindow->RunHandler([this] { FWindow->MeasureToolLength(); });
    const std::string reference =
        "?\r\nG53 G0 Z-30\r\nG53 G0 X100 Y50\r\nG38.2 Z-60 F100\r\nG53 G0 Z-30\r\n?\r\n";
    EXPECT_EQ(RawReceivedWhenComplete(reference.size(), 300), reference);
    ASSERT_TRUE(WaitUntil([this] {
        return Console().contains(
            QStringLiteral("Referenz des Werkzeugs gemessen: Berührung bei Maschinen-Z -40"));
    })) << Console().toStdString();
    EXPECT_EQ(G54(), "[G54:0.000,0.000,0.000]");
    RawReceivedWhenComplete(3); // the "$#" of the question above

    Load("G0 X10 Y10 Z-20\nT2\nM6\nG1 X20 F300\n");
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().ToolChangeHeld(); }));
    WaitForAnswers();
    EXPECT_EQ(RawReceived(), "G0 X10 Y10 Z-20\r\nT2\r\n");

    FWindow->RunHandler([this] { FWindow->MeasureToolLength(); });
    const std::string measure =
        "?\r\nG53 G0 Z-30\r\nG53 G0 X100 Y50\r\nG38.2 Z-60 F100\r\nG53 G0 Z-30\r\nG10 L20 P0 Z-37.5\r\n?\r\n";
    EXPECT_EQ(RawReceivedWhenComplete(measure.size(), 300), measure);
    ASSERT_TRUE(WaitUntil([this] {
        return Console().contains(
            QStringLiteral("Werkzeuglänge gemessen: Berührung bei Maschinen-Z -32.5, 7.5 mm "
                           "länger als das vorige Werkzeug"));
    })) << Console().toStdString();
    EXPECT_EQ(G54(), "[G54:0.000,0.000,7.500]");
    RawReceivedWhenComplete(3);
    EXPECT_TRUE(FWindow->Runner().ToolChangeHeld());

    // Resume: back over X10 Y10, down to machine Z -12.5 (the tip where it was, work Z -20), then
    // the tool change line and the rest of the job.
    FWindow->RunHandler([this] { FWindow->ResumeJob(); });
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    const std::string resumed = "G53 G0 Z-12.5\r\nG53 G0 X10 Y10\r\nG53 G0 Z-12.5\r\nM6\r\nG1 X20 F300\r\n";
    EXPECT_EQ(RawReceivedWhenComplete(resumed.size()), resumed);
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("Fertig"));
    const std::string state = StateOfController();
    EXPECT_TRUE(state.starts_with("<Idle|MPos:20.000,10.000,-12.500|")) << state;
}

// After STOP during a move the controller is locked: the state is red, the console says so, and
// the status bar no longer shows an old tool change text.
TEST_F(MachineTrust, StopShowsTheAlarm)
{
    OpenWindow({});
    Load("G1 X200 F100\nM6 T2\nG1 X0\n");
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return StateOfController().starts_with("<Run|"); }));
    FWindow->RunHandler([this] { FWindow->EmergencyStop(); });
    EXPECT_TRUE(Console().contains(QStringLiteral("STOP: Soft-Reset gesendet")));
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("STOP"));
    Control<QTimer>(*FWindow, "StatusPollTimer")->start();
    QLabel* state = Control<QLabel>(*FWindow, "StateLabel");
    ASSERT_TRUE(WaitUntil([state] { return state->text() == QStringLiteral("Alarm"); }));
    EXPECT_EQ(state->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(Console().contains(QStringLiteral("Steuerung im Alarm")));
}

// A lost link leaves the readout marked stale with the age of the last report.
TEST_F(MachineTrust, ALostLinkMarksTheReadoutStale)
{
    OpenWindow({"--fast", "--drop-after", "7"});
    Control<QTimer>(*FWindow, "StatusPollTimer")
        ->start(); // a report comes, then the link drops with the next line
    QLabel* age = Control<QLabel>(*FWindow, "ReportAgeLabel");
    ASSERT_TRUE(WaitUntil([age] { return age->text().isEmpty() && age->isVisible(); }));
    ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    Command("G0 X1");
    ASSERT_TRUE(WaitUntil([this] { return ConnectCaption() == QStringLiteral("Open LAN"); }));
    ASSERT_TRUE(WaitUntil(
        [age] { return age->text().startsWith(QStringLiteral("veraltet: letzter Statusbericht vor")); }));
    EXPECT_FALSE(Control<QLineEdit>(*FWindow, "PositionXEdit")->isEnabled());
}

// Every text the state label shows fits into it, and the label stays clear of the view buttons:
// the controller's states, and the longest texts the program writes there, at the window's own
// size and at 1280x720.
TEST_F(MachineTrust, TheStateLabelIsNeverCutOffUnderTheViewButtons)
{
    CreateWindow(TWindowSettings{});
    const QStringList texts = {
        QStringLiteral("Idle"),
        QStringLiteral("Run"),
        QStringLiteral("Jog"),
        QStringLiteral("Home"),
        QStringLiteral("Check"),
        QStringLiteral("Sleep"),
        QStringLiteral("Alarm"),
        QStringLiteral("Hold:0"),
        QStringLiteral("Hold:1"),
        QStringLiteral("Door:1"),
        QStringLiteral("Door:3"),
        QStringLiteral("Lade G-Code..."),
        QStringLiteral("Erzeuge Vorschau..."),
        QStringLiteral("Antasten fehlgeschlagen"),
        QStringLiteral("Werkzeugwechsel in Zeile 12345: Werkzeug T12 einsetzen, dann \"Resume\""),
        QStringLiteral("error:20 in Zeile 12345 (Datei-Zeile 12345)")};
    QLabel* state = Control<QLabel>(*FWindow, "StateLabel");
    const QSize defaultSize = FWindow->size();
    for (const QSize size : {defaultSize, QSize(1280, 720)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        FWindow->resize(size);
        QTest::qWait(20);
        // The window takes both sizes whole; its width is what the top row has to share.
        ASSERT_EQ(FWindow->width(), size.width());
        ASSERT_EQ(FWindow->height(), size.height());
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            state->setText(text);
            QTest::qWait(20); // the layout settles
            QApplication::processEvents();
            const QRect room = state->contentsRect();
            const QFontMetrics metrics(state->font());
            if (!text.contains(QLatin1Char(' '))) {
                EXPECT_LE(metrics.horizontalAdvance(text), room.width());
            } else {
                // A text with blanks may wrap, but every line of it must show in full.
                const QRect needed = metrics.boundingRect(room, Qt::TextWordWrap, text);
                EXPECT_LE(needed.width(), room.width());
                EXPECT_LE(needed.height(), room.height());
            }
            const QRect label(state->mapTo(FWindow.get(), QPoint(0, 0)), state->size());
            for (const char* name :
                 {"TopViewButton", "ZoomButton", "IsometricViewButton", "FrontViewButton"}) {
                QWidget* button = Control<QWidget>(*FWindow, name);
                const QRect buttonRect(button->mapTo(FWindow.get(), QPoint(0, 0)), button->size());
                EXPECT_FALSE(label.intersects(buttonRect)) << name;
                EXPECT_TRUE(button->isVisible()) << name;
            }
        }
    }
}

// The program of the resume tests and what going on before its line 9 (counted from 1) sends: the
// modal words, a retract, a rapid above the point before it, the plunge, then the rest.
const char* const ResumeProgram =
    "G21\nG90\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F300\nG1 X1\nG1 X2\nG1 X3\nG1 X4\nG1 X5\n"
    "G1 X6\nG0 Z5\n";
const std::vector<std::string> ResumeLines = {"G21",   "G90",   "G0 Z5", "G0 X0 Y0", "G1 Z-1 F300", "G1 X1",
                                              "G1 X2", "G1 X3", "G1 X4", "G1 X5",    "G1 X6",       "G0 Z5"};

// The link drops after line 8 of the job: the next connect keeps the zero, offers to go on from
// line 9 with the preamble shown, and sends the preamble and the rest.
TEST_F(MachineTrust, ABrokenJobGoesOnAfterTheReconnect)
{
    // The connect brings 6 answers, the job's first 8 lines 8 more; then the link drops.
    OpenWindow({"--fast", "--drop-after", "14"});
    Load(ResumeProgram);
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return ConnectCaption() == QStringLiteral("Open LAN"); }));
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    EXPECT_NE(ReadWholeFile(Path("MavlekCNC.job")).find("NextLine=8\nState=interrupted\n"), std::string::npos)
        << ReadWholeFile(Path("MavlekCNC.job"));
    RawReceived();

    FDialogs.ConfirmAnswers.push_back(true);
    PressConnect();
    ASSERT_EQ(FDialogs.Questions.size(), 1u);
    const QString question = FDialogs.Questions.back();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Der letzte Auftrag wurde vor Zeile 9 unterbrochen "
                                                   "(Verbindung unterbrochen in Zeile 9")))
        << question.toStdString();
    EXPECT_TRUE(
        question.contains(QStringLiteral("Vorher wird gesendet:\n    G21\n    G90\n    G0 Z5\n    G0 X3 "
                                         "Y0\n    G1 Z-1 F300\n")))
        << question.toStdString();
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    const std::string expected = "$I\n$$\r\n??\r\nG21\r\nG90\r\nG0 Z5\r\nG0 X3 Y0\r\nG1 Z-1 F300\r\n"
                                 "G1 X4\r\nG1 X5\r\nG1 X6\r\nG0 Z5\r\n";
    EXPECT_EQ(RawReceivedWhenComplete(expected.size()), expected);
    EXPECT_TRUE(Console().contains(
        QStringLiteral("Nullpunkt und Sperre bleiben wie in der Steuerung: ein Auftrag wurde unterbrochen")));
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("Fertig"));
    EXPECT_NE(ReadWholeFile(Path("MavlekCNC.job")).find("State=ended"), std::string::npos);
}

// The sender is killed (SIGKILL) in the middle of a job: its journal, at most a second old, names
// the program and its first unanswered line. The window started afterwards loads that program on
// its first connect, keeps the controller's zero, and goes on from there. (The window cannot be
// killed inside a test, so the command-line sender, which keeps the same journal, is.)
TEST_F(MachineTrust, AJobOfAKilledSenderGoesOnInTheWindow)
{
    const std::string program = WriteFile("program.nc", ResumeProgram);
    const std::string journal = Path("MavlekCNC.job");
    {
        // Each move takes its time: 1 mm at 300 mm/min is a second at a fifth of the pace.
        TSimProcess slow({"--planner-depth", "1", "--time-scale", "0.2"});
        TToolProcess sender(MAVLEK_SEND_PATH, {program, "--host", "127.0.0.1", "--port",
                                               std::to_string(slow.Port()), "--journal", journal});
        ASSERT_TRUE(WaitFor([&] {
            const std::optional<TJobRecord> record = TJobJournal::Read(journal);
            return record && record->NextLine >= 6;
        }));
        sender.Signal(SIGKILL);
        EXPECT_EQ(sender.Wait().ExitCode, 128 + SIGKILL);
    }
    const std::string written = ReadWholeFile(journal);
    ASSERT_NE(written.find("Program=" + program + "\n"), std::string::npos) << written;
    ASSERT_NE(written.find("State=running\n"), std::string::npos) << written;
    const std::size_t next = TJobJournal::Read(journal)->NextLine;
    ASSERT_GE(next, 6u);
    ASSERT_LT(next, ResumeLines.size());

    FDialogs.ConfirmAnswers.push_back(true);
    OpenWindow({"--fast"});
    ASSERT_EQ(FDialogs.Questions.size(), 1u);
    const QString question = FDialogs.Questions.back();
    EXPECT_TRUE(
        question.startsWith(QStringLiteral("Der letzte Auftrag wurde vor Zeile %1 unterbrochen (Programm "
                                           "beendet).\nAb Zeile %1 fortsetzen?")
                                .arg(next + 1)))
        << question.toStdString();
    EXPECT_EQ(Control<QListView>(*FWindow, "ProgramList")->model()->rowCount(), 12);
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Sending(); }));
    // What went out: the connect without zero and unlock, the preamble as the question showed
    // it, then the program from its first unanswered line.
    std::string expected = "$I\n$$\r\n??\r\n";
    const QStringList shown = question.section(QStringLiteral("Vorher wird gesendet:\n"), 1).split('\n');
    for (const QString& line : shown)
        if (line.startsWith(QStringLiteral("    "))) expected += line.mid(4).toStdString() + "\r\n";
    for (std::size_t line = next; line < ResumeLines.size(); ++line)
        expected += ResumeLines[line] + "\r\n";
    // The status poll runs while the program loads, so bare "?" bytes may come in between.
    const auto withoutPolls = [](std::string bytes) {
        std::erase(bytes, '?');
        return bytes;
    };
    EXPECT_EQ(withoutPolls(RawReceivedWhenComplete(expected.size())), withoutPolls(expected));
    EXPECT_TRUE(Console().contains(
        QStringLiteral("Nullpunkt und Sperre bleiben wie in der Steuerung: ein Auftrag wurde unterbrochen")));
    EXPECT_EQ(FWindow->StatusPanelText(2), QStringLiteral("Fertig"));
}

} // namespace
