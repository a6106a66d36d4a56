/*
 * Serves a simulated controller file interface over HTTP on the loopback address, on top of the
 * shared flash and SD storage areas. Each accepted socket gets its own entry in FClients with a
 * parser and an idle timer. Reads feed that parser until it completes or fails, and then exactly
 * one answer is sent with Connection: close. Handle routes the request to a listing, upload or
 * delete on a storage area, or to a file download. Options can force an error status, drop
 * requests or delay answers. The constructor seeds the built-in config.yaml and widens the body
 * limit before Listen is called.
 */
#include "SimHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace {

// Bounds on what peers can make the simulator hold: connections, stored files, idle clients.
constexpr std::size_t MaxClients = 16;
// Only applies to areas whose Capacity is 0; sized areas are limited by free bytes instead.
constexpr std::size_t MaxFiles = 16;
constexpr std::size_t MaxFileNameLength = 64;
constexpr int IdleTimeoutMs = 30000;

// Refuses empty, over-long, "." and ".." names, as well as control bytes and either slash, so
// "a/b" cannot be stored.
bool IsStorableName(const std::string& name)
{
    if (name.empty() || name.size() > MaxFileNameLength || name == "." || name == "..") return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || ch == '/' || ch == '\\') return false;
    }
    return true;
}

bool IsHexPair(std::string_view text)
{
    return text.size() == 2 && std::isxdigit(static_cast<unsigned char>(text[0])) &&
           std::isxdigit(static_cast<unsigned char>(text[1]));
}

// Names travel percent-encoded; "%" without two hex digits stays as it is.
std::string PercentDecoded(std::string_view text, bool plusIsBlank)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "a%20b+c" decodes to "a b c" when plusIsBlank is set, while "%4" and "%zz" are
        // copied unchanged.
        if (text[i] == '%' && IsHexPair(text.substr(i + 1, 2))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += plusIsBlank && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// The decoded value of one "name=value" parameter of a query, or empty.
std::string QueryValue(const std::string& query, std::string_view name)
{
    std::size_t begin = 0;
    // The loop runs while begin <= size, so an empty query still checks one empty pair; the first
    // matching pair wins.
    while (begin <= query.size()) {
        const std::size_t end = std::min(query.find('&', begin), query.size());
        const std::string_view pair = std::string_view(query).substr(begin, end - begin);
        // The name must be followed directly by '=', so "filenames=x" does not match "filename". A
        // missing parameter and an empty one both give "".
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return PercentDecoded(pair.substr(name.size() + 1), true);
        begin = end + 1;
    }
    return {};
}

} // namespace

// FRecord reads FOptions.RecordPath after the move, so FOptions must be declared before FRecord.
TSimHttpServer::TSimHttpServer(TSimHttpOptions options, TSimStorage& storage, QObject* parent)
    : QObject(parent), FOptions(std::move(options)), FStorage(storage), FRecord(FOptions.RecordPath, "")
{
    const QByteArray config = DefaultConfig();
    // Overwrites any config.yaml already in the flash area each time a server is built.
    FStorage.Flash.Files["config.yaml"] =
        std::string(config.constData(), static_cast<std::size_t>(config.size()));
    // A store of set size takes a file as large as itself in one request.
    const std::uint64_t largest = std::max(FStorage.Sd.Capacity, FStorage.Flash.Capacity) + 64 * 1024;
    FLimits.MaxBodyBytes = std::max<std::size_t>(FLimits.MaxBodyBytes, static_cast<std::size_t>(largest));
    connect(&FServer, &QTcpServer::newConnection, this, &TSimHttpServer::OnNewConnection);
}

TSimHttpServer::~TSimHttpServer()
{
    for (auto& [socket, client] : FClients) {
        // Disconnecting first keeps the disconnected handler from erasing map entries while this
        // loop walks them.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

QByteArray TSimHttpServer::DefaultConfig()
{
    QFile file(QStringLiteral(":/config.yaml"));
    // Throws when the resource is absent, so construction fails.
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("the built-in config.yaml is missing");
    return file.readAll();
}

void TSimHttpServer::Listen(quint16 port)
{
    if (!FServer.listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("http: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 FServer.errorString().toStdString());
}

void TSimHttpServer::OnNewConnection()
{
    // Drains every pending connection; those beyond MaxClients are aborted at once.
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        if (FClients.size() >= MaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // operator[] creates the entry keyed by the socket pointer.
        TClient& client = FClients[socket];
        client.Parser = std::make_unique<TSimHttpParser>(FLimits);
        // A client that never completes its request does not keep its place for ever.
        client.IdleTimer = new QTimer(socket);
        client.IdleTimer->setSingleShot(true);
        connect(client.IdleTimer, &QTimer::timeout, socket, &QTcpSocket::abort);
        client.IdleTimer->start(IdleTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            FClients.erase(socket);
            socket->deleteLater();
        });
    }
}

void TSimHttpServer::ReadFrom(QTcpSocket* socket)
{
    const auto it = FClients.find(socket);
    if (it == FClients.end()) return;
    TClient& client = it->second;
    while (socket->bytesAvailable() > 0) {
        const QByteArray bytes = socket->read(64 * 1024);
        // Once answered, remaining data is still read so it does not pile up, but it is discarded.
        if (client.Answered) continue;          // one request per connection; the rest is not read
        client.IdleTimer->start(IdleTimeoutMs); // a long upload that keeps coming is not idle
        // Records the raw bytes before parsing, including bytes the parser later ignores.
        FRecord.Write(bytes);
        client.Parser->Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (client.Parser->State() == TSimHttpParser::TState::Incomplete) continue;
        client.Answered = true;
        client.IdleTimer->stop();
        if (client.Parser->State() == TSimHttpParser::TState::Failed) {
            const int status = client.Parser->FailureStatus();
            Send(socket, {status, "text/plain", client.Parser->FailureReason() + "\n"});
            return;
        }
        // The request parsed, but the connection is cut with no answer.
        if (FOptions.DropRequests) {
            socket->abort();
            return;
        }
        const TAnswer answer = Handle(client.Parser->Request());
        if (FOptions.DelayMs > 0) {
            // The socket is the timer's context, so the delayed send is dropped if the socket is
            // destroyed first; the answer is captured by value.
            QTimer::singleShot(FOptions.DelayMs, socket, [this, socket, answer] { Send(socket, answer); });
        } else {
            Send(socket, answer);
        }
        return;
    }
}

TSimHttpServer::TAnswer TSimHttpServer::Handle(const TSimHttpRequest& request)
{
    // A nonzero ErrorStatus answers every parsed request with that status, before any routing.
    if (FOptions.ErrorStatus != 0)
        return {FOptions.ErrorStatus, "text/plain", std::string(SimHttpReason(FOptions.ErrorStatus)) + "\n"};
    const std::size_t question = request.Target.find('?');
    const std::string path = request.Target.substr(0, question);
    const std::string query =
        question == std::string::npos ? std::string() : request.Target.substr(question + 1);
    // /files is the flash area and /upload the SD area; both take GET and POST.
    if (path == "/files") return HandleStore(request, query, FStorage.Flash);
    if (path == "/upload") {
        if (!FStorage.Sd.Present) return {503, "text/plain", "no SD card\n"};
        return HandleStore(request, query, FStorage.Sd);
    }
    if (request.Method != "GET") return {405, "text/plain", "method not allowed\n"};
    // Other paths are downloads. Example: "/config.yaml" reads flash file "config.yaml", and
    // "/SD/a%20b.txt" reads SD file "a b.txt"; the "/SD/" prefix is case-sensitive.
    std::string name = path.substr(1);
    TSimStorageArea* area = &FStorage.Flash;
    if (path.rfind("/SD/", 0) == 0) {
        if (!FStorage.Sd.Present) return {503, "text/plain", "no SD card\n"};
        area = &FStorage.Sd;
        name = path.substr(4);
    }
    const std::string decoded = PercentDecoded(name, false);
    const auto file = area->Files.find(decoded);
    if (file == area->Files.end()) return {404, "text/plain", "file not found\n"};
    return {200, "text/plain", file->second};
}

TSimHttpServer::TAnswer TSimHttpServer::HandleStore(const TSimHttpRequest& request, const std::string& query,
                                                    TSimStorageArea& area)
{
    if (request.Method == "POST") return StoreUpload(request, area);
    if (request.Method != "GET") return {405, "text/plain", "GET a listing or POST a multipart form\n"};
    // Example: GET /files?action=delete&filename=a.txt removes a.txt and then answers with the new
    // listing.
    if (QueryValue(query, "action") == "delete") {
        const std::string name = QueryValue(query, "filename");
        if (area.Files.erase(name) == 0) return {404, "text/plain", "file not found\n"};
        std::fprintf(stderr, "mavlek-sim: http: deleted %s%s\n", area.Prefix.c_str(), ("/" + name).c_str());
        std::fflush(stderr);
    }
    return {200, "application/json", area.ListingJson()};
}

TSimHttpServer::TAnswer TSimHttpServer::StoreUpload(const TSimHttpRequest& request, TSimStorageArea& area)
{
    const std::string* contentType = request.Header("content-type");
    std::vector<TSimFormPart> parts;
    std::string error;
    if (!contentType || !ParseMultipartFormData(*contentType, request.Body, parts, error))
        return {400, "text/plain", (contentType ? error : std::string("Content-Type missing")) + "\n"};
    const TSimFormPart* upload = nullptr;
    for (const TSimFormPart& part : parts)
        if (part.Name == "file" && !part.FileName.empty()) upload = &part;
    if (!upload) return {400, "text/plain", "no file part named \"file\"\n"};
    const bool sd = &area == &FStorage.Sd;
    // The SD area checks names with IsAcceptedStoredName, the other area with IsStorableName.
    if (sd ? !IsAcceptedStoredName(upload->FileName) : !IsStorableName(upload->FileName))
        return {400, "text/plain", "unusable file name\n"};
    // Replacing a file that already exists is allowed even when the count limit is reached.
    if (area.Capacity == 0 && area.Files.size() >= MaxFiles && !area.Files.contains(upload->FileName))
        return {500, "text/plain", "file system full\n"};
    if (area.Capacity > 0) {
        const auto old = area.Files.find(upload->FileName);
        // The file being replaced counts as free space. Example: with Free() at 100, an old file
        // of 50 bytes and an upload of 140 bytes, freeBytes is 150 and the upload is stored.
        const std::uint64_t freeBytes = area.Free() + (old == area.Files.end() ? 0 : old->second.size());
        if (upload->Body.size() > freeBytes)
            return {507, "text/plain",
                    "not enough space: " + std::to_string(upload->Body.size()) + " bytes sent, " +
                        std::to_string(freeBytes) + " bytes free\n"};
    }
    area.Files[upload->FileName] = upload->Body;
    std::fprintf(stderr, "mavlek-sim: http: stored %s%s (%zu bytes, %s)\n", sd ? "/sd/" : "",
                 upload->FileName.c_str(), upload->Body.size(),
                 upload->ContentType.empty() ? "no type" : upload->ContentType.c_str());
    std::fflush(stderr);
    return {200, "application/json", area.ListingJson()};
}

void TSimHttpServer::Send(QTcpSocket* socket, const TAnswer& answer)
{
    // A socket aborted during a delay, or by its idle timer, gets nothing.
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    std::string head =
        "HTTP/1.1 " + std::to_string(answer.Status) + " " + SimHttpReason(answer.Status) + "\r\n";
    head += "Content-Type: " + answer.ContentType + "\r\n";
    head += "Content-Length: " + std::to_string(answer.Body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head.data(), static_cast<qint64>(head.size()));
    socket->write(answer.Body.data(), static_cast<qint64>(answer.Body.size()));
    // Closes after the pending writes are sent; each connection carries one request.
    socket->disconnectFromHost();
}
