/*
 * Fetches and stores the controller's config.yaml over HTTP. Url builds and checks each address.
 * Every request gets its own QNetworkAccessManager with no proxy, and its reply goes to Await,
 * which runs a local event loop until the reply finishes, the time limit passes or the body grows
 * past the size limit. Await turns each failure into an exception whose text starts with the
 * caller's failure prefix. Download then decodes the body by the charset the server names and
 * falls back to ConfigTextFromBytes; Upload sends a multipart form and drops the answer.
 */
#include "app/ConfigTransfer.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <memory>
#include <stdexcept>

#include "app/ConfigText.h"
#include "controller/StorageClient.h"

namespace {

[[noreturn]] void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// A controller on the local network is always reached directly.
void PrepareManager(QNetworkAccessManager& manager)
{
    manager.setProxy(QNetworkProxy::NoProxy);
}

// The charset parameter of a Content-Type value, or empty.
QByteArray CharsetOf(const QByteArray& contentType)
{
    // For "text/plain; charset=\"utf-8\"", the second parameter matches and "utf-8" is returned
    // without the quotes.
    for (QByteArray parameter : contentType.split(';')) {
        parameter = parameter.trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            // mid(8) skips the eight characters of "charset=".
            QByteArray value = parameter.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

TConfigTransfer::TConfigTransfer(const QString& address, int port, int timeoutMs)
    : FAddress(address.trimmed()), FPort(port), FTimeoutMs(timeoutMs)
{
}

QUrl TConfigTransfer::Url(const QString& path) const
{
    // A bad port is rejected here, before any request is made.
    if (FPort < 1 || FPort > 65535) Fail(tr("Ungültiger HTTP-Port %1: erlaubt sind 1 bis 65535").arg(FPort));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(FAddress, QUrl::StrictMode);
    if (FPort != 80) url.setPort(FPort); // the scheme's own port stays out of the address shown
    url.setPath(path);
    // StrictMode leaves a malformed host invalid or empty, and that is caught here along with an
    // empty address.
    if (FAddress.isEmpty() || !url.isValid() || url.host().isEmpty())
        Fail(tr("Ungültige Adresse der Steuerung: \"%1\"").arg(FAddress));
    return url;
}

QUrl TConfigTransfer::DownloadUrl() const
{
    return Url(QStringLiteral("/config.yaml"));
}

QUrl TConfigTransfer::UploadUrl() const
{
    return Url(QStringLiteral("/files"));
}

QByteArray TConfigTransfer::Await(QNetworkReply& reply, const QString& failure, qint64 maxBytes) const
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        // Total is the announced length (or -1 when unknown), so a large Content-Length stops the
        // wait before the body arrives, and a body without one stops once the received bytes pass
        // the limit.
        if (received > maxBytes || total > maxBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    limit.start(FTimeoutMs);
    // Painting, timers and the controller link go on; clicks and keys wait until the end.
    if (!reply.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    limit.stop();

    // The size limit is reported before the time limit; a reply that is unfinished for neither
    // reason is reported as cancelled.
    if (!reply.isFinished() || tooLarge) {
        reply.abort();
        if (tooLarge) Fail(failure + tr("die Antwort ist größer als %1 MiB").arg(maxBytes / (1024 * 1024)));
        if (timedOut)
            Fail(failure + tr("keine Antwort innerhalb von %1 s, abgebrochen")
                               .arg(QLocale::system().toString(FTimeoutMs / 1000.0)));
        Fail(failure + tr("abgebrochen"));
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The HTTP status is checked before the network error, so a 404 reads "HTTP 404 Not Found"
    // rather than a generic error text.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        Fail(failure + QStringLiteral("HTTP %1 %2").arg(status.toInt()).arg(reason).trimmed());
    }
    if (reply.error() != QNetworkReply::NoError) Fail(failure + reply.errorString());
    // No error and no status means the answer was not HTTP at all.
    if (!status.isValid()) Fail(failure + tr("keine HTTP-Antwort"));
    return reply.readAll();
}

QString TConfigTransfer::Download() const
{
    const QUrl url = DownloadUrl();
    const QString failure = tr("Download von %1 fehlgeschlagen: ").arg(url.toDisplayString());
    QNetworkAccessManager manager;
    PrepareManager(manager);
    // The reply is declared after the manager, so it is destroyed before the manager.
    const std::unique_ptr<QNetworkReply> reply(manager.get(ControllerHttpRequest(url)));
    const QByteArray body = Await(*reply, failure, MaxConfigFileBytes);

    const QByteArray charset = CharsetOf(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    // A charset that Qt does not know, or that fails on the body, falls back to the detection by
    // byte-order mark and UTF-8 validity.
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            const QString text = decoder.decode(body);
            // ConfigEditorText makes the line ends LF, as on the fallback path.
            if (!decoder.hasError()) return ConfigEditorText(text);
        }
    }
    return ConfigTextFromBytes(body);
}

void TConfigTransfer::Upload(const QByteArray& content) const
{
    const QUrl url = UploadUrl();
    const QString failure = tr("Upload nach %1 fehlgeschlagen: ").arg(url.toDisplayString());
    // The form is declared before the manager and the reply, so it outlives the POST that reads
    // from it.
    QHttpMultiPart form(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"config.yaml\""));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    file.setBody(content);
    form.append(file);

    QNetworkAccessManager manager;
    PrepareManager(manager);
    const std::unique_ptr<QNetworkReply> reply(manager.post(ControllerHttpRequest(url), &form));
    // The answer (the controller's file listing) is read only to keep it bounded.
    Await(*reply, failure, MaxConfigFileBytes);
}
