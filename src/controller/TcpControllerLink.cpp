#include "controller/TcpControllerLink.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <stdexcept>

#include "controller/ControllerProtocol.h"

namespace {
// Bounds what the socket buffers from a fast peer; reading stops until the UI has caught up.
constexpr qint64 ReadBufferSize = 1024 * 1024;
} // namespace

TTcpControllerLink::TTcpControllerLink(QObject* parent) : QObject(parent), FSocket(new QTcpSocket(this))
{
    FSocket->setReadBufferSize(ReadBufferSize);
    connect(FSocket, &QTcpSocket::readyRead, this, [this] {
        ReadAvailable();
        DeliverPending();
    });
    connect(FSocket, &QTcpSocket::disconnected, this, &TTcpControllerLink::OnDisconnected);
    connect(FSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (FSocket->state() == QAbstractSocket::UnconnectedState) OnDisconnected();
    });
}

TTcpControllerLink::~TTcpControllerLink()
{
    FSocket->disconnect(this);
    FSocket->abort();
}

void TTcpControllerLink::Connect(const QString& host, int port, int timeoutMs)
{
    if (port < 0 || port > 65535)
        throw std::out_of_range("Port " + std::to_string(port) + " liegt nicht im Bereich 0 bis 65535");
    FSocket->abort();
    FFramer.Reset();
    FReceiving = false;
    FClosing = false;
    FLost = false;
    FSocket->connectToHost(host, static_cast<quint16>(port));
    if (!FSocket->waitForConnected(timeoutMs)) {
        const std::string error = FSocket->errorString().toStdString();
        FSocket->abort();
        FFramer.Reset();
        throw std::runtime_error(error);
    }
    // Lines are small and go out one by one; with several of them unanswered (buffered
    // streaming) Nagle's algorithm would hold each back until the previous one is acknowledged.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void TTcpControllerLink::Close()
{
    FReceiving = false;
    FClosing = true;
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
        FSocket->readAll();
        FSocket->disconnectFromHost();
        if (FSocket->state() != QAbstractSocket::UnconnectedState) FSocket->waitForDisconnected(1000);
    }
    FSocket->abort();
    FFramer.Reset();
    FClosing = false;
    FLost = false;
}

bool TTcpControllerLink::Connected() const
{
    return !FLost && FSocket->state() == QAbstractSocket::ConnectedState;
}

bool TTcpControllerLink::Write(const std::string& bytes)
{
    if (!Connected()) return false;
    if (FSocket->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        return false;
    FSocket->flush();
    return true;
}

bool TTcpControllerLink::WriteLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 2);
    AppendLinkText(line, text);
    line += LineEnd();
    return Write(line);
}

bool TTcpControllerLink::WriteRaw(std::string_view bytes)
{
    return Write(std::string(bytes));
}

void TTcpControllerLink::ReadAvailable()
{
    while (FSocket->bytesAvailable() > 0) {
        const QByteArray bytes = FSocket->read(64 * 1024);
        if (bytes.isEmpty()) break;
        FFramer.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
}

std::optional<std::string> TTcpControllerLink::ReadLine(int timeoutMs)
{
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    for (;;) {
        ReadAvailable();
        if (auto line = FFramer.TakeLine()) return line;
        if (!Connected()) {
            const QString reason = FSocket->errorString();
            throw std::runtime_error(reason.isEmpty() ? "Verbindung getrennt" : reason.toStdString());
        }
        if (deadline.hasExpired()) return std::nullopt;
        FSocket->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    }
}

void TTcpControllerLink::StartReceiving()
{
    FReceiving = true;
    if (!Connected()) {
        // Lost before receiving began: say so once the caller is done.
        QMetaObject::invokeMethod(
            this, [this] { emit LinkLost(FSocket->errorString()); }, Qt::QueuedConnection);
        return;
    }
    ReadAvailable();
    ScheduleDelivery();
}

void TTcpControllerLink::ScheduleDelivery()
{
    if (FDeliveryScheduled) return;
    FDeliveryScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FDeliveryScheduled = false;
            DeliverPending();
        },
        Qt::QueuedConnection);
}

void TTcpControllerLink::DeliverPending()
{
    while (FReceiving) {
        std::optional<std::string> line = FFramer.TakeLine();
        if (!line) return;
        if (IsBlankLine(*line)) continue;
        // A handler that waits with message processing gets the next lines delivered inside
        // its wait, in order, through this queued call.
        if (FFramer.HasLine()) ScheduleDelivery();
        emit LineReceived(QString::fromLatin1(line->data(), static_cast<qsizetype>(line->size())));
    }
}

void TTcpControllerLink::OnDisconnected()
{
    if (FClosing || FLost) return;
    // Lines that arrived before the end still count; then the loss is told once.
    ReadAvailable();
    if (!FReceiving) {
        FLost = true;
        return;
    }
    DeliverPending();
    FLost = true;
    QString reason = FSocket->errorString();
    if (reason.isEmpty()) reason = QStringLiteral("Verbindung getrennt");
    emit LinkLost(reason);
}
