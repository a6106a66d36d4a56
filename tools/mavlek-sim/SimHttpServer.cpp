#include "SimHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

// Bounds on what peers can make the simulator hold: connections, stored files, idle clients.
constexpr std::size_t MaxClients = 16;
constexpr std::size_t MaxFiles = 16;
constexpr std::size_t MaxFileNameLength = 64;
constexpr int IdleTimeoutMs = 30000;

bool IsStorableName(const std::string& name)
{
    if (name.empty() || name.size() > MaxFileNameLength || name == "." || name == "..") return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || ch == '/' || ch == '\\') return false;
    }
    return true;
}

std::string JsonEscaped(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

} // namespace

TSimHttpServer::TSimHttpServer(TSimHttpOptions options, QObject* parent)
    : QObject(parent), FOptions(std::move(options)), FRecord(FOptions.RecordPath, "")
{
    const QByteArray config = DefaultConfig();
    FFiles["config.yaml"] = std::string(config.constData(), static_cast<std::size_t>(config.size()));
    connect(&FServer, &QTcpServer::newConnection, this, &TSimHttpServer::OnNewConnection);
}

TSimHttpServer::~TSimHttpServer()
{
    for (auto& [socket, client] : FClients) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

QByteArray TSimHttpServer::DefaultConfig()
{
    QFile file(QStringLiteral(":/config.yaml"));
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
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        if (FClients.size() >= MaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        TClient& client = FClients[socket];
        client.Parser = std::make_unique<TSimHttpParser>();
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
        if (client.Answered) continue; // one request per connection; the rest is not read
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
        if (FOptions.DropRequests) {
            socket->abort();
            return;
        }
        const TAnswer answer = Handle(client.Parser->Request());
        if (FOptions.DelayMs > 0) {
            QTimer::singleShot(FOptions.DelayMs, socket, [this, socket, answer] { Send(socket, answer); });
        } else {
            Send(socket, answer);
        }
        return;
    }
}

TSimHttpServer::TAnswer TSimHttpServer::Handle(const TSimHttpRequest& request)
{
    if (FOptions.ErrorStatus != 0)
        return {FOptions.ErrorStatus, "text/plain", std::string(SimHttpReason(FOptions.ErrorStatus)) + "\n"};
    const std::string path = request.Target.substr(0, request.Target.find('?'));
    if (path == "/files") {
        if (request.Method != "POST") return {405, "text/plain", "POST a multipart form to /files\n"};
        return StoreUpload(request);
    }
    if (request.Method != "GET") return {405, "text/plain", "method not allowed\n"};
    const auto file = FFiles.find(path.substr(1));
    if (file == FFiles.end()) return {404, "text/plain", "file not found\n"};
    return {200, "text/plain", file->second};
}

TSimHttpServer::TAnswer TSimHttpServer::StoreUpload(const TSimHttpRequest& request)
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
    if (!IsStorableName(upload->FileName)) return {400, "text/plain", "unusable file name\n"};
    if (FFiles.size() >= MaxFiles && !FFiles.contains(upload->FileName))
        return {500, "text/plain", "file system full\n"};
    FFiles[upload->FileName] = upload->Body;
    std::fprintf(stderr, "mavlek-sim: http: stored %s (%zu bytes, %s)\n", upload->FileName.c_str(),
                 upload->Body.size(), upload->ContentType.empty() ? "no type" : upload->ContentType.c_str());
    std::fflush(stderr);
    std::string listing = "{\"files\":[";
    bool first = true;
    for (const auto& [name, content] : FFiles) {
        listing += std::string(first ? "" : ",") + "{\"name\":\"" + JsonEscaped(name) + "\",\"size\":\"" +
                   std::to_string(content.size()) + "\"}";
        first = false;
    }
    listing += "],\"path\":\"/\",\"status\":\"ok\"}\n";
    return {200, "application/json", listing};
}

void TSimHttpServer::Send(QTcpSocket* socket, const TAnswer& answer)
{
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    std::string head =
        "HTTP/1.1 " + std::to_string(answer.Status) + " " + SimHttpReason(answer.Status) + "\r\n";
    head += "Content-Type: " + answer.ContentType + "\r\n";
    head += "Content-Length: " + std::to_string(answer.Body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head.data(), static_cast<qint64>(head.size()));
    socket->write(answer.Body.data(), static_cast<qint64>(answer.Body.size()));
    socket->disconnectFromHost();
}
