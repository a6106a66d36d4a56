#include "SimControllerServer.h"

#include <QTcpSocket>

#include "SimSerialPort.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace {
// A client that lets this much pile up unread is dropped, as the controller does.
constexpr qint64 MaxUnsentBytes = 8 * 1024 * 1024;
// Flush tops up an endless line in 16 KiB chunks only while less than this is waiting unsent, so
// at most about 256 KiB plus one chunk queue up on the link.
constexpr qint64 EndlessLineWindow = 256 * 1024;
} // namespace

namespace {

// The run of a stored file meets the faults counted in lines; the link faults are the clients'.
TSimFaults RunFaults(const TSimFaults& faults)
{
    // Only AlarmAfter is copied; every other fault keeps the default of a fresh TSimFaults.
    TSimFaults run;
    run.AlarmAfter = faults.AlarmAfter;
    return run;
}

// Compares letter by letter in lower case, so "sd/list" matches "SD/"; the casts to unsigned char
// keep tolower defined for bytes above 127.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Appends two lines, the number line and the message: code 65 gives "error:65" then "[MSG:ERR:
// File not found]".
void FileError(int code, const char* text, std::vector<std::string>& out)
{
    out.push_back("error:" + std::to_string(code));
    out.push_back(std::string("[MSG:ERR: ") + text + "]");
}

} // namespace

// Members are built in declaration order, so FMachine is made from FOptions after the options are
// moved in, and FRun after the FMachine it is given.
TSimControllerServer::TSimControllerServer(TSimControllerOptions options, TSimStorage* storage,
                                           QObject* parent)
    : QObject(parent), FOptions(std::move(options)), FMachine(FOptions.Machine),
      FRecord(FOptions.RecordPath, ""), FStorage(storage), FRun(FMachine, RunFaults(FOptions.Faults))
{
    // Without storage no file handler is installed; the client id the machine passes is ignored.
    if (FStorage)
        FMachine.SetFileCommands([this](int, std::string_view command, std::vector<std::string>& out) {
            return FileCommand(command, out);
        });
    connect(&FServer, &QTcpServer::newConnection, this, &TSimControllerServer::OnNewConnection);
    connect(&FTimer, &QTimer::timeout, this, &TSimControllerServer::Tick);
}

// Each socket is disconnected from this object before it is aborted, so the disconnected handler
// cannot erase from FClients while the loop walks it.
TSimControllerServer::~TSimControllerServer()
{
    for (auto& [socket, client] : FClients) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

// On failure the exception carries Qt's error string; on success the clock restarts at zero, so
// the first Tick measures from this moment.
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
    // Drains every pending connection, and each one takes the next session id. The handlers look
    // the socket up again because its entry may already have been erased.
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
        // Erasing the entry destroys its session; the socket itself is released later because it
        // is the one emitting the signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            FClients.erase(socket);
            socket->deleteLater();
        });
        // FluidNC sends nothing on connect, Grbl its welcome (after its restart); and what a fault
        // switch asks for.
        if (client.Session->Restarting())
            QTimer::singleShot(FOptions.Machine.GreetingDelayMs, this, [this, socket] {
                // The client may have left before the greeting delay ran out; then nothing is
                // done.
                const auto it = FClients.find(socket);
                if (it == FClients.end()) return;
                it->second.Session->FinishRestart();
                Flush(it->second);
            });
        // Sends at once whatever the new session produced on creation.
        Flush(client);
    }
}

QString TSimControllerServer::ServeSerial()
{
    // The port is parented to this object; ReadyRead is ignored while no client holds the port.
    FSerial = new TSimSerialPort(FOptions.SerialBaud, this);
    const QString path = FSerial->Create();
    connect(FSerial, &TSimSerialPort::ClientOpened, this, &TSimControllerServer::SerialOpened);
    connect(FSerial, &TSimSerialPort::ClientClosed, this, [this] { FSerialClient.reset(); });
    connect(FSerial, &TSimSerialPort::ReadyRead, this, [this] {
        if (FSerialClient) ReadFrom(*FSerialClient);
    });
    // Each new path goes to stdout and is flushed at once, so a process reading the output sees it
    // without waiting.
    connect(FSerial, &TSimSerialPort::Recreated, this, [](const QString& newPath) {
        std::printf("serial %s\n", newPath.toLocal8Bit().constData());
        std::fflush(stdout);
    });
    return path;
}

void TSimControllerServer::SerialOpened()
{
    // Opening the port is a new session; a Grbl board restarts (the DTR line resets it) and
    // greets after its delay, as on the network.
    FSerialClient = std::make_unique<TClient>();
    // Assigning a new TClient destroys any earlier serial session.
    FSerialClient->Serial = FSerial;
    FSerialClient->Session = std::make_unique<TSimClientSession>(FNextId++, FMachine, FOptions.Faults);
    if (FSerialClient->Session->Restarting()) {
        TSimClientSession* session = FSerialClient->Session.get();
        // The session pointer is compared on firing, so a greeting timer from an earlier opening
        // does nothing to a later one.
        QTimer::singleShot(FOptions.Machine.GreetingDelayMs, this, [this, session] {
            if (!FSerialClient || FSerialClient->Session.get() != session) return;
            session->FinishRestart();
            Flush(*FSerialClient);
        });
    }
    Flush(*FSerialClient);
}

bool TSimControllerServer::ClientOpen(const TClient& client) const
{
    // Serial links ask the port; network links count as open only while connected, so Flush leaves
    // output in the session for a closing socket.
    if (client.Serial) return client.Serial->ClientOpen();
    return client.Socket->state() == QAbstractSocket::ConnectedState;
}

void TSimControllerServer::Write(TClient& client, const std::string& bytes)
{
    if (client.Serial)
        client.Serial->Write(bytes.data(), static_cast<qint64>(bytes.size()));
    else
        client.Socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Reads in pieces of up to 4096 bytes until the session stops wanting input or nothing is
// available; each piece is recorded before it is fed.
void TSimControllerServer::ReadFrom(TClient& client)
{
    // A client whose lines wait behind a full planner is not read further, so the operating
    // system's buffers hold the rest, as with a real controller.
    for (;;) {
        if (!client.Session->WantsInput()) break;
        const QByteArray bytes = client.Serial                         ? client.Serial->Read(4096)
                                 : client.Socket->bytesAvailable() > 0 ? client.Socket->read(4096)
                                                                       : QByteArray();
        if (bytes.isEmpty()) break;
        FRecord.Write(bytes);
        client.Session->Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    // One report per burst that overran the input buffer.
    if (const std::size_t lost = client.Session->TakeLostBytes(); lost > 0) {
        std::fprintf(stderr, "mavlek-sim: client %d: %zu bytes lost, input buffer full (%zu bytes)\n",
                     client.Session->Id(), lost, FOptions.Machine.RxBuffer);
        std::fflush(stderr);
    }
    // Sends the answers produced by what was just fed.
    Flush(client);
}

void TSimControllerServer::Flush(TClient& client)
{
    // While the link is closed, output stays in the session.
    if (!ClientOpen(client)) return;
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
    if (!out.empty()) Write(client, out);
    const auto unsent = [&client] {
        return client.Serial ? client.Serial->BytesToWrite() : client.Socket->bytesToWrite();
    };
    // Stops early when the session gives an empty chunk.
    while (client.Session->EndlessLineRunning() && unsent() < EndlessLineWindow) {
        const std::string chunk = client.Session->TakeEndlessChunk(16 * 1024);
        if (chunk.empty()) break;
        Write(client, chunk);
    }
    // HangUp runs later from the event loop rather than inside this flush, and FHangUpQueued
    // allows only one pending call however often Flush runs.
    if (client.Serial) {
        // The cable is pulled: the program's port fails. The session ends with it.
        if (unsent() > MaxUnsentBytes || (client.Session->CloseRequested() && client.Delayed.empty()))
            if (!FHangUpQueued) {
                FHangUpQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        FHangUpQueued = false;
                        FSerial->HangUp();
                    },
                    Qt::QueuedConnection);
            }
        return;
    }
    QTcpSocket* socket = client.Socket;
    // Abort discards the unsent bytes at once; the disconnected handler then erases the client.
    if (socket->bytesToWrite() > MaxUnsentBytes) {
        socket->abort();
        return;
    }
    // The close waits until every delayed answer has been written; disconnectFromHost still sends
    // what Qt has buffered before closing.
    if (client.Session->CloseRequested() && client.Delayed.empty()) socket->disconnectFromHost();
}

void TSimControllerServer::Tick()
{
    const qint64 now = FClock.nsecsElapsed();
    // A 5 ms interval at TimeScale 2 advances the machine by 0.01 simulated seconds.
    const double seconds = static_cast<double>(now - FLastTickNs) * 1e-9 * FOptions.TimeScale;
    FLastTickNs = now;
    std::vector<TSimMessage> messages = FMachine.Advance(seconds);
    // Lines from a stored run carry client -1, so they reach every session, and the report field
    // is refreshed on each tick while the run lasts.
    if (FRun.Running()) {
        std::vector<std::string> runLines;
        FRun.Pump(runLines);
        for (std::string& line : runLines)
            messages.push_back({-1, std::move(line)});
        FMachine.SetReportField(FRun.ReportField());
    }

    // Copy the sockets first: a flush may drop a client.
    std::vector<QTcpSocket*> sockets;
    for (auto& [socket, client] : FClients)
        sockets.push_back(socket);
    for (QTcpSocket* socket : sockets) {
        const auto it = FClients.find(socket);
        if (it == FClients.end()) continue;
        TClient& client = it->second;
        // Messages are delivered before Pump and before new input is read, so a session sees the
        // machine's news first.
        for (const TSimMessage& message : messages)
            if (message.Client < 0 || message.Client == client.Session->Id())
                client.Session->Deliver(message.Line);
        client.Session->Pump();
        ReadFrom(client);
    }
    // The serial client gets the same treatment, after the network clients.
    if (FSerialClient) {
        for (const TSimMessage& message : messages)
            if (message.Client < 0 || message.Client == FSerialClient->Session->Id())
                FSerialClient->Session->Deliver(message.Line);
        FSerialClient->Session->Pump();
        ReadFrom(*FSerialClient);
    }
}

bool TSimControllerServer::FileCommand(std::string_view command, std::vector<std::string>& out)
{
    // Anything not starting with "SD/" has its first 8 characters dropped, the length of
    // "LocalFS/".
    const bool sd = StartsWithNoCase(command, "SD/");
    TSimStorageArea& area = sd ? FStorage->Sd : FStorage->Flash;
    command.remove_prefix(sd ? 3 : 8);
    // FluidNC's numbers: 60 no card, 65 no such file, 67 busy, 8 not idle.
    if (!area.Present) {
        FileError(60, "SD card not mounted", out);
        return true;
    }
    // Only the exact word "List", in any case, matches; each file is listed with the area prefix
    // and its size in bytes.
    if (StartsWithNoCase(command, "List") && command.size() == 4) {
        for (const auto& [name, content] : area.Files)
            out.push_back("[FILE:" + area.Prefix + "/" + name + "|SIZE:" + std::to_string(content.size()) +
                          "]");
        out.push_back("ok");
        return true;
    }
    if (StartsWithNoCase(command, "Status") && command.size() == 6) {
        // While a run is going, both areas answer Busy with the run's report field.
        out.push_back(FRun.Running() ? "[MSG:Busy " + FRun.ReportField() + "]"
                                     : std::string(sd ? "[MSG:SD Online]" : "[MSG:LocalFS Online]"));
        out.push_back("ok");
        return true;
    }
    const bool run = StartsWithNoCase(command, "Run=");
    const bool remove = StartsWithNoCase(command, "Delete=");
    // Only when the rest is none of List, Status, Run= or Delete= does the machine get false back.
    if (!run && !remove) return false;
    const std::string_view path = command.substr(run ? 4 : 7);
    // An empty name from NameOf counts as not found.
    const std::string name = area.NameOf(path);
    const auto file = area.Files.find(name);
    if (name.empty() || file == area.Files.end()) {
        FileError(65, "File not found", out);
        return true;
    }
    const std::string fullPath = area.Prefix + "/" + name;
    // During a run every Run is refused, but a Delete only when it names the running file:
    // deleting "/sd/b.nc" while "/sd/a.nc" runs succeeds.
    if (FRun.Running() && (run || FRun.Path() == fullPath)) {
        FileError(67, "Busy", out);
        return true;
    }
    if (remove) {
        area.Files.erase(file);
        out.push_back("ok");
        return true;
    }
    // A run needs the Idle state and an empty planner.
    if (FMachine.StateName() != "Idle" || FMachine.PlannedMoves() > 0) {
        FileError(8, "Not idle", out);
        return true;
    }
    FRun.Start(fullPath, file->second);
    // The report field is set at once, so a status query before the next Tick already shows the
    // run.
    FMachine.SetReportField(FRun.ReportField());
    std::fprintf(stderr, "mavlek-sim: running %s (%zu bytes)\n", fullPath.c_str(), file->second.size());
    std::fflush(stderr);
    out.push_back("ok");
    return true;
}
