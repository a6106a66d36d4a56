// Handlers of the job journal: a job broken by a lost link, an alarm or the end of the program
// is offered to go on from its first unanswered line on the next connect or start.
#include <QDir>
#include <QFileInfo>

#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "app/WidgetKit.h"
#include "controller/JobJournal.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"

using namespace WidgetKit;

QString TMainWindow::JournalPath() const
{
    return QDir(FAppDir).filePath(QStringLiteral("MavlekCNC.job"));
}

void TMainWindow::BeginJournal(std::size_t line)
{
    FJournal->Begin(QFile::encodeName(FProgramPath).toStdString(), FRunner->LineCount(), line);
    ShowJournalError();
}

void TMainWindow::RefreshJournal()
{
    FJournal->Flush();
    ShowJournalError();
}

void TMainWindow::ShowJournalError()
{
    const std::string error = FJournal->TakeError();
    if (!error.empty())
        AppendConsole(tr("Auftragsprotokoll nicht geschrieben: ") + QString::fromStdString(error), Red);
}

bool TMainWindow::JournalSaysInterrupted() const
{
    const std::optional<TJobRecord> record = TJobJournal::Read(JournalPath().toStdString());
    return record && record->Resumable();
}

bool TMainWindow::OfferResume()
{
    if (!FControllerLink->Connected() || FRunner->Sending() || FLoading) return false;
    std::optional<TJobRecord> record = TJobJournal::Read(JournalPath().toStdString());
    if (!record || !record->Resumable() || record->Program.empty()) return false;
    const QString program = QFile::decodeName(QByteArray::fromStdString(record->Program));
    if (!FRunner->Program()) {
        // Nothing loaded (the program was restarted): the journal's program comes back.
        if (!QFileInfo::exists(program)) return false;
        LoadProgramPath(program);
    }
    // Another program is loaded, or the file changed: the journal is not about it.
    if (FProgramPath != program || FRunner->LineCount() != record->Lines) return false;
    const int line = static_cast<int>(record->NextLine);
    const QString cause =
        record->Cause.empty() ? tr("Programm beendet") : QString::fromStdString(record->Cause);
    if (AskAndStartFrom(line, tr("Der letzte Auftrag wurde vor Zeile %1 unterbrochen (%2).\n"
                                 "Ab Zeile %1 fortsetzen?")
                                  .arg(line + 1)
                                  .arg(cause)))
        return true;
    // Declined: asked once, not on every connect.
    record->State = TJobRecord::TState::Ended;
    TJobJournal dismissed(JournalPath().toStdString(), &TProgramRunner::SteadyMilliseconds);
    dismissed.Begin(record->Program, record->Lines, record->NextLine);
    dismissed.Ended();
    ShowJournalError();
    return false;
}
