#include "controller/TcpControllerLink.h"

#include <QTcpSocket>

#include <stdexcept>

namespace {
// Bounds what the socket buffers from a fast peer; reading stops until the UI has caught up.
constexpr qint64 ReadBufferSize = 1024 * 1024;
} // namespace

TTcpControllerLink::TTcpControllerLink(QObject* parent) : TTcpControllerLink(new QTcpSocket, parent) {}

TTcpControllerLink::TTcpControllerLink(QTcpSocket* socket, QObject* parent)
    : TDeviceControllerLink(socket, parent), FSocket(socket)
{
    FSocket->setParent(this);
    FSocket->setReadBufferSize(ReadBufferSize);
    connect(FSocket, &QTcpSocket::disconnected, this, &TTcpControllerLink::DeviceEnded);
    connect(FSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (FSocket->state() == QAbstractSocket::UnconnectedState) DeviceEnded();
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
    ResetForOpen();
    FSocket->connectToHost(host, static_cast<quint16>(port));
    if (!FSocket->waitForConnected(timeoutMs)) {
        const std::string error = FSocket->errorString().toStdString();
        FSocket->abort();
        ResetForOpen();
        throw std::runtime_error(error);
    }
    // Lines are small and go out one by one; with several of them unanswered (buffered
    // streaming) Nagle's algorithm would hold each back until the previous one is acknowledged.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

bool TTcpControllerLink::DeviceOpen() const
{
    return FSocket->state() == QAbstractSocket::ConnectedState;
}

void TTcpControllerLink::CloseDevice()
{
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
        FSocket->readAll();
        FSocket->disconnectFromHost();
        if (FSocket->state() != QAbstractSocket::UnconnectedState) FSocket->waitForDisconnected(1000);
    }
    FSocket->abort();
}

void TTcpControllerLink::FlushDevice()
{
    FSocket->flush();
}

QString TTcpControllerLink::DeviceError() const
{
    return FSocket->errorString();
}
