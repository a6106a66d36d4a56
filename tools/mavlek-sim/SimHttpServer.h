#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>

#include <map>
#include <memory>
#include <string>

#include "SimHttpRequest.h"
#include "SimRecordFile.h"

class QTcpSocket;
class QTimer;

struct TSimHttpOptions {
    int ErrorStatus = 0;       // when set, every request is answered with this status
    int DelayMs = 0;           // every answer waits this long
    bool DropRequests = false; // the link closes once a request has arrived, without an answer
    QString RecordPath;        // every byte received is appended here; "-" for stderr
};

// The controller's HTTP file interface on 127.0.0.1: GET "/NAME" answers a stored file
// (config.yaml from the start), POST "/files" stores the file part of a multipart form under its
// file name. One request per connection; the answer closes it.
class TSimHttpServer : public QObject
{
    Q_OBJECT
  public:
    explicit TSimHttpServer(TSimHttpOptions options, QObject* parent = nullptr);
    ~TSimHttpServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Throws on failure.
    void Listen(quint16 port);
    quint16 Port() const { return FServer.serverPort(); }

    // The configuration the controller starts with.
    static QByteArray DefaultConfig();

  private:
    struct TClient {
        std::unique_ptr<TSimHttpParser> Parser;
        QTimer* IdleTimer = nullptr;
        bool Answered = false;
    };
    struct TAnswer {
        int Status = 200;
        std::string ContentType;
        std::string Body;
    };

    void OnNewConnection();
    void ReadFrom(QTcpSocket* socket);
    TAnswer Handle(const TSimHttpRequest& request);
    TAnswer StoreUpload(const TSimHttpRequest& request);
    void Send(QTcpSocket* socket, const TAnswer& answer);

    TSimHttpOptions FOptions;
    QTcpServer FServer;
    std::map<QTcpSocket*, TClient> FClients;
    std::map<std::string, std::string> FFiles;
    TSimRecordFile FRecord;
};
