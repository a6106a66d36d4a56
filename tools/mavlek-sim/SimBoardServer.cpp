/*
 * Serves the simulated board over loopback TCP. Each client's bytes are recorded, cut into lines
 * and answered at once by the one shared TSimBoard. Replies wait in a per-client queue with a due
 * time, so faults can delay, silence or cut them. Flush writes due replies in order, both right
 * after a read and every 5 ms from the timer that carries delayed ones.
 */
#include "SimBoardServer.h"

#include <QTcpSocket>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {
// A command line that long is not a command; the rest up to its end is dropped.
constexpr std::size_t MaxLineBytes = 256;
// A client that lets this much pile up unread is dropped.
constexpr qint64 MaxUnsentBytes = 1024 * 1024;
} // namespace

TSimBoardServer::TSimBoardServer(TSimBoardOptions options, QObject* parent)
    : QObject(parent), FOptions(std::move(options)), FBoard(FOptions.Faults.FaultyAxis),
      FRecord(FOptions.RecordPath, "board: ")
{
    connect(&FServer, &QTcpServer::newConnection, this, &TSimBoardServer::OnNewConnection);
    connect(&FTimer, &QTimer::timeout, this, &TSimBoardServer::Flush);
}

TSimBoardServer::~TSimBoardServer()
{
    for (auto& [socket, client] : FClients) {
        // Disconnecting first keeps the disconnected handler from erasing map entries while this
        // loop walks the map.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void TSimBoardServer::Listen(quint16 port)
{
    if (!FServer.listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("board: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 FServer.errorString().toStdString());
    // The clock starts only once listening succeeds; every due time is measured from it.
    FClock.start();
    FTimer.start(5);
}

void TSimBoardServer::OnNewConnection()
{
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        // operator[] creates the client's empty state before any data can arrive.
        FClients[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            FClients.erase(socket);
            // deleteLater is used because the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

void TSimBoardServer::ReadFrom(QTcpSocket* socket)
{
    const auto it = FClients.find(socket);
    if (it == FClients.end()) return;
    TClient& client = it->second;
    const QByteArray bytes = socket->readAll();
    FRecord.Write(bytes);
    for (const char c : bytes) {
        if (c == '\n') {
            // An overlong line becomes 257 '?' characters, so the board refuses it as too long
            // rather than acting on a cut-off prefix.
            std::string line = client.Overlong ? std::string(MaxLineBytes + 1, '?') : client.Line;
            client.Line.clear();
            client.Overlong = false;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Empty lines still go through and count as commands.
            TakeCommand(socket, client, line);
        } else if (client.Line.size() < MaxLineBytes) {
            client.Line += c;
        } else {
            client.Overlong = true;
        }
    }
    Flush();
}

void TSimBoardServer::TakeCommand(QTcpSocket*, TClient& client, const std::string& line)
{
    const TSimBoardFaults& faults = FOptions.Faults;
    const long number = client.Commands++;
    // number counts from 0, so DropAfter 2 answers two commands and closes on the third. The close
    // waits in the queue behind any slowed answers.
    if (faults.DropAfter >= 0 && number >= faults.DropAfter) {
        // The command after the last one answered: the link goes without a word.
        TOutgoing close;
        close.DueMs = FClock.elapsed();
        close.CloseAfter = true;
        client.Out.push_back(std::move(close));
        return;
    }
    // A muted command is still counted but never reaches the board.
    if (faults.MuteAfter >= 0 && number >= faults.MuteAfter) return;

    const double seconds = static_cast<double>(FClock.elapsed()) / 1000.0;
    TOutgoing out;
    out.DueMs = FClock.elapsed();
    if (faults.SlowAfter >= 0 && number >= faults.SlowAfter) out.DueMs += faults.SlowMs;
    for (int i = 0; i < faults.Chatter; ++i)
        out.Bytes += "INFO: driver board alive " + std::to_string(number) + "." + std::to_string(i) + "\r\n";
    // The board acts now even when SlowMs holds its answer back. Chatter lines share the answer's
    // entry, so they leave together.
    out.Bytes += FBoard.Answer(line, seconds) + "\r\n";
    client.Out.push_back(std::move(out));
}

void TSimBoardServer::Flush()
{
    const qint64 now = FClock.elapsed();
    // Copy the sockets first: closing one removes it from the map.
    std::vector<QTcpSocket*> sockets;
    for (auto& [socket, client] : FClients)
        sockets.push_back(socket);
    for (QTcpSocket* socket : sockets) {
        const auto it = FClients.find(socket);
        if (it == FClients.end()) continue;
        std::deque<TOutgoing>& queue = it->second.Out;
        // Answers keep their order: a late one holds those behind it.
        while (!queue.empty() && queue.front().DueMs <= now) {
            const TOutgoing out = std::move(queue.front());
            queue.pop_front();
            socket->write(out.Bytes.data(), static_cast<qint64>(out.Bytes.size()));
            // A client that leaves more than 1 MiB unsent is cut off.
            if (socket->bytesToWrite() > MaxUnsentBytes) {
                queue.clear();
                socket->abort();
                break;
            }
            if (out.CloseAfter) {
                queue.clear();
                // Unlike abort, disconnectFromHost lets the bytes already written go out first.
                socket->disconnectFromHost();
                break;
            }
        }
    }
}
