#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QUrl>

class QNetworkReply;

// The controller's HTTP file interface: config.yaml is fetched with a GET and stored with a
// multipart POST to /files. Each request has a client of its own and a time limit. To the caller
// a request is synchronous: it waits in a local event loop that keeps the window painting and
// the controller link delivering its lines, but holds back user input, so no other action
// starts meanwhile. Failures are thrown as std::runtime_error with a text for the user.
class TConfigTransfer
{
    Q_DECLARE_TR_FUNCTIONS(TConfigTransfer)

  public:
    static constexpr int DefaultTimeoutMs = 10000;

    // address: host name or IP address of the controller, without a port.
    TConfigTransfer(const QString& address, int port, int timeoutMs = DefaultTimeoutMs);

    QUrl DownloadUrl() const;
    QUrl UploadUrl() const;

    // The configuration file as text for the editor. A character set named by the controller
    // decodes it; without one, valid UTF-8 is UTF-8 and anything else Windows-1252.
    QString Download() const;
    // Stores the bytes as config.yaml: one form part "file", file name config.yaml, type
    // text/plain. The answer's body is not looked at.
    void Upload(const QByteArray& content) const;

  private:
    QUrl Url(const QString& path) const;
    // Waits for the reply within the time limit and answers its body; throws on an error, an
    // error status, a body larger than maxBytes or the time limit.
    QByteArray Await(QNetworkReply& reply, const QString& failure, qint64 maxBytes) const;

    QString FAddress;
    int FPort;
    int FTimeoutMs;
};
