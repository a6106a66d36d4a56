/*
 * Drives the main window through start-up and later actions, with every dialog answered by a
 * TScriptedUserDialogs. The Startup fixture gives each test a fresh temporary folder for the
 * settings file and a dialogs object. Tests queue one answer per modal dialog in DialogAnswers and
 * chosen names in FileAnswers, then read Messages, FileDialogStarts and the file on disk. Each
 * answer checks which dialog it received, so the order of DialogAnswers is the order in which the
 * dialogs must appear. TearDown fails a test whose dialogs recorded anything in Unexpected. Two
 * plain tests cover TFileFolders::KindOf and the disclaimer dialog.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/ConfigPage.h"
#include "app/DisclaimerDialog.h"
#include "app/DriverSelectDialog.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "app/UiLanguage.h"
#include "cam_page/CamPage.h"
#include "controller/ProgramRunner.h"
#include "controls/FlatButton.h"
#include "controls/PanelButton.h"
#include "controls/RoundGauge.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"

namespace {

// A missing file reads as an empty string.
std::string ReadAll(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const QString& path, const std::string& text)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << text;
}

// Answers for the start-up dialogs.
std::function<int(QDialog&)> AnswerDisclaimer(bool yes)
{
    // The returned answer checks that the dialog is the disclaimer and returns Accepted or
    // Rejected without showing it.
    return [yes](QDialog& d) {
        EXPECT_NE(dynamic_cast<TDisclaimerDialog*>(&d), nullptr) << "expected the disclaimer";
        return yes ? QDialog::Accepted : QDialog::Rejected;
    };
}

std::function<int(QDialog&)> AnswerDriverDialog(const char* choice, const QString& controller,
                                                const QString& board)
{
    // A null choice clicks Cancel. Otherwise the radio button with that object name is checked,
    // both address fields are filled and OK is clicked. The result comes from window->result(), so
    // it is whatever the clicked button set.
    return [=](QDialog& d) {
        auto* window = dynamic_cast<TDriverSelectDialog*>(&d);
        EXPECT_NE(window, nullptr) << "expected the driver dialog";
        // Stops on a wrong dialog before any findChild call is made on a null window.
        if (!window) return int(QDialog::Rejected);
        if (choice == nullptr) {
            window->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
            return window->result();
        }
        window->findChild<QRadioButton*>(QString::fromLatin1(choice))->setChecked(true);
        window->findChild<QLineEdit*>(QStringLiteral("ControllerAddressEdit"))->setText(controller);
        window->findChild<QLineEdit*>(QStringLiteral("DriverBoardAddressEdit"))->setText(board);
        window->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
        return window->result();
    };
}

class Startup : public ::testing::Test
{
  protected:
    // Removed together with its contents when the fixture is destroyed after each test.
    QTemporaryDir dir;
    TScriptedUserDialogs dialogs;
    // The settings file sits directly in the fixture's folder, which is also the folder given to
    // each TMainWindow.
    QString IniPath() const { return QDir(dir.path()).filePath(QStringLiteral("MavlekCNC.ini")); }

    void TearDown() override
    {
        // googletest evaluates the streamed message only when the check fails, so front() is
        // reached only when Unexpected is not empty.
        EXPECT_TRUE(dialogs.Unexpected.empty()) << dialogs.Unexpected.front().toStdString();
    }
};

TEST_F(Startup, DecliningTheDisclaimerEndsTheStartAndAsksAgainNextTime)
{
    dialogs.DialogAnswers.push_back(AnswerDisclaimer(false));
    {
        // The inner scope destroys the first window before the file is read and a second window is
        // built.
        TMainWindow window(dialogs, dir.path());
        EXPECT_TRUE(window.StartupDeclined());
    }
    // Only the disclaimer answer was queued and it has been used up, so a declined disclaimer asks
    // nothing further.
    EXPECT_TRUE(dialogs.DialogAnswers.empty());
    // The file was created with Accepted=0 even though the start was declined.
    EXPECT_NE(ReadAll(IniPath()).find("Accepted=0"), std::string::npos);

    // Next start: the disclaimer comes again; Yes stores 1 and the driver dialog follows.
    dialogs.DialogAnswers.push_back(AnswerDisclaimer(true));
    dialogs.DialogAnswers.push_back(
        AnswerDriverDialog("Tmc2209Choice", QStringLiteral("10.1.2.3"), QStringLiteral("10.1.2.4")));
    // Accepted=0 on disk means the disclaimer is asked again, followed by the driver dialog.
    TMainWindow window(dialogs, dir.path());
    EXPECT_FALSE(window.StartupDeclined());
    EXPECT_TRUE(dialogs.DialogAnswers.empty());
    const std::string text = ReadAll(IniPath());
    EXPECT_NE(text.find("Accepted=1"), std::string::npos);
    EXPECT_NE(text.find("Type=tmc_2209"), std::string::npos);
    EXPECT_NE(text.find("IP=10.1.2.3"), std::string::npos);
    EXPECT_NE(text.find("IP1=10.1.2.4"), std::string::npos);
    // The controller address shown in the window is the one just entered in the dialog.
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("ControllerAddressEdit"))->text(),
              QStringLiteral("10.1.2.3"));
    EXPECT_EQ(Control<QLabel>(window, "CurrentPanelTitle")->text(), QStringLiteral("TMC 2209 Power"));
    EXPECT_EQ(Control<QLabel>(window, "JogFeedLabel")->text(), QStringLiteral("F450"));
    // Plate width and depth come from the [Machine] creation values X=305 and Y=465.
    EXPECT_EQ(Control<QLineEdit>(window, "PlateWidthEdit")->text(), QStringLiteral("305"));
    EXPECT_EQ(Control<QLineEdit>(window, "PlateDepthEdit")->text(), QStringLiteral("465"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Mavlek CNC  V1.0 for FluidNC "));
}

TEST_F(Startup, StepDirHidesEverythingOfTheDriverBoard)
{
    dialogs.DialogAnswers.push_back(AnswerDisclaimer(true));
    dialogs.DialogAnswers.push_back(AnswerDriverDialog("StepDirChoice", "192.168.1.10", "192.168.1.11"));
    TMainWindow window(dialogs, dir.path());
    // show() is needed because isVisible() is false for every widget of a window that was never
    // shown; without it the checks below could not fail.
    window.show();
    EXPECT_EQ(window.Settings().DriverType, "stepdir");
    for (QWidget* w :
         {Control<QWidget>(window, "CurrentPanel"), Control<QWidget>(window, "DriverStatusPanel"),
          static_cast<QWidget*>(window.findChild<QLineEdit*>(QStringLiteral("DriverBoardAddressEdit"))),
          static_cast<QWidget*>(window.findChild<QCheckBox*>(QStringLiteral("DriverBoardLinkCheck"))),
          static_cast<QWidget*>(Control<TRoundGauge>(window, "TemperatureGaugeX")),
          static_cast<QWidget*>(Control<TRoundGauge>(window, "TemperatureGaugeZ")),
          static_cast<QWidget*>(Control<QLabel>(window, "TemperatureLabelY"))})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // Besides being hidden, the board link checkbox is left unchecked.
    EXPECT_FALSE(window.findChild<QCheckBox*>(QStringLiteral("DriverBoardLinkCheck"))->isChecked());
}

TEST_F(Startup, CancelledDriverDialogKeepsTheBoardControlsAndAsksAgain)
{
    dialogs.DialogAnswers.push_back(AnswerDisclaimer(true));
    // A null choice, so the answer clicks Cancel.
    dialogs.DialogAnswers.push_back(AnswerDriverDialog(nullptr, {}, {}));
    {
        TMainWindow window(dialogs, dir.path());
        window.show();
        // DriverType stays empty, and the panel keeps its generic title and the board controls.
        EXPECT_EQ(window.Settings().DriverType, "");
        EXPECT_EQ(Control<QLabel>(window, "CurrentPanelTitle")->text(), QStringLiteral("TMCxxxx Power"));
        EXPECT_TRUE(Control<QWidget>(window, "CurrentPanel")->isVisible());
        EXPECT_TRUE(window.findChild<QCheckBox*>(QStringLiteral("DriverBoardLinkCheck"))->isVisible());
    }
    // After a cancel, the file keeps an empty Type, Timeout=300 and the creation address.
    const std::string text = ReadAll(IniPath());
    EXPECT_NE(text.find("Type=\n"), std::string::npos);
    EXPECT_NE(text.find("Timeout=300"), std::string::npos);
    EXPECT_NE(text.find("IP=192.168.1.100"), std::string::npos) << "creation address kept";

    // Only the driver answer is queued: the first start stored Accepted=1, so the disclaimer is
    // not asked again, while the empty Type brings the driver dialog back.
    dialogs.DialogAnswers.push_back(AnswerDriverDialog("Tmc5160Choice", "1.2.3.4", "1.2.3.5"));
    TMainWindow again(dialogs, dir.path());
    EXPECT_EQ(Control<QLabel>(again, "CurrentPanelTitle")->text(), QStringLiteral("TMC 5160 Power"));
}

TEST_F(Startup, CurrentsBecomeLabelsAndPreparedCommands)
{
    const QString sep = QLocale::system().decimalPoint();
    // The file text below is written with the system locale's decimal separator, and the
    // expected-decimal environment variable must name that separator; under any other locale the
    // test stops here.
    ASSERT_EQ(sep, QString::fromLatin1(qgetenv("MAVLEK_EXPECT_DECIMAL")))
        << "test runs under the wrong locale";
    std::string s = sep.toStdString();
    // ZAmp 0.5625 and HoldYAmp 0.0625 are exact halves in milliamps; HoldZAmp is left out so that
    // it takes its read default.
    WriteAll(IniPath(), "[DRIVER]\nType=tmc_5160\n[TMCxxxx]\nXAmp=0" + s + "5\nYAmp=2" + s + "5\nZAmp=0" + s +
                            "5625\n[CURRENT]\nHoldXAmp=0" + s + "3\nHoldYAmp=0" + s +
                            "0625\n[Disclaimer]\nAccepted=1\n");
    TMainWindow window(dialogs, dir.path());
    // The labels show amps with two decimals, the locale's separator and a trailing A.
    EXPECT_EQ(Control<QLabel>(window, "RunCurrentLabelX")->text(), "0" + sep + "50A");
    EXPECT_EQ(Control<QLabel>(window, "RunCurrentLabelY")->text(), "2" + sep + "50A");
    EXPECT_EQ(Control<QLabel>(window, "HoldCurrentLabelX")->text(), "0" + sep + "30A");
    // PreparedCurrents holds run X, Y, Z and then hold X, Y, Z, each as a prefix plus the current
    // in milliamps: 0.5 A gives RX500 and 2.5 A gives RY2500.
    EXPECT_EQ(QString::fromStdString(window.PreparedCurrents()[0]), QStringLiteral("RX500"));
    EXPECT_EQ(QString::fromStdString(window.PreparedCurrents()[1]), QStringLiteral("RY2500"));
    EXPECT_EQ(QString::fromStdString(window.PreparedCurrents()[2]),
              QStringLiteral("RZ562")); // 562.5 mA rounds to even
    EXPECT_EQ(QString::fromStdString(window.PreparedCurrents()[3]), QStringLiteral("HX300"));
    EXPECT_EQ(QString::fromStdString(window.PreparedCurrents()[4]),
              QStringLiteral("HY62")); // 62.5 mA rounds to even
    EXPECT_EQ(QString::fromStdString(window.PreparedCurrents()[5]),
              QStringLiteral("HZ200")); // read default 0.2 A
}

TEST_F(Startup, ClosingSavesTheSettingsInTheLocalesForm)
{
    // Only the driver type, the accepted disclaimer and PageIndex are set, so all currents take
    // their read defaults.
    WriteAll(IniPath(), "[DRIVER]\nType=tmc_2209\n[Disclaimer]\nAccepted=1\n[GUI]\nPageIndex=1\n");
    {
        TMainWindow window(dialogs, dir.path());
        window.show();
        window.findChild<QLineEdit*>(QStringLiteral("ControllerAddressEdit"))
            ->setText(QStringLiteral("172.16.0.9"));
        // Closing the shown window triggers the save; the scope then destroys the window before
        // the file is read.
        window.close();
    }
    const std::string text = ReadAll(IniPath());
    const std::string sep = QLocale::system().decimalPoint().toStdString();
    EXPECT_NE(text.find("IP=172.16.0.9\n"), std::string::npos) << text;
    // XAmp and HoldXAmp are the read defaults 1.2 and 0.2, written with two decimals and the
    // locale's separator.
    EXPECT_NE(text.find("XAmp=1" + sep + "20\n"), std::string::npos) << text;
    EXPECT_NE(text.find("HoldXAmp=0" + sep + "20\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PageIndex=1\n"), std::string::npos) << "keys the save does not own are kept";
}

TEST_F(Startup, PanelsAndStreamingButtonsDoNothingBeforeTheLinkIsOpen)
{
    WriteAll(IniPath(), "[DRIVER]\nType=tmc_2209\n[Disclaimer]\nAccepted=1\n");
    TMainWindow window(dialogs, dir.path());
    window.show();
    // Waits until the window is mapped, so the simulated mouse events reach the buttons.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // -1 means that no program line is current.
    EXPECT_EQ(window.CurrentLine(), -1);
    for (const char* panel : {"JogPanel", "CommandPanel", "CurrentPanel"})
        EXPECT_FALSE(Control<QWidget>(window, panel)->isEnabled()) << panel;

    // The spies are attached before the clicks, so any signal the clicks emitted would be counted.
    QSignalSpy start(Control<TPanelButton>(window, "StartButton"), &TPanelButton::clicked);
    QSignalSpy pause(Control<TPanelButton>(window, "PauseButton"), &TPanelButton::clicked);
    QSignalSpy jogDown(Control<TFlatButton>(window, "JogXPlusButton"), &TFlatButton::OnMouseDown);
    QSignalSpy send(Control<TFlatButton>(window, "SendCommandButton"), &TFlatButton::OnClick);
    QTest::mouseClick(Control<TPanelButton>(window, "StartButton"), Qt::LeftButton);
    QTest::mouseClick(Control<TPanelButton>(window, "PauseButton"), Qt::LeftButton);
    QTest::mousePress(Control<TFlatButton>(window, "JogXPlusButton"), Qt::LeftButton);
    QTest::mouseRelease(Control<TFlatButton>(window, "JogXPlusButton"), Qt::LeftButton);
    QTest::mouseClick(Control<TFlatButton>(window, "SendCommandButton"), Qt::LeftButton);
    // None of the four buttons reports a click or a press while the link is closed.
    EXPECT_EQ(start.count() + pause.count() + jogDown.count() + send.count(), 0);

    // The console "Clear" works at any time.
    window.AppendConsole(QStringLiteral("line"));
    // The clear button is exempt: after its click the console text is empty.
    QTest::mouseClick(Control<TPanelButton>(window, "ClearConsoleButton"), Qt::LeftButton);
    EXPECT_TRUE(Control<QPlainTextEdit>(window, "Console")->toPlainText().isEmpty());
}

TEST_F(Startup, UnwritableSettingsFileIsReportedAndTheStartStops)
{
    // A folder that does not exist, so the settings file cannot be created in it.
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("no-such-folder"));
    TMainWindow window(dialogs, missing);
    EXPECT_TRUE(window.StartupFailed());
    // Exactly one message, and it names the settings file.
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_TRUE(dialogs.Messages[0].contains(QStringLiteral("MavlekCNC.ini")))
        << dialogs.Messages[0].toStdString();
}

// A settings file that is there but cannot be read may hold every setting of the machine: the
// start stops with a message naming it, and neither the start nor the close writes over it.
TEST_F(Startup, UnreadableSettingsFileIsReportedAndLeftAsItIs)
{
    // A folder at the settings path makes the file present but unreadable; the file inside lets
    // the test see that the folder was not replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("MavlekCNC.ini")));
    const QString inside = QDir(IniPath()).filePath(QStringLiteral("kept"));
    WriteAll(inside, "[LAN]\nPort=24\n");
    {
        TMainWindow window(dialogs, dir.path());
        EXPECT_TRUE(window.StartupFailed());
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_TRUE(dialogs.Messages[0].contains(IniPath())) << dialogs.Messages[0].toStdString();
        // Closing after a failed start must not save: the message count stays at one, and the
        // folder holds only kept with its bytes unchanged.
        window.close();
    }
    EXPECT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_TRUE(QFileInfo(IniPath()).isDir());
    EXPECT_EQ(QDir(IniPath()).entryList(QDir::Files), QStringList{QStringLiteral("kept")});
    QFile kept(inside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("[LAN]\nPort=24\n"));
}

// The CAM workspace fills its page, and its "To machine" loads the program list as a file would.
TEST_F(Startup, TheCamPageHandsItsProgramToTheMachinePage)
{
    WriteAll(IniPath(), "[DRIVER]\nType=stepdir\n[Disclaimer]\nAccepted=1\n");
    TMainWindow window(dialogs, dir.path());
    ASSERT_NE(window.CamPage(), nullptr);
    EXPECT_EQ(window.CamPage()->parentWidget(), window.findChild<QWidget*>(QStringLiteral("CamPageHost")));
    // The program text uses CR LF line ends and carries a parenthesised comment.
    emit window.CamPage()->ProgramForMachine(QStringLiteral("Part1 Inside"),
                                             "G21\r\nG0 Z5.000 (safe)\r\nG1 X1.000 Y2.000 F400.0\r\n");
    // Three lines are counted; the status text is German, the language the tests run in.
    EXPECT_EQ(window.StatusPanelText(1), QStringLiteral("3 saubere Zeilen geladen"));
    // Line(1) is the second line: the parenthesised comment is gone, and so is the blank before
    // it.
    EXPECT_EQ(window.Runner().Program()->Line(1), "G0 Z5.000");
    // Loading switches the tab to the machine page and enables Start.
    EXPECT_EQ(window.findChild<QTabWidget*>(QStringLiteral("Pages"))->currentWidget(), &window.MachinePage());
    EXPECT_TRUE(Control<TPanelButton>(window, "StartButton")->isEnabled());
    EXPECT_TRUE(
        Control<QPlainTextEdit>(window, "Console")->toPlainText().contains(QStringLiteral("Part1 Inside")));
}

// Each kind of file dialog starts where the last file of its kind was. The folders are kept in
// the settings file once a file was chosen, and the next start reads them back.
TEST_F(Startup, FileDialogsStartWhereTheLastFileOfTheirKindWas)
{
    WriteAll(IniPath(), "[DRIVER]\nType=stepdir\n[Disclaimer]\nAccepted=1\n");
    const QString programs = QDir(dir.path()).filePath(QStringLiteral("programs"));
    const QString configs = QDir(dir.path()).filePath(QStringLiteral("configs"));
    ASSERT_TRUE(QDir().mkpath(programs) && QDir().mkpath(configs));
    WriteAll(QDir(programs).filePath(QStringLiteral("a.ngc")), "G0 X1\n");
    {
        TMainWindow window(dialogs, dir.path());
        const std::string before = ReadAll(IniPath());
        // An empty file answer is a cancelled dialog, and the settings file must stay byte for
        // byte the same.
        dialogs.FileAnswers = {QString()}; // cancelled: nothing chosen, nothing kept
        window.RunHandler([&] { window.LoadProgramFile(); });
        EXPECT_EQ(ReadAll(IniPath()), before);

        dialogs.FileAnswers = {QDir(programs).filePath(QStringLiteral("a.ngc"))};
        window.RunHandler([&] { window.LoadProgramFile(); });
        // The status text is polled for up to 30 seconds, so a load that completes after
        // LoadProgramFile returns still counts.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.StatusPanelText(1) == QStringLiteral("1 saubere Zeilen geladen"); }, 30000));
        // Gives the config page some text to save.
        window.ConfigPage().SetConfigText(QStringLiteral("a: 1"));
        dialogs.FileAnswers = {QDir(configs).filePath(QStringLiteral("mill.yaml"))};
        window.RunHandler([&] { window.SaveConfigToComputer(); });

        dialogs.FileAnswers = {QString(), QString(), QString()};
        window.RunHandler([&] { window.LoadProgramFile(); });
        window.RunHandler([&] { window.LoadConfigFromComputer(); });
        window.RunHandler([&] { window.SaveConfigToComputer(); });
    }
    EXPECT_EQ(dialogs.FileDialogStarts,
              (std::vector<QString>{QString(), QString(), QStringLiteral("config.yaml"), programs, configs,
                                    QDir(configs).filePath(QStringLiteral("config.yaml"))}));
    const std::string ini = ReadAll(IniPath());
    // Folders are kept per kind in [Folders]: nc for the program folder and yaml for the config
    // folder.
    EXPECT_NE(ini.find("[Folders]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("nc=" + programs.toStdString() + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("yaml=" + configs.toStdString() + "\n"), std::string::npos) << ini;

    dialogs.FileDialogStarts.clear();
    dialogs.FileAnswers = {QString()};
    // A new window reads the kept folder back, so its program dialog starts in programs.
    TMainWindow next(dialogs, dir.path());
    next.RunHandler([&] { next.LoadProgramFile(); });
    EXPECT_EQ(dialogs.FileDialogStarts, std::vector<QString>{programs});
}

// The language picked from the menu is kept for the next start; the settings file has no such
// key until one is picked.
TEST_F(Startup, ThePickedLanguageIsKeptForTheNextStart)
{
    WriteAll(IniPath(), "[DRIVER]\nType=stepdir\n[Disclaimer]\nAccepted=1\n");
    TMainWindow window(dialogs, dir.path());
    // The start itself writes no [GUI] section.
    EXPECT_EQ(ReadAll(IniPath()).find("[GUI]"), std::string::npos);
    auto* german = window.findChild<QAction*>(QStringLiteral("GermanAction"));
    auto* english = window.findChild<QAction*>(QStringLiteral("EnglishAction"));
    ASSERT_TRUE(german && english);
    EXPECT_TRUE(german->isChecked()); // the tests run with the texts as written
    // Picking English writes Language=en at once and shows a single message saying the change
    // takes effect at the next start.
    english->trigger();
    EXPECT_NE(ReadAll(IniPath()).find("[GUI]\nLanguage=en\n"), std::string::npos) << ReadAll(IniPath());
    EXPECT_EQ(dialogs.Messages,
              std::vector<QString>{QStringLiteral("The texts will be in English from the next start.")});
    // Switching back writes de.
    german->trigger();
    EXPECT_NE(ReadAll(IniPath()).find("[GUI]\nLanguage=de\n"), std::string::npos) << ReadAll(IniPath());
    EXPECT_EQ(dialogs.Messages.size(), 1u); // German is what it shows already
}

// Started in English, the window shows its English texts; the German texts are those written.
TEST_F(Startup, AnEnglishStartShowsTheWindowInEnglish)
{
    WriteAll(IniPath(), "[DRIVER]\nType=stepdir\n[Disclaimer]\nAccepted=1\n");
    // Object name with its German and English text; ConnectButton has the same text in both.
    const struct {
        const char* Name;
        const char* German;
        const char* English;
    } texts[] = {
        {"ToolChangeHoldCheck", "Halt bei M6", "Halt at M6"},
        {"SendCommandButton", "Sende", "Send"},
        {"ToolLengthButton", "Länge messen", "Measure length"},
        {"ZeroOnConnectCheck", "Verbinden: $X + Nullpunkt", "Connect: $X + zero"},
        {"ClearTrailButton", "Clear GLS", "Clear trail"},
        {"ConnectButton", "Open LAN", "Open LAN"},
    };
    // A TFlatButton shows its text through Caption(), other controls through their text property.
    // A missing object gives a "<name missing>" text, so the failure names it instead of
    // dereferencing null.
    auto textOf = [](const QObject& root, const char* name) {
        const QObject* o = root.findChild<QObject*>(QString::fromLatin1(name));
        if (const auto* flat = qobject_cast<const TFlatButton*>(o)) return flat->Caption();
        return o ? o->property("text").toString() : QStringLiteral("<%1 missing>").arg(QLatin1String(name));
    };
    {
        TMainWindow window(dialogs, dir.path());
        for (const auto& t : texts)
            EXPECT_EQ(textOf(window, t.Name), QString::fromUtf8(t.German)) << t.Name;
    }
    QTranslator translator;
    // Installs the English translator, which the window built after it uses.
    ASSERT_TRUE(InstallUiLanguage(TUiLanguage::English, translator));
    {
        TMainWindow window(dialogs, dir.path());
        for (const auto& t : texts)
            EXPECT_EQ(textOf(window, t.Name), QString::fromUtf8(t.English)) << t.Name;
        auto* corner = Control<QComboBox>(window, "CornerCombo");
        EXPECT_EQ(corner->itemText(3), QStringLiteral("back right"));
        auto* stale = Control<QLabel>(window, "ReportAgeLabel");
        // 12 seconds goes into the translated stale-report text.
        window.findChild<TMachinePage*>()->ShowReportAge(12);
        EXPECT_EQ(stale->text(), QStringLiteral("stale: last status report 12 s ago"));
    }
    // Reinstalls German, so the tests that follow see the texts as written.
    ASSERT_TRUE(InstallUiLanguage(TUiLanguage::German, translator));
}

// The kind of file a dialog is for: the first pattern of its filter, else the proposed name's
// suffix.
TEST(FileFolders, KindOfADialog)
{
    const struct {
        const char* Filter;
        const char* Name;
        const char* Kind;
    } cases[] = {
        {"GCODE Files (*.nc *.ngc *.gcode *.tap *.cnc);;Text Files (*.txt);;Alle Dateien (*.*)", "", "nc"},
        {"DXF Dateien (*.dxf);;Alle Dateien (*)", "", "dxf"},
        {"YAML Datei (*.yaml)", "config.yaml", "yaml"},
        {"", "Part 1 Inside.nc", "nc"},
        {"", "Job.NC", "nc"},
        {"Alle Dateien (*)", "", ""},
    };
    // The filter wins over the name: its first pattern gives the kind, as *.nc does for the GCODE
    // list. With an empty filter the name's suffix is used in lower case, so Job.NC gives nc; a
    // bare * gives no kind.
    for (const auto& c : cases)
        EXPECT_EQ(TFileFolders::KindOf(QString::fromUtf8(c.Filter), QString::fromUtf8(c.Name)),
                  QString::fromUtf8(c.Kind))
            << c.Filter << " / " << c.Name;
}

TEST_F(Startup, ErrorsOfAHandlerAreShownAndTheProgramGoesOn)
{
    WriteAll(IniPath(), "[DRIVER]\nType=tmc_2209\n[Disclaimer]\nAccepted=1\n");
    TMainWindow window(dialogs, dir.path());
    bool after = false;
    // The throw leaves the handler before after is set. RunHandler catches it and shows its text
    // as the only message, and the next handler then runs normally.
    window.RunHandler([&] {
        throw std::runtime_error("Cannot write file /x/y");
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0], QStringLiteral("Cannot write file /x/y"));
    window.RunHandler([&] { after = true; });
    EXPECT_TRUE(after);
}

TEST(Disclaimer, TextsAndButtons)
{
    // Built on its own, outside any main window, so its layout can be checked directly.
    TDisclaimerDialog d;
    const auto* yes = d.findChild<QPushButton*>(QStringLiteral("YesButton"));
    const auto* no = d.findChild<QPushButton*>(QStringLiteral("NoButton"));
    const auto* textView = d.findChild<QPlainTextEdit*>(QStringLiteral("TextView"));
    ASSERT_TRUE(yes && no && textView);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("MavlekCAM / MavlekCNC - Haftungsausschluss / Disclaimer"));
    EXPECT_EQ(yes->text(), QStringLiteral("Ja / Yes"));
    EXPECT_EQ(no->text(), QStringLiteral("Nein / No"));
    // Fixed pixel geometry: Yes and No share the row at y 280, and No starts 8 pixels right of
    // Yes's right edge (240 + 100 + 8 = 348).
    EXPECT_EQ(yes->geometry(), QRect(240, 280, 100, 30));
    EXPECT_EQ(no->geometry(), QRect(348, 280, 100, 30));
    EXPECT_EQ(textView->geometry(), QRect(12, 12, 436, 260));
    const QString text = TDisclaimerDialog::DisclaimerText();
    // The German question, a 40-dash rule and the start of the English text follow one another,
    // separated by CR LF pairs; the whole text ends on the English question.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\r\nStimmen Sie diesen Bedingungen zu?\r\n\r\n") +
                              QString(40, '-') + QStringLiteral("\r\n\r\nMavlekCAM/MavlekCNC is provided")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Do you agree to these terms?")));
    // Yes is the default button, so Enter answers Yes.
    EXPECT_TRUE(yes->isDefault());
}

} // namespace
