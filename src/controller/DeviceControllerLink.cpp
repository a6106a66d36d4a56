/*
 * Frames the bytes of a Qt device into lines and writes text or raw bytes to it; subclasses supply
 * how the device opens, closes, flushes and reports errors. Arriving data goes from readyRead
 * through ReadAvailable into the framer. DeliverPending then emits the lines while receiving is
 * on; before that, ReadLine pulls them synchronously. FClosing, FLost and FDeliveryScheduled keep
 * Close, DeviceEnded and the queued delivery from acting twice.
 */
#include "controller/DeviceControllerLink.h"

#include <QDeadlineTimer>
#include <QIODevice>

#include <algorithm>
#include <stdexcept>

#include "controller/ControllerProtocol.h"

TDeviceControllerLink::TDeviceControllerLink(QIODevice* device, QObject* parent)
    : QObject(parent), FDevice(device)
{
    // Data that arrives while receiving is off stays in the framer for ReadLine or a later
    // StartReceiving.
    connect(FDevice, &QIODevice::readyRead, this, [this] {
        ReadAvailable();
        DeliverPending();
    });
}

void TDeviceControllerLink::ResetForOpen()
{
    FFramer.Reset();
    FReceiving = false;
    FClosing = false;
    FLost = false;
}

void TDeviceControllerLink::Close()
{
    FReceiving = false;
    // While FClosing is set, DeviceEnded returns at once, so an end the device reports during
    // CloseDevice is not told as a loss.
    FClosing = true;
    CloseDevice();
    FFramer.Reset();
    FClosing = false;
    FLost = false;
}

bool TDeviceControllerLink::Connected() const
{
    return !FLost && DeviceOpen();
}

bool TDeviceControllerLink::Write(const std::string& bytes)
{
    if (!Connected()) return false;
    // A partial write counts as a failure, just like a refused one.
    if (FDevice->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        return false;
    FlushDevice();
    return true;
}

bool TDeviceControllerLink::WriteLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 2);
    AppendLinkText(line, text);
    line += LineEnd();
    return Write(line);
}

bool TDeviceControllerLink::WriteRaw(std::string_view bytes)
{
    // No link-text conversion happens here: the bytes go out as they are, which real-time and
    // override bytes above 127 need.
    return Write(std::string(bytes));
}

void TDeviceControllerLink::ReadAvailable()
{
    while (FDevice->bytesAvailable() > 0) {
        const QByteArray bytes = FDevice->read(64 * 1024);
        // An empty read ends the loop even when bytesAvailable still reports data, so the loop
        // cannot spin.
        if (bytes.isEmpty()) break;
        FFramer.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
}

std::optional<std::string> TDeviceControllerLink::ReadLine(int timeoutMs)
{
    // A negative timeout acts as 0: the loop makes one pass, then returns no value.
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    for (;;) {
        ReadAvailable();
        // Framed lines are returned before the link state is checked, so lines that arrived before
        // a loss can still be read.
        if (auto line = FFramer.TakeLine()) return line;
        if (!Connected()) {
            const QString reason = DeviceError();
            throw std::runtime_error(reason.isEmpty() ? "Verbindung getrennt" : reason.toStdString());
        }
        if (deadline.hasExpired()) return std::nullopt;
        FDevice->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    }
}

void TDeviceControllerLink::StartReceiving()
{
    FReceiving = true;
    if (!Connected()) {
        // Lost before receiving began: say so once the caller is done.
        QMetaObject::invokeMethod(
            this, [this] { emit LinkLost(DeviceError()); }, Qt::QueuedConnection);
        return;
    }
    ReadAvailable();
    // Delivery is queued rather than run here, so the first lines reach the handlers only after
    // the caller has returned.
    ScheduleDelivery();
}

void TDeviceControllerLink::ScheduleDelivery()
{
    // At most one queued delivery is pending at any time.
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

void TDeviceControllerLink::DeliverPending()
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

void TDeviceControllerLink::DeviceEnded()
{
    if (FClosing || FLost) return;
    ReadAvailable();
    // Without receiving, the loss is only recorded; ReadLine throws once the lines already framed
    // are used up.
    if (!FReceiving) {
        FLost = true;
        return;
    }
    DeliverPending();
    // FLost is set before the signal, so a second end reported from inside a handler returns at
    // the top.
    FLost = true;
    QString reason = DeviceError();
    if (reason.isEmpty()) reason = QStringLiteral("Verbindung getrennt");
    emit LinkLost(reason);
}
