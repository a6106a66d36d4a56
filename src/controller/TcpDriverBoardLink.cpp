/*
 * Runs a line exchange with the driver board over one TCP socket. Connect and every read wait in
 * WaitForSocket, a short nested event loop without user input, until the socket reports something
 * or the deadline passes. ReadAvailable feeds the received bytes into FFramer, and ReadLine asks
 * it for whole lines. Connect, Close and DiscardInput reset the framer so no partial line carries
 * over.
 */
#include "controller/TcpDriverBoardLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "controller/ControllerProtocol.h"

namespace {
// Bounds what the socket buffers from a chatty board between two exchanges.
constexpr qint64 ReadBufferSize = 64 * 1024;
} // namespace

TTcpDriverBoardLink::TTcpDriverBoardLink(QObject* parent) : QObject(parent), FSocket(new QTcpSocket(this))
{
    FSocket->setReadBufferSize(ReadBufferSize);
}

TTcpDriverBoardLink::~TTcpDriverBoardLink()
{
    FSocket->abort();
}

// An empty socket text is replaced by a fixed one, so the exception never carries an empty
// message.
void TTcpDriverBoardLink::ThrowLinkError() const
{
    const QString reason = FSocket->errorString();
    throw std::runtime_error(reason.isEmpty() ? "Verbindung getrennt" : reason.toStdString());
}

void TTcpDriverBoardLink::Connect(const QString& host, int port, int timeoutMs)
{
    if (port < 0 || port > 65535)
        throw std::out_of_range("Port " + std::to_string(port) + " liegt nicht im Bereich 0 bis 65535");
    FSocket->abort();
    FFramer.Reset();
    FSocket->connectToHost(host, static_cast<quint16>(port));
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    // A failed socket is checked before the deadline, so a refused or unresolvable host reports
    // the socket's text rather than a time-out. A negative timeoutMs becomes 0 and expires at
    // once.
    while (FSocket->state() != QAbstractSocket::ConnectedState) {
        if (FSocket->state() == QAbstractSocket::UnconnectedState) ThrowLinkError();
        if (deadline.hasExpired()) {
            FSocket->abort();
            throw std::runtime_error("Zeitüberschreitung beim Verbinden mit " + host.toStdString() + ":" +
                                     std::to_string(port));
        }
        WaitForSocket(deadline);
    }
}

void TTcpDriverBoardLink::Close()
{
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
        FSocket->readAll();
        FSocket->disconnectFromHost();
        if (FSocket->state() != QAbstractSocket::UnconnectedState) FSocket->waitForDisconnected(1000);
    }
    FSocket->abort();
    FFramer.Reset();
}

bool TTcpDriverBoardLink::Connected() const
{
    return FSocket->state() == QAbstractSocket::ConnectedState;
}

void TTcpDriverBoardLink::WriteLine(std::string_view text)
{
    if (!Connected()) ThrowLinkError();
    std::string line;
    line.reserve(text.size() + 2);
    AppendLinkText(line, text);
    line += "\r\n";
    // A short write throws. The flush then hands the bytes to the system immediately instead of
    // waiting for the event loop.
    if (FSocket->write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size()))
        ThrowLinkError();
    FSocket->flush();
}

void TTcpDriverBoardLink::ReadAvailable()
{
    while (FSocket->bytesAvailable() > 0) {
        const QByteArray bytes = FSocket->read(16 * 1024);
        // An empty read ends the loop even if bytesAvailable still claims data, so it cannot spin.
        if (bytes.isEmpty()) break;
        FFramer.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
}

void TTcpDriverBoardLink::WaitForSocket(const QDeadlineTimer& deadline)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(FSocket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    connect(FSocket, &QTcpSocket::stateChanged, &loop, &QEventLoop::quit);
    connect(FSocket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    // The wait lasts at least 1 ms, so an expired deadline still returns promptly. It lasts at
    // most 60 s, after which callers loop and check again; any of the three socket signals ends it
    // earlier.
    timer.start(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 60000)));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

std::optional<std::string> TTcpDriverBoardLink::ReadLine(int timeoutMs)
{
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    for (;;) {
        ReadAvailable();
        // A framed line is returned before the link state and deadline are checked. So lines that
        // arrived before a disconnect are still delivered, and a timeoutMs of 0 still yields a
        // buffered line.
        if (std::optional<std::string> line = FFramer.TakeLine()) return line;
        if (!Connected()) ThrowLinkError();
        if (deadline.hasExpired()) return std::nullopt;
        WaitForSocket(deadline);
    }
}

void TTcpDriverBoardLink::DiscardInput()
{
    // Without a connection nothing is dropped, and the framer keeps its state.
    if (!Connected()) return;
    // Takes in what the system has received but the socket not yet read, then drops it all.
    FSocket->waitForReadyRead(0);
    FSocket->readAll();
    FFramer.Reset();
}

void TTcpDriverBoardLink::ProcessEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
