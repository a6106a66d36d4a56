// The machine page's overrides, job time and keyboard jogging, driven for real: the main window
// on the X display, the simulator over TCP on 127.0.0.1 recording every byte it receives.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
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
#include "controller/ProgramTime.h"
#include "controller/TcpControllerLink.h"
#include "controls/FlatButton.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"
#include "views/View3D.h"

namespace {

// Moves of 1 mm at 600 mm/min: a tenth of a second each.
std::string Program(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "G1 X" + std::to_string(i + 1) + " F600\n";
    return text;
}

class PanelWindow : public TWindowAgainstSimulator
{
  protected:
    void Open(const std::vector<std::string>& options)
    {
        OpenWindow(options, "", true);
        if (HasFatalFailure()) return;
        Received();
    }

    // Gives the widget the keyboard focus. Without a window manager the window can lose its
    // activation to a display event, and focus only counts in the active window: activate again.
    bool Focus(QWidget* widget)
    {
        return WaitUntil([&] {
            if (!FWindow->isActiveWindow()) FWindow->activateWindow();
            if (QApplication::focusWidget() != widget) widget->setFocus();
            return QApplication::focusWidget() == widget;
        });
    }

    // What the simulator received since the last call.
    std::string Received() { return RawReceived(); }
    // Waits until `expected` has arrived (and a little longer, so that more shows too).
    std::string ReceivedWhenComplete(const std::string& expected)
    {
        return RawReceivedWhenComplete(expected.size());
    }

    TMachinePage& Page() { return FWindow->MachinePage(); }
};

TEST_F(PanelWindow, OverrideButtonsSendTheirByteAndTheDisplayFollowsTheReport)
{
    Open({"--fast"});
    // Reports of the connect may already have shown the controller's overrides.
    EXPECT_TRUE(Control<QLabel>(Page(), "FeedOverrideLabel")->text() == QStringLiteral("Feed ---") ||
                Control<QLabel>(Page(), "FeedOverrideLabel")->text() == QStringLiteral("Feed 100%"))
        << Control<QLabel>(Page(), "FeedOverrideLabel")->text().toStdString();
    const std::pair<TFlatButton*, unsigned char> buttons[] = {
        {Control<TFlatButton>(Page(), "FeedMinus10Button"), 0x92},
        {Control<TFlatButton>(Page(), "FeedMinus1Button"), 0x94},
        {Control<TFlatButton>(Page(), "FeedResetButton"), 0x90},
        {Control<TFlatButton>(Page(), "FeedPlus1Button"), 0x93},
        {Control<TFlatButton>(Page(), "FeedPlus10Button"), 0x91},
        {Control<TFlatButton>(Page(), "RapidQuarterButton"), 0x97},
        {Control<TFlatButton>(Page(), "RapidHalfButton"), 0x96},
        {Control<TFlatButton>(Page(), "RapidFullButton"), 0x95},
        {Control<TFlatButton>(Page(), "SpindleMinus10Button"), 0x9B},
        {Control<TFlatButton>(Page(), "SpindleMinus1Button"), 0x9D},
        {Control<TFlatButton>(Page(), "SpindleResetButton"), 0x99},
        {Control<TFlatButton>(Page(), "SpindlePlus1Button"), 0x9C},
        {Control<TFlatButton>(Page(), "SpindlePlus10Button"), 0x9A},
    };
    std::string expected;
    for (const auto& [button, byte] : buttons) {
        QTest::mouseClick(button, Qt::LeftButton);
        expected += static_cast<char>(byte);
    }
    // One byte each, no line end, and nothing that awaits an answer.
    EXPECT_EQ(ReceivedWhenComplete(expected), expected);
    EXPECT_EQ(FWindow->Runner().Session().AwaitedCount(), 0u);

    // Feed 111 -> 121, rapid 25, spindle 111 -> 110: the labels show what the controller reports.
    QTest::mouseClick(Control<TFlatButton>(Page(), "FeedPlus10Button"), Qt::LeftButton);
    QTest::mouseClick(Control<TFlatButton>(Page(), "RapidQuarterButton"), Qt::LeftButton);
    QTest::mouseClick(Control<TFlatButton>(Page(), "SpindleMinus1Button"), Qt::LeftButton);
    Control<QTimer>(*FWindow, "StatusPollTimer")->start();
    ASSERT_TRUE(WaitUntil(
        [this] {
            return Control<QLabel>(Page(), "FeedOverrideLabel")->text() == QStringLiteral("Feed 121%");
        },
        30));
    EXPECT_EQ(Control<QLabel>(Page(), "FeedOverrideLabel")->text(), QStringLiteral("Feed 121%"));
    EXPECT_EQ(Control<QLabel>(Page(), "RapidOverrideLabel")->text(), QStringLiteral("Rapid 25%"));
    EXPECT_EQ(Control<QLabel>(Page(), "SpindleOverrideLabel")->text(), QStringLiteral("Spindle 110%"));
    // Reports without the field leave the values shown.
    FWindow->RunHandler([this] { FWindow->ParseIncomingLine(QStringLiteral("<Idle|WPos:0,0,0|FS:0,0>")); });
    EXPECT_EQ(Control<QLabel>(Page(), "FeedOverrideLabel")->text(), QStringLiteral("Feed 121%"));
}

TEST_F(PanelWindow, JobTimeIsShownWhileAJobRuns)
{
    // Real-time motion with one move planned at a time: the job takes a few seconds.
    Open({"--planner-depth", "1"});
    Load(Program(20));
    const std::shared_ptr<const TGCodeProgram> program = FWindow->Runner().Program();
    ASSERT_TRUE(WaitUntil([&] { return FWindow->ProgramTimeEstimate() != nullptr; }));
    EXPECT_NEAR(FWindow->ProgramTimeEstimate()->TotalSeconds(), 2.0, 1e-9);
    EXPECT_EQ(Control<QLabel>(Page(), "JobTimeLabel")->text(), QStringLiteral("Dauer ca. 0:00:02"));

    FWindow->RunHandler([this] { FWindow->StartJob(); });
    const QRegularExpression running(
        QStringLiteral("^Zeit \\d+:\\d\\d:\\d\\d \\| \\d+[.,]\\d Zeilen/s \\| Rest \\d+:\\d\\d:\\d\\d$"));
    ASSERT_TRUE(
        WaitUntil([&] { return running.match(Control<QLabel>(Page(), "JobTimeLabel")->text()).hasMatch(); }));
    EXPECT_TRUE(FWindow->Runner().Sending()) << Control<QLabel>(Page(), "JobTimeLabel")->text().toStdString();
    ASSERT_TRUE(WaitUntil([this] { return !FWindow->Runner().Sending(); }, 30));
    EXPECT_TRUE(FWindow->Runner().FinishedJob());
    // The last figures stay, without a time left.
    const QRegularExpression done(QStringLiteral("^Zeit \\d+:\\d\\d:\\d\\d \\| \\d+[.,]\\d Zeilen/s$"));
    EXPECT_TRUE(WaitUntil([&] {
        return done.match(Control<QLabel>(Page(), "JobTimeLabel")->text()).hasMatch();
    })) << Control<QLabel>(Page(), "JobTimeLabel")->text().toStdString();
}

TEST_F(PanelWindow, KeysJogWhileTheViewOrTheJogPanelHasTheFocus)
{
    Open({"--fast"});
    TView3D* view = Control<TView3D>(Page(), "View3D");
    ASSERT_TRUE(Focus(view));

    const struct {
        Qt::Key Key;
        const char* Jog;
    } keys[] = {
        {Qt::Key_Right, "$J=G91 X1000 F450\r\n"},  {Qt::Key_Left, "$J=G91 X-1000 F450\r\n"},
        {Qt::Key_Up, "$J=G91 Y1000 F450\r\n"},     {Qt::Key_Down, "$J=G91 Y-1000 F450\r\n"},
        {Qt::Key_PageUp, "$J=G91 Z1000 F450\r\n"}, {Qt::Key_PageDown, "$J=G91 Z-1000 F450\r\n"},
    };
    for (const auto& k : keys) {
        QTest::keyPress(view, k.Key);
        EXPECT_EQ(ReceivedWhenComplete(k.Jog), k.Jog);
        EXPECT_TRUE(Page().KeyboardJogButton() != nullptr);
        // The repeats of a held key neither jog again nor stop.
        QKeyEvent repeatRelease(QEvent::KeyRelease, k.Key, Qt::NoModifier, QString(), true);
        QKeyEvent repeatPress(QEvent::KeyPress, k.Key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(view, &repeatRelease);
        QApplication::sendEvent(view, &repeatPress);
        Pause(100);
        EXPECT_EQ(Received(), "");
        QTest::keyRelease(view, k.Key);
        EXPECT_EQ(ReceivedWhenComplete("!\r\n"), "!\r\n");
    }

    // The jog panel itself, with the feed of the slider.
    Page().JogFeed = 1200;
    QWidget* jogPanel = Control<QWidget>(Page(), "JogPanel");
    ASSERT_TRUE(Focus(jogPanel));
    QTest::keyPress(jogPanel, Qt::Key_Down);
    EXPECT_EQ(ReceivedWhenComplete("$J=G91 Y-1000 F1200\r\n"), "$J=G91 Y-1000 F1200\r\n");
    // The focus leaves while the key is held: its release is never seen here, so the jog ends now.
    Control<QLineEdit>(Page(), "CommandEdit")->setFocus();
    EXPECT_EQ(ReceivedWhenComplete("!\r\n"), "!\r\n");
    EXPECT_EQ(Page().KeyboardJogButton(), nullptr);
}

// The X server repeats a held key as a release and a press of the same time. When the press has
// not arrived as the release is read, neither is marked as a repeat: the pair must not stop the
// jog and start another. A release with no press after it stops, and another key then jogs.
TEST_F(PanelWindow, AReleaseFollowedAtOnceByAPressIsARepeat)
{
    Open({"--fast"});
    TView3D* view = Control<TView3D>(Page(), "View3D");
    ASSERT_TRUE(Focus(view));
    QTest::keyPress(view, Qt::Key_Right);
    EXPECT_EQ(ReceivedWhenComplete("$J=G91 X1000 F450\r\n"), "$J=G91 X1000 F450\r\n");
    for (int i = 0; i < 8; ++i) {
        QTest::keyRelease(view, Qt::Key_Right);
        QTest::keyPress(view, Qt::Key_Right);
        Pause(40); // the 25 Hz of a usual repeat rate
    }
    EXPECT_EQ(Received(), "");
    EXPECT_TRUE(Page().KeyboardJogButton() != nullptr);
    QTest::keyRelease(view, Qt::Key_Right);
    EXPECT_EQ(ReceivedWhenComplete("!\r\n"), "!\r\n");
    EXPECT_EQ(Page().KeyboardJogButton(), nullptr);

    // Letting one key go and pressing another at once: the first stops, the second jogs.
    QTest::keyPress(view, Qt::Key_Up);
    EXPECT_EQ(ReceivedWhenComplete("$J=G91 Y1000 F450\r\n"), "$J=G91 Y1000 F450\r\n");
    QTest::keyRelease(view, Qt::Key_Up);
    QTest::keyPress(view, Qt::Key_Left);
    const std::string expected = "!\r\n$J=G91 X-1000 F450\r\n";
    EXPECT_EQ(ReceivedWhenComplete(expected), expected);
    QTest::keyRelease(view, Qt::Key_Left);
    EXPECT_EQ(ReceivedWhenComplete("!\r\n"), "!\r\n");
}

// The same with the X server's own repeat of a key held for a second.
TEST_F(PanelWindow, AKeyHeldWithTheServersRepeatJogsOnce)
{
    Open({"--fast"});
    TView3D* view = Control<TView3D>(Page(), "View3D");
    ASSERT_TRUE(Focus(view));
    const auto run = [](const QStringList& command) {
        QProcess process;
        process.start(command.front(), command.mid(1));
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    ASSERT_TRUE(run({QStringLiteral("xset"), QStringLiteral("r"), QStringLiteral("rate"),
                     QStringLiteral("660"), QStringLiteral("25")}));
    ASSERT_TRUE(run({QStringLiteral("xdotool"), QStringLiteral("keydown"), QStringLiteral("Right")}));
    Pause(1000);
    ASSERT_TRUE(run({QStringLiteral("xdotool"), QStringLiteral("keyup"), QStringLiteral("Right")}));
    ASSERT_TRUE(WaitUntil([this] { return Page().KeyboardJogButton() == nullptr; }));
    Pause(300);
    EXPECT_EQ(Received(), "$J=G91 X1000 F450\r\n!\r\n");
}

TEST_F(PanelWindow, KeysDoNotJogFromATextBox)
{
    Open({"--fast"});
    // The command line: the keys move its cursor.
    ASSERT_TRUE(Focus(Control<QLineEdit>(Page(), "CommandEdit")));
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_PageUp})
        QTest::keyClick(Control<QLineEdit>(Page(), "CommandEdit"), key);
    // A position box inside the jog panel passes keys it does not use on to the panel.
    ASSERT_TRUE(Focus(Control<QLineEdit>(Page(), "PositionXEdit")));
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Left})
        QTest::keyClick(Control<QLineEdit>(Page(), "PositionXEdit"), key);
    Pause(200);
    EXPECT_EQ(Received(), "");
}

TEST_F(PanelWindow, KeysDoNotJogDuringAJob)
{
    Open({"--planner-depth", "1"});
    Load(Program(40));
    FWindow->RunHandler([this] { FWindow->StartJob(); });
    ASSERT_TRUE(WaitUntil([this] { return FWindow->Runner().CurrentLine() >= 2; }));
    TView3D* view = Control<TView3D>(Page(), "View3D");
    ASSERT_TRUE(Focus(view));
    Received();
    QTest::keyPress(view, Qt::Key_Right);
    Pause(200);
    QTest::keyRelease(view, Qt::Key_Right);
    Pause(200);
    ASSERT_TRUE(FWindow->Runner().Sending());
    const std::string received = Received();
    EXPECT_EQ(received.find("$J="), std::string::npos) << received;
    EXPECT_EQ(received.find('!'), std::string::npos) << received;
    EXPECT_EQ(Page().KeyboardJogButton(), nullptr);
    FWindow->RunHandler([this] { FWindow->EmergencyStop(); });
}

} // namespace
