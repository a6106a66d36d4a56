// The controller configuration page of the main window, driven for real: the window on the X
// display, the simulator's line session and HTTP file interface on 127.0.0.1, files in a
// temporary folder.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "SimHttpRequest.h"
#include "WindowAgainstSimulator.h"
#include "app/AppSettings.h"
#include "app/ConfigPage.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"
#include "support/WidgetLookup.h"

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

const QString Sent = QStringLiteral("config.yaml erfolgreich gespeichert!");
const QString Closed = QStringLiteral("Verbindung wurde getrennt.");
const QString Overwrite = QStringLiteral("Soll die config.yaml wirklich auf FluidNC überschrieben werden?");
const QString OverwriteAndRestart = Overwrite + QStringLiteral("\nDanach startet der ESP32 neu.");
const QString OnlyFluidNC = QStringLiteral("Diese Funktion gibt es nur bei FluidNC-Steuerungen.");

class ConfigPage : public TWindowFixture
{
  protected:
    void SetUp() override
    {
        // The upload's staging file goes to the temporary folder: this test's own.
        FHadTmp = qEnvironmentVariableIsSet("TMPDIR");
        FOldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", FDir.path().toLocal8Bit());
    }
    void TearDown() override
    {
        TWindowFixture::TearDown();
        if (FHadTmp)
            qputenv("TMPDIR", FOldTmp);
        else
            qunsetenv("TMPDIR");
    }

    // Starts the simulator with `options` and creates the window against it.
    void Start(const QStringList& options = {})
    {
        std::vector<std::string> simOptions;
        for (const QString& option : options)
            simOptions.push_back(option.toStdString());
        StartSimulator(simOptions, TSimPorts{0, -1, 0});
        ASSERT_GT(FSim->HttpPort(), 0);
        CreateWindow(SimulatorSettings());
    }
    void Connect()
    {
        FWindow->RunHandler([this] { FWindow->ToggleConnection(); });
        ASSERT_TRUE(FWindow->ControllerConnected());
        ASSERT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
                  QStringLiteral("Close LAN"));
    }
    void Click(void (TMainWindow::*handler)())
    {
        FWindow->RunHandler([this, handler] { (FWindow.get()->*handler)(); });
    }

    QString FilePath(const QString& name) const { return QDir(FDir.path()).filePath(name); }
    QPlainTextEdit* Editor() const
    {
        return FWindow->findChild<QPlainTextEdit*>(QStringLiteral("ConfigEditor"));
    }
    bool SaveToFluidEnabled() const { return FWindow->ConfigPage().UploadEnabled(); }

    QByteArray FOldTmp;
    bool FHadTmp = false;
};

TEST_F(ConfigPage, DownloadFillsTheEditorFromTheHandSetPortAndEnablesSaveToFluid)
{
    Start();
    EXPECT_FALSE(SaveToFluidEnabled());
    // A file from the PC does not make "Save to Fluid" usable.
    WriteBytes(FilePath("old.yaml"), "old: 1\n");
    FDialogs.FileAnswers.push_back(FilePath("old.yaml"));
    Click(&TMainWindow::LoadConfigFromComputer);
    EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("old: 1"));
    EXPECT_FALSE(SaveToFluidEnabled());

    // No link is needed for the file interface.
    Click(&TMainWindow::DownloadConfig);
    EXPECT_TRUE(FDialogs.Messages.empty()) << FDialogs.Messages.front().toStdString();
    // The simulator serves its file as it is: plain ASCII with LF line ends, so the editor holds
    // the same characters without the line end after the last line.
    const QByteArray served = ReadBytes(QStringLiteral(MAVLEK_SIM_CONFIG));
    ASSERT_FALSE(served.contains('\r'));
    ASSERT_TRUE(served.endsWith("\n"));
    ASSERT_TRUE(std::all_of(served.begin(), served.end(), [](char c) { return c > 0; }));
    EXPECT_EQ(Editor()->toPlainText(), QString::fromLatin1(served.chopped(1)));
    EXPECT_TRUE(Editor()->toPlainText().contains(QStringLiteral("steps_per_mm: 80.000")));
    EXPECT_TRUE(SaveToFluidEnabled());
    EXPECT_TRUE(HttpReceived().startsWith("GET /config.yaml HTTP/1.1\r\n"))
        << HttpReceived().left(200).toStdString();

    // "Clear Memo" empties the editor and nothing else.
    Click(&TMainWindow::ClearConfig);
    EXPECT_TRUE(Editor()->toPlainText().isEmpty());
    EXPECT_TRUE(SaveToFluidEnabled());
}

// The whole upload against the simulator, with and without the restart after it. The upload
// asks one question; its outcome shows in the console and the status bar, not in more boxes.
class ConfigUpload : public ConfigPage, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ConfigUpload, SendsOneFilePartInUtf8AndClosesTheLinks)
{
    const bool restart = GetParam();
    Start();
    Connect();
    ASSERT_TRUE(WaitWithEvents([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    Editor()->setPlainText(QStringLiteral("name: Fräse Größe\nmeta: ü\n\n  x: 1"));
    FWindow->ConfigPage().SetUploadEnabled(true);
    auto* restartCheck = Control<QCheckBox>(FWindow->ConfigPage(), "RestartAfterUploadCheck");
    EXPECT_TRUE(restartCheck->isChecked());
    if (!restart)
        QTest::mouseClick(restartCheck, Qt::LeftButton, Qt::NoModifier,
                          QPoint(5, restartCheck->height() / 2));
    ASSERT_EQ(restartCheck->isChecked(), restart);
    FDialogs.ConfirmAnswers = {true};
    Click(&TMainWindow::UploadConfig);

    const QByteArray file = QStringLiteral("name: Fräse Größe\r\nmeta: ü\r\n\r\n  x: 1\r\n").toUtf8();
    EXPECT_EQ(FDialogs.Questions, (std::vector<QString>{restart ? OverwriteAndRestart : Overwrite}));
    EXPECT_TRUE(FDialogs.Messages.empty());
    EXPECT_EQ(FWindow->StatusPanelText(2), Sent);
    const QString console = Control<QPlainTextEdit>(*FWindow, "Console")->toPlainText();
    EXPECT_TRUE(console.contains(Sent + QStringLiteral("\n") + Closed)) << console.toStdString();
    EXPECT_EQ(ReadBytes(QDir::temp().filePath(QStringLiteral("config.yaml"))), file);

    // The request as the controller's side received it.
    TSimHttpParser parser;
    const QByteArray received = HttpReceived();
    ASSERT_EQ(parser.Feed(std::string_view(received.constData(), static_cast<std::size_t>(received.size()))),
              TSimHttpParser::TState::Complete);
    EXPECT_EQ(parser.Request().Method, "POST");
    EXPECT_EQ(parser.Request().Target, "/files");
    std::vector<TSimFormPart> parts;
    std::string error;
    ASSERT_TRUE(
        ParseMultipartFormData(*parser.Request().Header("content-type"), parser.Request().Body, parts, error))
        << error;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Name, "file");
    EXPECT_EQ(parts[0].FileName, "config.yaml");
    EXPECT_EQ(parts[0].ContentType, "text/plain");
    EXPECT_EQ(QByteArray::fromStdString(parts[0].Body), file);

    // "$Bye" went to the controller only when the restart was asked for; either way the top bar
    // shows the links closed and nothing reports a lost link.
    ASSERT_TRUE(WaitWithEvents([&] { return !restart || ControllerReceived().endsWith("$Bye\r\n"); }));
    EXPECT_EQ(ControllerReceived().contains("$Bye"), restart);
    EXPECT_FALSE(FWindow->ControllerConnected());
    EXPECT_FALSE(FWindow->StatusPolling());
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    EXPECT_EQ(FWindow->StatusPanelText(0), QStringLiteral("LAN Close"));
    EXPECT_FALSE(
        Control<QPlainTextEdit>(*FWindow, "Console")->toPlainText().contains(QStringLiteral("verloren")));

    // The umlauts come back as they went.
    FDialogs.Messages.clear();
    Click(&TMainWindow::DownloadConfig);
    EXPECT_TRUE(FDialogs.Messages.empty());
    EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("name: Fräse Größe\nmeta: ü\n\n  x: 1"));
}

INSTANTIATE_TEST_SUITE_P(RestartAnswer, ConfigUpload, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Yes" : "No"; });

TEST_F(ConfigPage, RestartWithoutALinkSaysSoAndStillShowsTheLinksClosed)
{
    Start();
    Editor()->setPlainText(QStringLiteral("a: 1"));
    FDialogs.ConfirmAnswers = {true};
    Click(&TMainWindow::UploadConfig);
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].startsWith(QStringLiteral("Keine Verbindung zur Steuerung")));
    EXPECT_EQ(FWindow->StatusPanelText(2), Sent);
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Open LAN"));
    EXPECT_TRUE(ControllerReceived().isEmpty());
}

TEST_F(ConfigPage, BlankEditorIsRefusedWithoutDialogOrRequest)
{
    Start();
    FWindow->ConfigPage().SetUploadEnabled(true);
    for (const QString& text : {QString(), QStringLiteral(" \n\t\r\n  \n")}) {
        FDialogs.Messages.clear();
        Editor()->setPlainText(text);
        Click(&TMainWindow::SaveConfigToComputer);
        Click(&TMainWindow::UploadConfig);
        EXPECT_EQ(FDialogs.Messages, (std::vector<QString>{QStringLiteral("Keine Datei im Memo!"),
                                                           QStringLiteral("Keine config.yaml geladen!")}));
    }
    EXPECT_TRUE(FDialogs.Questions.empty());
    EXPECT_TRUE(HttpReceived().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath(QStringLiteral("config.yaml"))));
}

TEST_F(ConfigPage, CopiesOnThePcAreUtf8WithCrLfAndAnyEncodingLoads)
{
    Start();
    Editor()->setPlainText(QStringLiteral("spindle: Fräse\nx: 1"));
    FDialogs.FileAnswers.push_back(FilePath("copy.yaml"));
    Click(&TMainWindow::SaveConfigToComputer);
    EXPECT_EQ(FDialogs.Messages, std::vector<QString>{QStringLiteral("Datei gespeichert!")});
    EXPECT_EQ(ReadBytes(FilePath("copy.yaml")), QByteArray("spindle: Fr\xc3\xa4se\r\nx: 1\r\n"));
    // A cancelled dialog writes nothing and says nothing.
    FDialogs.FileAnswers.push_back(QString());
    Click(&TMainWindow::SaveConfigToComputer);
    EXPECT_EQ(FDialogs.Messages.size(), 1u);
    // Nothing but the file itself is left: the temporary copy was renamed into place.
    EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("*copy*")}, QDir::Files | QDir::Hidden),
              QStringList{"copy.yaml"});

    const std::pair<QByteArray, QString> files[] = {
        {"spindle: Fr\xc3\xa4se\r\nx: 1\r\n", QStringLiteral("spindle: Fräse\nx: 1")},
        {"\xef\xbb\xbfspindle: Fr\xc3\xa4se\n", QStringLiteral("spindle: Fräse")},
        {"spindle: Fr\xe4se\rx: \x80\r", QStringLiteral("spindle: Fräse\nx: €")}, // Windows-1252, CR ends
        {QByteArray("\xff\xfe"
                    "a\0:\0 \0\xe4\0\r\0\n\0",
                    14),
         QStringLiteral("a: ä")}, // UTF-16 LE
    };
    for (const auto& [bytes, text] : files) {
        WriteBytes(FilePath("in.yaml"), bytes);
        FDialogs.FileAnswers.push_back(FilePath("in.yaml"));
        Click(&TMainWindow::LoadConfigFromComputer);
        EXPECT_EQ(Editor()->toPlainText(), text) << bytes.toHex().toStdString();
    }
    // A file that cannot be read leaves the editor as it was and says why.
    FDialogs.FileAnswers.push_back(FilePath("missing.yaml"));
    Click(&TMainWindow::LoadConfigFromComputer);
    EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("a: ä"));
    EXPECT_TRUE(FDialogs.Messages.back().contains(QStringLiteral("missing.yaml")));
}

// Every way the controller's HTTP side can fail ends the action with its message and changes
// nothing: the editor, "Save to Fluid" and the links stay as they were, no question follows.
struct THttpFault {
    const char* Name;
    QStringList Options;
    const char* Message; // part of the message
};

void PrintTo(const THttpFault& fault, std::ostream* out)
{
    *out << fault.Name;
}

class ConfigHttpFault : public ConfigPage, public ::testing::WithParamInterface<THttpFault>
{
};

TEST_P(ConfigHttpFault, GivesTheErrorAndChangesNothing)
{
    Start(GetParam().Options);
    FWindow->SetHttpTimeout(2000);
    Connect();
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(FSim->HttpPort());
    Editor()->setPlainText(QStringLiteral("kept: 1"));

    Click(&TMainWindow::DownloadConfig);
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].startsWith(
        QStringLiteral("Download von %1config.yaml fehlgeschlagen: ").arg(url)))
        << FDialogs.Messages[0].toStdString();
    EXPECT_TRUE(FDialogs.Messages[0].contains(QString::fromUtf8(GetParam().Message)))
        << FDialogs.Messages[0].toStdString();
    EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("kept: 1"));
    EXPECT_FALSE(SaveToFluidEnabled());

    FWindow->ConfigPage().SetUploadEnabled(true);
    FDialogs.ConfirmAnswers = {true};
    Click(&TMainWindow::UploadConfig);
    ASSERT_EQ(FDialogs.Messages.size(), 2u);
    EXPECT_TRUE(
        FDialogs.Messages[1].startsWith(QStringLiteral("Upload nach %1files fehlgeschlagen: ").arg(url)))
        << FDialogs.Messages[1].toStdString();
    EXPECT_TRUE(FDialogs.Messages[1].contains(QString::fromUtf8(GetParam().Message)));
    EXPECT_EQ(FDialogs.Questions, std::vector<QString>{OverwriteAndRestart});
    EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("kept: 1"));
    EXPECT_TRUE(FWindow->ControllerConnected());
    EXPECT_TRUE(FWindow->StatusPolling());
    EXPECT_EQ(FWindow->findChild<TPanelButton*>(QStringLiteral("ConnectButton"))->text(),
              QStringLiteral("Close LAN"));
    EXPECT_FALSE(ControllerReceived().contains("$Bye"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConfigHttpFault,
    ::testing::Values(THttpFault{"NotFound", {"--http-error", "404"}, "HTTP 404 Not Found"},
                      THttpFault{"ServerError", {"--http-error", "500"}, "HTTP 500 Internal Server Error"},
                      THttpFault{"TooSlow", {"--http-delay", "6000"}, "keine Antwort innerhalb von 2 s"},
                      THttpFault{"Dropped", {"--http-drop"}, "Connection closed"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigPage, ControllerLinesAreHandledWhileARequestWaits)
{
    Start({"--http-delay", "2000"});
    Connect();
    ASSERT_TRUE(WaitWithEvents([this] { return FWindow->Runner().Session().AwaitedCount() == 0; }));
    // Commands whose answers arrive while the download waits for its slow answer.
    for (const char* command : {"G0 X1", "G0 X2", "$X"})
        ASSERT_TRUE(FWindow->Runner().Session().SendCommand(command));
    std::vector<QString> duringDownload;
    bool downloading = false;
    QObject::connect(&FWindow->ControllerLink(), &TTcpControllerLink::LineReceived, FWindow.get(),
                     [&](const QString& line) {
                         if (downloading) duringDownload.push_back(line);
                     });
    downloading = true;
    Click(&TMainWindow::DownloadConfig);
    downloading = false;
    EXPECT_TRUE(FDialogs.Messages.empty());
    EXPECT_TRUE(SaveToFluidEnabled());
    // The three answers came in and were matched to their commands; the status poll went on.
    std::vector<QString> answers;
    int reports = 0;
    for (const QString& line : duringDownload) {
        if (line.trimmed() == QStringLiteral("ok")) answers.push_back(line);
        if (line.startsWith(u'<')) ++reports;
    }
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_GT(reports, 0);
    EXPECT_EQ(FWindow->Runner().Session().AwaitedCount(), 0u);
}

TEST_F(ConfigPage, GrblControllerHasNoConfigurationFile)
{
    Start({"--grbl", "--greeting-delay-ms", "0"});
    Connect();
    ASSERT_EQ(FWindow->Runner().ControllerKind(), TControllerKind::Grbl);
    Editor()->setPlainText(QStringLiteral("kept: 1"));
    FWindow->ConfigPage().SetUploadEnabled(true);
    Click(&TMainWindow::DownloadConfig);
    Click(&TMainWindow::UploadConfig);
    EXPECT_EQ(FDialogs.Messages, (std::vector<QString>{OnlyFluidNC, OnlyFluidNC}));
    EXPECT_TRUE(FDialogs.Questions.empty());
    EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("kept: 1"));
    EXPECT_TRUE(HttpReceived().isEmpty());
    EXPECT_TRUE(FWindow->ControllerConnected());
}

TEST_F(ConfigPage, UploadIsRefusedWhileAJobRuns)
{
    // One move in the planner at a time, each taking half a minute: the job is still sending.
    Start({"--planner-depth", "1"});
    Connect();
    WriteBytes(FilePath("job.nc"), "G1 X50 F100\nG1 Y50 F100\nG1 X0 F100\n");
    FDialogs.FileAnswers.push_back(FilePath("job.nc"));
    Click(&TMainWindow::LoadProgramFile);
    Click(&TMainWindow::StartJob);
    ASSERT_TRUE(FWindow->Sending());
    Editor()->setPlainText(QStringLiteral("a: 1"));
    Click(&TMainWindow::UploadConfig);
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].startsWith(QStringLiteral("Während ein Programm läuft")));
    EXPECT_TRUE(FDialogs.Questions.empty());
    EXPECT_TRUE(FWindow->ControllerConnected());
    Click(&TMainWindow::EmergencyStop);
}

// The port of the HTTP side is set by hand only: read with its default, never written.
TEST(ConfigSettings, HttpPortIsReadButNeverWritten)
{
    QTemporaryDir dir;
    TSettingsFile file(QDir(dir.path()).filePath(QStringLiteral("MavlekCNC.ini")).toStdString(), '.');
    CreateSettingsFileIfMissing(file);
    EXPECT_EQ(LoadAppSettings(file).HttpPort, 80);
    file.WriteString("LAN", "HttpPort", "8080");
    TAppSettings settings = LoadAppSettings(file);
    EXPECT_EQ(settings.HttpPort, 8080);
    settings.HttpPort = 81;
    SaveAppSettings(file, settings);
    EXPECT_EQ(file.ReadString("LAN", "HttpPort", ""), "8080");
}

} // namespace
