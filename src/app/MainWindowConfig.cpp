// Handlers of the controller configuration page: config.yaml from and to the controller, copies
// on the PC, and the restart after an upload.
#include "app/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/ConfigPage.h"
#include "app/ConfigText.h"
#include "app/ConfigTransfer.h"
#include "common/AtomicFile.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controls/PanelButton.h"
#include "controls/UserDialogs.h"

namespace {

void WriteConfigFile(const QString& path, const QByteArray& bytes)
{
    WriteFileAtomically(QFile::encodeName(path).toStdString(),
                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace

void TMainWindow::ConnectConfigControls()
{
    Bind(FConfigPage, &TConfigPage::DownloadRequested, &TMainWindow::DownloadConfig);
    Bind(FConfigPage, &TConfigPage::LoadFromComputerRequested, &TMainWindow::LoadConfigFromComputer);
    Bind(FConfigPage, &TConfigPage::UploadRequested, &TMainWindow::UploadConfig);
    Bind(FConfigPage, &TConfigPage::SaveToComputerRequested, &TMainWindow::SaveConfigToComputer);
    Bind(FConfigPage, &TConfigPage::ClearRequested, &TMainWindow::ClearConfig);
}

bool TMainWindow::RefuseUnlessFluidNC()
{
    // A Grbl controller has neither a configuration file nor a restart command.
    if (!FControllerLink->Connected() || FRunner->ControllerKind() != TControllerKind::Grbl) return false;
    Dialogs().ShowMessage(this, tr("Diese Funktion gibt es nur bei FluidNC-Steuerungen."));
    return true;
}

void TMainWindow::DownloadConfig()
{
    if (RefuseUnlessFluidNC()) return;
    const QString text =
        TConfigTransfer(ControllerAddressEdit->text(), FSettings.HttpPort, HttpTimeoutMs).Download();
    FConfigPage->SetConfigText(text);
    FConfigPage->SetUploadEnabled(true);
}

void TMainWindow::LoadConfigFromComputer()
{
    // The filter offers drawings first, but the file is a configuration: its folder is that of
    // the saved ones.
    const QString path = Dialogs().OpenFileName(
        this, QString(), tr("DXF Dateien (*.dxf);;Alle Dateien (*.*)"), QStringLiteral("yaml"));
    if (path.isEmpty()) return;
    FConfigPage->SetConfigText(ReadConfigFile(path));
}

void TMainWindow::SaveConfigToComputer()
{
    const QString text = FConfigPage->ConfigText();
    if (IsBlankConfigText(text)) {
        Dialogs().ShowMessage(this, tr("Keine Datei im Memo!"));
        return;
    }
    const QString path =
        Dialogs().SaveFileName(this, QString(), tr("YAML Datei (*.yaml)"), QStringLiteral("config.yaml"));
    if (path.isEmpty()) return;
    WriteConfigFile(path, ConfigFileBytes(text));
    Dialogs().ShowMessage(this, tr("Datei gespeichert!"));
}

void TMainWindow::ClearConfig()
{
    FConfigPage->ClearConfigText();
}

void TMainWindow::UploadConfig()
{
    if (RefuseUnlessFluidNC()) return;
    const QString text = FConfigPage->ConfigText();
    if (IsBlankConfigText(text)) {
        Dialogs().ShowMessage(this, tr("Keine config.yaml geladen!"));
        return;
    }
    // The upload ends with the links closed, which would cut a running job off mid-way.
    if (FRunner->Sending()) {
        Dialogs().ShowMessage(
            this, tr("Während ein Programm läuft, kann die config.yaml nicht gespeichert werden."));
        return;
    }
    // One question; whether the controller restarts after it is the check box beside the buttons.
    const bool restart = FConfigPage->RestartAfterUpload();
    QString question = tr("Soll die config.yaml wirklich auf FluidNC überschrieben werden?");
    if (restart) question += tr("\nDanach startet der ESP32 neu.");
    if (!Dialogs().Confirm(this, question)) return;
    const QByteArray bytes = ConfigFileBytes(text);
    WriteConfigFile(QDir::temp().filePath(QStringLiteral("config.yaml")), bytes);
    TConfigTransfer(ControllerAddressEdit->text(), FSettings.HttpPort, HttpTimeoutMs).Upload(bytes);
    AppendConsole(tr("config.yaml erfolgreich gespeichert!"));

    // Receiving stops first: the controller drops the link as it restarts, and that is no loss.
    StatusPollTimer->stop();
    FControllerLink->StopReceiving();
    if (restart) SendRestartCommand();
    AppendConsole(tr("Verbindung wurde getrennt."));
    CloseConnection();
    SetStatusPanel(0, tr("LAN Close"));
    SetStatusPanel(2, tr("config.yaml erfolgreich gespeichert!"));
    ShowLinkCaption(false);
}

void TMainWindow::SendRestartCommand()
{
    if (!FControllerLink->Connected() || !FRunner->Session().SendCommand("$Bye"))
        Dialogs().ShowMessage(
            this, tr("Keine Verbindung zur Steuerung: der Neustart-Befehl wurde nicht gesendet."));
}
