#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <functional>

#include "controller/StoredFiles.h"

class QIODevice;
class QNetworkReply;
class QNetworkRequest;

// The controller's two stores: its SD card and its flash file system.
// A request to the controller's HTTP interface: redirects are not followed (the controller answers
// itself, a redirect would be somebody else's answer) and HTTP/2 is not offered.
QNetworkRequest ControllerHttpRequest(const QUrl& url);

enum class TStorageArea { SdCard, Flash };

// The requests the controller's HTTP interface takes for its files, all in this one place so
// they can follow the firmware:
//   list:     GET /upload?path=/             (flash: GET /files?path=/)
//   upload:   POST /upload, multipart: field "path" = "/", file part "file"   (flash: POST /files)
//   download: GET /SD/NAME                   (flash: GET /NAME)
//   delete:   GET /upload?path=/&action=delete&filename=NAME   (flash: /files?...)
// Every answer but a download is the store's JSON listing.
class TStorageRequests
{
  public:
    // address: host name or IP address of the controller, without a port. Throws on a bad one.
    TStorageRequests(const QString& address, int port);
    QUrl ListUrl(TStorageArea area) const;
    QUrl UploadUrl(TStorageArea area) const;
    QUrl DownloadUrl(TStorageArea area, const QString& name) const;
    QUrl DeleteUrl(TStorageArea area, const QString& name) const;

  private:
    QUrl Url(const QString& path, const QString& query = {}) const;
    QUrl FBase;
};

// The files on the controller over its HTTP interface. To the caller each request is
// synchronous: it waits in a local event loop that keeps the window painting and the controller
// link delivering its lines, but holds back user input. A request that goes quiet for the time
// limit, an answer larger than its bound or cut short, and an error status are thrown as
// std::runtime_error with a text for the user; nothing waits for ever.
class TStorageClient
{
    Q_DECLARE_TR_FUNCTIONS(TStorageClient)

  public:
    static constexpr int DefaultTimeoutMs = 10000;
    static constexpr qint64 MaxListingBytes = 1024 * 1024;
    static constexpr qint64 DefaultMaxDownloadBytes = 256 * 1024 * 1024;

    TStorageClient(const QString& address, int port, int timeoutMs = DefaultTimeoutMs);

    const TStorageRequests& Requests() const { return FRequests; }

    TStoredFileListing List(TStorageArea area) const;
    // Sends the device's bytes as the file `name`, in pieces as they are read; `progress` hears
    // of bytes sent and the total and answers false to cancel (which throws). The name is
    // checked first, so a name the controller refuses never goes out. Answers the new listing.
    TStoredFileListing Upload(TStorageArea area, const QString& name, QIODevice& source,
                              const std::function<bool(qint64 sent, qint64 total)>& progress = {}) const;
    QByteArray Download(TStorageArea area, const QString& name,
                        qint64 maxBytes = DefaultMaxDownloadBytes) const;
    TStoredFileListing Delete(TStorageArea area, const QString& name) const;

    // Why the controller would refuse the name, for the user; empty when it takes it.
    static QString NameFaultText(const QString& name);
    // The listing an HTTP answer carries: a "files" list of "name" and "size", and "total" and
    // "used" (or "occupation" in percent) for the space. Throws on anything else.
    static TStoredFileListing ParseListing(const QByteArray& json);

  private:
    QByteArray Await(QNetworkReply& reply, const QString& failure, qint64 maxBytes,
                     const std::function<bool(qint64, qint64)>& progress = {}) const;

    TStorageRequests FRequests;
    int FTimeoutMs;
};
