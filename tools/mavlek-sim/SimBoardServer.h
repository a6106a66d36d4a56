#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <map>
#include <string>

#include "SimBoard.h"
#include "SimRecordFile.h"

class QTcpSocket;

// Ways the board can be told to misbehave, each counted in commands per client (-1 = never,
// 0 = from the start).
struct TSimBoardFaults {
    long MuteAfter = -1; // answer nothing after this many commands
    long SlowAfter = -1; // answer later commands only after SlowMs
    int SlowMs = 700;
    long DropAfter = -1; // answer this many commands, then close the link as the next arrives
    char FaultyAxis = 0; // 'X', 'Y' or 'Z': that driver reports a fault
    int Chatter = 0;     // lines of its own the board sends before every answer
};

struct TSimBoardOptions {
    TSimBoardFaults Faults;
    QString RecordPath; // every byte received is appended here; "-" for stderr
};

// The driver board's line session on 127.0.0.1: any number of clients, one shared board,
// answers to the client that sent the command.
class TSimBoardServer : public QObject
{
    Q_OBJECT
  public:
    explicit TSimBoardServer(TSimBoardOptions options, QObject* parent = nullptr);
    ~TSimBoardServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Throws on failure.
    void Listen(quint16 port);
    quint16 Port() const { return FServer.serverPort(); }

  private:
    struct TOutgoing {
        qint64 DueMs = 0;
        std::string Bytes;
        bool CloseAfter = false;
    };
    struct TClient {
        std::string Line;
        bool Overlong = false;
        long Commands = 0;
        std::deque<TOutgoing> Out;
    };

    void OnNewConnection();
    void ReadFrom(QTcpSocket* socket);
    void TakeCommand(QTcpSocket* socket, TClient& client, const std::string& line);
    void Flush();

    TSimBoardOptions FOptions;
    TSimBoard FBoard;
    QTcpServer FServer;
    QTimer FTimer;
    QElapsedTimer FClock;
    std::map<QTcpSocket*, TClient> FClients;
    TSimRecordFile FRecord;
};
