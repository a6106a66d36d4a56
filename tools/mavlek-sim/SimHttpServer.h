#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>

#include <map>
#include <memory>
#include <string>

#include "SimHttpRequest.h"
#include "SimRecordFile.h"
#include "SimStorage.h"

class QTcpSocket;
class QTimer;

struct TSimHttpOptions {
    int ErrorStatus = 0;       // when set, every request is answered with this status
    int DelayMs = 0;           // every answer waits this long
    bool DropRequests = false; // the link closes once a request has arrived, without an answer
    QString RecordPath;        // every byte received is appended here; "-" for stderr
};

// The controller's HTTP file interface on 127.0.0.1. The flash: GET "/NAME" answers a stored file
// (config.yaml from the start), POST "/files" stores the file part of a multipart form under its
// file name, GET "/files?path=/" lists, GET "/files?action=delete&filename=NAME" deletes. The SD
// card: GET "/SD/NAME", POST "/upload" (a form with a "path" field and the file part), GET
// "/upload?path=/" and GET "/upload?action=delete&filename=NAME". Listings are JSON: the files
// with their sizes, and "total" and "used" bytes of a store of set size. One request per
// connection; the answer closes it.
class TSimHttpServer : public QObject
{
    Q_OBJECT
  public:
    TSimHttpServer(TSimHttpOptions options, TSimStorage& storage, QObject* parent = nullptr);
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
    TAnswer StoreUpload(const TSimHttpRequest& request, TSimStorageArea& area);
    TAnswer HandleStore(const TSimHttpRequest& request, const std::string& query, TSimStorageArea& area);
    void Send(QTcpSocket* socket, const TAnswer& answer);

    TSimHttpOptions FOptions;
    QTcpServer FServer;
    std::map<QTcpSocket*, TClient> FClients;
    TSimStorage& FStorage;
    TSimHttpLimits FLimits;
    TSimRecordFile FRecord;
};
