#include "SimControllerServer.h"

#include <QTcpSocket>

#include <cstdio>
#include <stdexcept>

namespace {
// A client that lets this much pile up unread is dropped, as the controller does.
constexpr qint64 MaxUnsentBytes = 8 * 1024 * 1024;
constexpr qint64 EndlessLineWindow = 256 * 1024;
} // namespace

TSimControllerServer::TSimControllerServer(TSimControllerOptions options, QObject* parent)
    : QObject(parent), FOptions(std::move(options)), FMachine(FOptions.Machine),
      FRecord(FOptions.RecordPath, "")
{
    connect(&FServer, &QTcpServer::newConnection, this, &TSimControllerServer::OnNewConnection);
    connect(&FTimer, &QTimer::timeout, this, &TSimControllerServer::Tick);
}

TSimControllerServer::~TSimControllerServer()
{
    for (auto& [socket, client] : FClients) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void TSimControllerServer::Listen(quint16 port)
{
    if (!FServer.listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("controller: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 FServer.errorString().toStdString());
    FClock.start();
    FLastTickNs = 0;
    FTimer.start(5);
}

void TSimControllerServer::OnNewConnection()
{
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        TClient& client = FClients[socket];
        client.Socket = socket;
        client.Session = std::make_unique<TSimClientSession>(FNextId++, FMachine, FOptions.Faults);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const auto it = FClients.find(socket);
            if (it != FClients.end()) ReadFrom(it->second);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            const auto it = FClients.find(socket);
            if (it != FClients.end()) Flush(it->second);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            FClients.erase(socket);
            socket->deleteLater();
        });
        // FluidNC sends nothing on connect, Grbl its welcome (after its restart); and what a fault
        // switch asks for.
        if (client.Session->Restarting())
            QTimer::singleShot(FOptions.Machine.GreetingDelayMs, this, [this, socket] {
                const auto it = FClients.find(socket);
                if (it == FClients.end()) return;
                it->second.Session->FinishRestart();
                Flush(it->second);
            });
        Flush(client);
    }
}

void TSimControllerServer::ReadFrom(TClient& client)
{
    // A client whose lines wait behind a full planner is not read further, so the operating
    // system's buffers hold the rest, as with a real controller.
    while (client.Session->WantsInput() && client.Socket->bytesAvailable() > 0) {
        const QByteArray bytes = client.Socket->read(4096);
        FRecord.Write(bytes);
        client.Session->Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    // One report per burst that overran the input buffer.
    if (const std::size_t lost = client.Session->TakeLostBytes(); lost > 0) {
        std::fprintf(stderr, "mavlek-sim: client %d: %zu bytes lost, input buffer full (%zu bytes)\n",
                     client.Session->Id(), lost, FOptions.Machine.RxBuffer);
        std::fflush(stderr);
    }
    Flush(client);
}

void TSimControllerServer::Flush(TClient& client)
{
    QTcpSocket* socket = client.Socket;
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    std::string out = client.Session->TakeOutput();
    if (FOptions.LatencyMs > 0) {
        // A slow link: what the controller says arrives LatencyMs later, in order.
        const qint64 now = FClock.nsecsElapsed();
        if (!out.empty())
            client.Delayed.emplace_back(now + qint64(FOptions.LatencyMs) * 1000000, std::move(out));
        out.clear();
        while (!client.Delayed.empty() && client.Delayed.front().first <= now) {
            out += client.Delayed.front().second;
            client.Delayed.pop_front();
        }
    }
    if (!out.empty()) socket->write(out.data(), static_cast<qint64>(out.size()));
    while (client.Session->EndlessLineRunning() && socket->bytesToWrite() < EndlessLineWindow) {
        const std::string chunk = client.Session->TakeEndlessChunk(16 * 1024);
        if (chunk.empty()) break;
        socket->write(chunk.data(), static_cast<qint64>(chunk.size()));
    }
    if (socket->bytesToWrite() > MaxUnsentBytes) {
        socket->abort();
        return;
    }
    if (client.Session->CloseRequested() && client.Delayed.empty()) socket->disconnectFromHost();
}

void TSimControllerServer::Tick()
{
    const qint64 now = FClock.nsecsElapsed();
    const double seconds = static_cast<double>(now - FLastTickNs) * 1e-9 * FOptions.TimeScale;
    FLastTickNs = now;
    const std::vector<TSimMessage> messages = FMachine.Advance(seconds);

    // Copy the sockets first: a flush may drop a client.
    std::vector<QTcpSocket*> sockets;
    for (auto& [socket, client] : FClients)
        sockets.push_back(socket);
    for (QTcpSocket* socket : sockets) {
        const auto it = FClients.find(socket);
        if (it == FClients.end()) continue;
        TClient& client = it->second;
        for (const TSimMessage& message : messages)
            if (message.Client < 0 || message.Client == client.Session->Id())
                client.Session->Deliver(message.Line);
        client.Session->Pump();
        ReadFrom(client);
    }
}
