#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "SimClientSession.h"
#include "SimMachine.h"
#include "SimRecordFile.h"
#include "SimStorage.h"
#include "SimStoredRun.h"

class QTcpSocket;
class TSimSerialPort;

struct TSimControllerOptions {
    TSimMachineOptions Machine;
    TSimFaults Faults;
    double TimeScale = 1.0; // simulated seconds per real second
    QString RecordPath;     // every byte received is appended here; "-" for stderr
    int LatencyMs = 0;      // every answer reaches the client this much later (a slow link)
    int SerialBaud = 0;     // pacing of the serial port; 0: as fast as it goes
};

// The controller's line session on 127.0.0.1: any number of clients, one shared machine,
// answers to the client that sent the command.
class TSimControllerServer : public QObject
{
    Q_OBJECT
  public:
    // With storage, the "$SD/..." and "$LocalFS/..." commands list, run and delete its files.
    explicit TSimControllerServer(TSimControllerOptions options, TSimStorage* storage = nullptr,
                                  QObject* parent = nullptr);
    ~TSimControllerServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Throws on failure.
    void Listen(quint16 port);
    quint16 Port() const { return FServer.serverPort(); }
    // Serves the same machine on a pseudo-terminal as on a serial cable too, and answers its
    // path. Whenever the link is dropped a new terminal takes its place and its path is
    // printed again ("serial PATH"). Throws on failure.
    QString ServeSerial();

  private:
    struct TClient {
        QTcpSocket* Socket = nullptr;     // a network client, or
        TSimSerialPort* Serial = nullptr; // the one on the serial port
        std::unique_ptr<TSimClientSession> Session;
        // Output held back by the link's latency: when it is due, and the bytes.
        std::deque<std::pair<qint64, std::string>> Delayed;
    };

    void OnNewConnection();
    void ReadFrom(TClient& client);
    void Flush(TClient& client);
    void Tick();
    bool FileCommand(std::string_view command, std::vector<std::string>& out);
    void SerialOpened();
    bool ClientOpen(const TClient& client) const;
    void Write(TClient& client, const std::string& bytes);

    TSimControllerOptions FOptions;
    TSimMachine FMachine;
    QTcpServer FServer;
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastTickNs = 0;
    int FNextId = 1;
    std::map<QTcpSocket*, TClient> FClients;
    TSimSerialPort* FSerial = nullptr;
    std::unique_ptr<TClient> FSerialClient; // while the port is open
    bool FHangUpQueued = false;
    TSimRecordFile FRecord;
    TSimStorage* FStorage = nullptr;
    TSimStoredRun FRun;
};
