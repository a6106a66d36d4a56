/*
 * Runs the simulator with both ports set to 0 and two record files in the given folder, then reads
 * its stdout line by line until it has named a controller port and a board port. It gives up after
 * 20 seconds or when the process ends. The destructor stops the process, and the record getters
 * read the files afresh on each call.
 */
#include "BoardSimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <stdexcept>

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // Gives an empty array when the record cannot be opened, for example before anything was
    // received.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TBoardSimProcess::TBoardSimProcess(const QString& folder, const QStringList& extra)
    : FControllerRecord(QDir(folder).filePath(QStringLiteral("controller-received"))),
      FBoardRecord(QDir(folder).filePath(QStringLiteral("board-received")))
{
    // Stale records from an earlier run are removed, so the getters show only bytes from this run.
    QFile::remove(FControllerRecord);
    QFile::remove(FBoardRecord);
    QStringList arguments = {QStringLiteral("--controller-port"), QStringLiteral("0"),
                             QStringLiteral("--board-port"),      QStringLiteral("0"),
                             QStringLiteral("--record"),          FControllerRecord,
                             QStringLiteral("--board-record"),    FBoardRecord};
    arguments += extra;
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(MAVLEK_SIM_PATH), arguments);
    if (!FProcess.waitForStarted(10000)) throw std::runtime_error("mavlek-sim did not start");
    // It names one service per line, e.g. "board 127.0.0.1:40123".
    QElapsedTimer clock;
    clock.start();
    while ((FControllerPort == 0 || FBoardPort == 0) && clock.elapsed() < 20000) {
        // Waits up to one second for output; a dead process ends the loop early.
        if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(1000)) {
            if (FProcess.state() == QProcess::NotRunning) break;
            continue;
        }
        while (FProcess.canReadLine()) {
            const QString line = QString::fromLatin1(FProcess.readLine()).trimmed();
            const int port = line.section(QLatin1Char(':'), -1).toInt();
            if (line.startsWith(QLatin1String("controller "))) FControllerPort = port;
            if (line.startsWith(QLatin1String("board "))) FBoardPort = port;
        }
    }
    if (FControllerPort == 0 || FBoardPort == 0)
        throw std::runtime_error("mavlek-sim did not name its controller and board ports");
}

TBoardSimProcess::~TBoardSimProcess()
{
    FProcess.terminate();
    // Kills the process if it ignores the terminate request for 5 seconds.
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

QByteArray TBoardSimProcess::ControllerReceived() const
{
    return ReadFile(FControllerRecord);
}

QByteArray TBoardSimProcess::BoardReceived() const
{
    return ReadFile(FBoardRecord);
}

QStringList TBoardSimProcess::BoardCommands() const
{
    QStringList lines = QString::fromLatin1(BoardReceived()).split(QStringLiteral("\r\n"));
    // A record ending in "\r\n" splits into a trailing empty entry, so "A\r\nB\r\n" yields A, B
    // and "", and the empty one is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
