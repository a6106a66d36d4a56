/*
 * Works with a controller's file storage (SD card or flash) over plain HTTP. TStorageRequests
 * checks the address and port and builds the list, upload, download and delete URLs.
 * TStorageClient sends each request through its own proxy-less QNetworkAccessManager and blocks in
 * Await until the reply ends. Await turns a silence timeout, an oversized answer, a user cancel, a
 * status outside 2xx and a truncated body into std::runtime_error, each prefixed with the failing
 * operation. List, upload and delete answers go through ParseListing.
 */
#include "controller/StorageClient.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Marked noreturn so callers can end a branch with it without returning a value.
[[noreturn]] void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// A size in the listing: a number, or a text such as "12345" or "3.46 KB".
std::optional<std::uint64_t> SizeOf(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Rejects NaN, infinities and negatives (folders report -1), then rounds; 12345.0 becomes
        // 12345.
        if (!std::isfinite(number) || number < 0.0 || number > 1e18) return std::nullopt;
        return static_cast<std::uint64_t>(std::llround(number));
    }
    if (value.isString()) return ParseStoredSize(value.toString().toStdString());
    return std::nullopt;
}

// The first line of an error answer's body, short enough for a message.
QString BodyText(const QByteArray& body)
{
    // Only the first 400 bytes are decoded; the first line is trimmed, and a 300-character line is
    // cut to 200 characters plus an ellipsis.
    QString text = QString::fromUtf8(body.left(400)).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (text.size() > 200) text = text.left(200) + QStringLiteral("…");
    return text;
}

QString StoreName(TStorageArea area)
{
    return area == TStorageArea::SdCard ? QStringLiteral("SD") : QStringLiteral("Flash");
}

} // namespace

QNetworkRequest ControllerHttpRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // A redirect is not followed, so its 3xx status reaches Await and fails there as a non-2xx
    // answer; HTTP/2 is turned off, so requests go out as HTTP/1.1.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

TStorageRequests::TStorageRequests(const QString& address, int port)
{
    if (port < 1 || port > 65535)
        Fail(
            QCoreApplication::translate("TStorageClient", "Ungültiger HTTP-Port %1: erlaubt sind 1 bis 65535")
                .arg(port));
    FBase.setScheme(QStringLiteral("http"));
    // StrictMode leaves the URL invalid on a malformed host, which the check below catches.
    FBase.setHost(address.trimmed(), QUrl::StrictMode);
    // 80 is the http default, so it is left out of the URL.
    if (port != 80) FBase.setPort(port);
    // An address of only whitespace fails here as well.
    if (address.trimmed().isEmpty() || !FBase.isValid() || FBase.host().isEmpty())
        Fail(QCoreApplication::translate("TStorageClient", "Ungültige Adresse der Steuerung: \"%1\"")
                 .arg(address));
}

QUrl TStorageRequests::Url(const QString& path, const QString& query) const
{
    QUrl url = FBase;
    url.setPath(path);
    if (!query.isEmpty()) url.setQuery(query, QUrl::StrictMode);
    return url;
}

QUrl TStorageRequests::ListUrl(TStorageArea area) const
{
    // The query path=%2F is the percent-encoded root "/".
    return Url(area == TStorageArea::SdCard ? QStringLiteral("/upload") : QStringLiteral("/files"),
               QStringLiteral("path=%2F"));
}

QUrl TStorageRequests::UploadUrl(TStorageArea area) const
{
    return Url(area == TStorageArea::SdCard ? QStringLiteral("/upload") : QStringLiteral("/files"));
}

QUrl TStorageRequests::DownloadUrl(TStorageArea area, const QString& name) const
{
    // The name is appended to the path as given: SD files are fetched under /SD/, flash files from
    // the root.
    return Url((area == TStorageArea::SdCard ? QStringLiteral("/SD/") : QStringLiteral("/")) + name);
}

QUrl TStorageRequests::DeleteUrl(TStorageArea area, const QString& name) const
{
    // The name is encoded whole, so "&", "=" or "+" in it stay part of it.
    return Url(area == TStorageArea::SdCard ? QStringLiteral("/upload") : QStringLiteral("/files"),
               QStringLiteral("path=%2F&action=delete&filename=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

TStorageClient::TStorageClient(const QString& address, int port, int timeoutMs)
    : FRequests(address, port), FTimeoutMs(timeoutMs)
{
}

QString TStorageClient::NameFaultText(const QString& name)
{
    // The check works on UTF-8 bytes, so TooLong counts bytes: each "é" counts as two.
    const QByteArray bytes = name.toUtf8();
    switch (
        CheckStoredFileName(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    case TStoredNameFault::None:
        return {};
    case TStoredNameFault::Empty:
        return tr("Der Dateiname ist leer.");
    case TStoredNameFault::TooLong:
        return tr("Der Dateiname \"%1\" ist länger als %2 Bytes.").arg(name).arg(MaxStoredNameBytes);
    case TStoredNameFault::LeadingDot:
        return tr("Der Dateiname \"%1\" darf nicht mit einem Punkt beginnen.").arg(name);
    case TStoredNameFault::ForbiddenCharacter:
        return tr("Der Dateiname \"%1\" enthält eines der Zeichen / \\ : * ? \" < > |, die die Steuerung "
                  "nicht "
                  "annimmt.")
            .arg(name);
    case TStoredNameFault::ControlCharacter:
        return tr("Der Dateiname enthält ein Steuerzeichen, das die Steuerung nicht annimmt.");
    }
    return {};
}

TStoredFileListing TStorageClient::ParseListing(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The top level must be a JSON object; an array or a parse error fails with the parser's text.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        Fail(tr("Die Dateiliste der Steuerung ist kein gültiges JSON: %1").arg(error.errorString()));
    const QJsonObject root = document.object();
    if (!root.value(QStringLiteral("files")).isArray())
        Fail(tr("Die Antwort der Steuerung enthält keine Dateiliste."));
    TStoredFileListing listing;
    for (const QJsonValue& entry : root.value(QStringLiteral("files")).toArray()) {
        // An entry that is not an object reads as an empty object; its name is empty, so it is
        // skipped.
        const QJsonObject file = entry.toObject();
        const QString name = file.value(QStringLiteral("name")).toString();
        const std::optional<std::uint64_t> size = SizeOf(file.value(QStringLiteral("size")));
        // Folders come with a size of -1; they hold no program to run here.
        if (name.isEmpty() || !size) continue;
        listing.Files.push_back({name.toStdString(), *size});
    }
    // A total or used figure that is missing or unreadable stays empty.
    listing.Total = SizeOf(root.value(QStringLiteral("total")));
    listing.Used = SizeOf(root.value(QStringLiteral("used")));
    if (listing.Total && !listing.Used) {
        // Some firmware gives only the share in use, in percent.
        const QJsonValue occupation = root.value(QStringLiteral("occupation"));
        // A missing occupation reads as -1 and is ignored; with total 1000000 and occupation "25",
        // used becomes 250000.
        const double percent =
            occupation.isString() ? occupation.toString().toDouble() : occupation.toDouble(-1.0);
        if (percent >= 0.0 && percent <= 100.0)
            listing.Used = static_cast<std::uint64_t>(
                std::llround(static_cast<double>(*listing.Total) * percent / 100.0));
    }
    // Used space is capped at the total.
    if (listing.Total && listing.Used && *listing.Used > *listing.Total) listing.Used = listing.Total;
    return listing;
}

QByteArray TStorageClient::Await(QNetworkReply& reply, const QString& failure, qint64 maxBytes,
                                 const std::function<bool(qint64, qint64)>& progress) const
{
    // The local loop blocks the caller but still delivers the network signals; user input is
    // excluded while it runs.
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    bool cancelled = false;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&quiet, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // The limit is on silence: a long upload that keeps moving is not cut off.
    QObject::connect(&reply, &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64 total) {
        // Each progress signal restarts the single-shot timer, so it measures silence, not total
        // time.
        quiet.start(FTimeoutMs);
        // The callback returns false to cancel the upload.
        if (progress && !progress(sent, total)) {
            cancelled = true;
            loop.quit();
        }
    });
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        quiet.start(FTimeoutMs);
        // The announced total is checked too, so an answer that declares a size above the limit
        // stops at once; an unknown total of -1 never trips this.
        if (received > maxBytes || total > maxBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    quiet.start(FTimeoutMs);
    // A reply that has already finished needs no loop.
    if (!reply.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    quiet.stop();

    // A reply still unfinished after the loop has timed out or was stopped; it is aborted before
    // the throw. Cancel is reported before size, and size before timeout.
    if (!reply.isFinished() || tooLarge || cancelled) {
        reply.abort();
        if (cancelled) Fail(failure + tr("vom Benutzer abgebrochen"));
        if (tooLarge) Fail(failure + tr("die Antwort ist größer als %1 MiB").arg(maxBytes / (1024 * 1024)));
        if (timedOut)
            Fail(failure + tr("keine Antwort innerhalb von %1 s, abgebrochen")
                               .arg(QLocale::system().toString(FTimeoutMs / 1000.0)));
        Fail(failure + tr("abgebrochen"));
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status is left to the checks below, after network errors.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // At most 64 KiB of the error body are read for the message.
        const QString said = BodyText(reply.read(64 * 1024));
        Fail(failure + QStringLiteral("HTTP %1 %2").arg(status.toInt()).arg(reason).trimmed() +
             (said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said)));
    }
    // A status together with a closed connection means the headers arrived but the body was cut
    // off.
    if (reply.error() == QNetworkReply::RemoteHostClosedError && status.isValid())
        Fail(failure + tr("die Antwort ist unvollständig, die Verbindung wurde vor ihrem Ende geschlossen"));
    if (reply.error() != QNetworkReply::NoError) Fail(failure + reply.errorString());
    if (!status.isValid()) Fail(failure + tr("keine HTTP-Antwort"));
    const QByteArray body = reply.readAll();
    // This catches bodies over the limit that the progress check did not stop.
    if (body.size() > maxBytes)
        Fail(failure + tr("die Antwort ist größer als %1 MiB").arg(maxBytes / (1024 * 1024)));
    // An answer cut short is no answer: a listing or a file with its end missing would mislead.
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != body.size())
        Fail(failure +
             tr("die Antwort ist unvollständig (%1 von %2 Bytes)").arg(body.size()).arg(length.toLongLong()));
    return body;
}

TStoredFileListing TStorageClient::List(TStorageArea area) const
{
    const QUrl url = FRequests.ListUrl(area);
    const QString failure =
        tr("Dateiliste (%1) von %2 nicht lesbar: ").arg(StoreName(area), url.toDisplayString());
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    // The reply is declared after the manager, so it is destroyed first.
    const std::unique_ptr<QNetworkReply> reply(manager.get(ControllerHttpRequest(url)));
    return ParseListing(Await(*reply, failure, MaxListingBytes));
}

TStoredFileListing TStorageClient::Upload(TStorageArea area, const QString& name, QIODevice& source,
                                          const std::function<bool(qint64, qint64)>& progress) const
{
    // The name is checked locally before any request is sent.
    if (const QString fault = NameFaultText(name); !fault.isEmpty()) Fail(fault);
    const QUrl url = FRequests.UploadUrl(area);
    const QString failure = tr("Upload von %1 nach %2 fehlgeschlagen: ").arg(name, url.toDisplayString());
    QHttpMultiPart form(QHttpMultiPart::FormDataType);
    // SD uploads carry an extra "path" field set to "/"; flash uploads send only the file part.
    if (area == TStorageArea::SdCard) {
        QHttpPart path;
        path.setRawHeader("Content-Disposition", "form-data; name=\"path\"");
        path.setBody("/");
        form.append(path);
    }
    QHttpPart file;
    // The name goes into the filename parameter as UTF-8 bytes.
    file.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\"" + name.toUtf8() + "\"");
    file.setRawHeader("Content-Type", "application/octet-stream");
    // Read from the device as the link takes it, never held whole.
    file.setBodyDevice(&source);
    form.append(file);

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const std::unique_ptr<QNetworkReply> reply(manager.post(ControllerHttpRequest(url), &form));
    // Only uploads report progress; the answer is parsed as the new listing.
    return ParseListing(Await(*reply, failure, MaxListingBytes, progress));
}

QByteArray TStorageClient::Download(TStorageArea area, const QString& name, qint64 maxBytes) const
{
    // Download runs no name check before building the URL.
    const QUrl url = FRequests.DownloadUrl(area, name);
    const QString failure = tr("Download von %1 fehlgeschlagen: ").arg(url.toDisplayString());
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const std::unique_ptr<QNetworkReply> reply(manager.get(ControllerHttpRequest(url)));
    // The caller's byte limit applies here instead of MaxListingBytes.
    return Await(*reply, failure, maxBytes);
}

TStoredFileListing TStorageClient::Delete(TStorageArea area, const QString& name) const
{
    const QUrl url = FRequests.DeleteUrl(area, name);
    const QString failure = tr("Löschen von %1 fehlgeschlagen: ").arg(name);
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    // Deletion is a GET with action=delete in the query; the answer is the updated listing.
    const std::unique_ptr<QNetworkReply> reply(manager.get(ControllerHttpRequest(url)));
    return ParseListing(Await(*reply, failure, MaxListingBytes));
}
