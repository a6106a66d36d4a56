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

class QTcpSocket;

struct TSimControllerOptions {
    TSimMachineOptions Machine;
    TSimFaults Faults;
    double TimeScale = 1.0; // simulated seconds per real second
    QString RecordPath;     // every byte received is appended here; "-" for stderr
    int LatencyMs = 0;      // every answer reaches the client this much later (a slow link)
};

// The controller's line session on 127.0.0.1: any number of clients, one shared machine,
// answers to the client that sent the command.
class TSimControllerServer : public QObject
{
    Q_OBJECT
  public:
    explicit TSimControllerServer(TSimControllerOptions options, QObject* parent = nullptr);
    ~TSimControllerServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Throws on failure.
    void Listen(quint16 port);
    quint16 Port() const { return FServer.serverPort(); }

  private:
    struct TClient {
        QTcpSocket* Socket = nullptr;
        std::unique_ptr<TSimClientSession> Session;
        // Output held back by the link's latency: when it is due, and the bytes.
        std::deque<std::pair<qint64, std::string>> Delayed;
    };

    void OnNewConnection();
    void ReadFrom(TClient& client);
    void Flush(TClient& client);
    void Tick();

    TSimControllerOptions FOptions;
    TSimMachine FMachine;
    QTcpServer FServer;
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastTickNs = 0;
    int FNextId = 1;
    std::map<QTcpSocket*, TClient> FClients;
    TSimRecordFile FRecord;
};
