/*
 * Drives a controller over a QSerialPort that the link owns as a Qt child. Open sets 8 data bits,
 * no parity, one stop bit and no flow control, clears stale buffers, and turns open failures into
 * messages for a missing, forbidden or busy port. While the port is open, an error that looks like
 * a lost device records its reason, calls DeviceEnded and closes the port. DeviceError reports
 * that reason before the plain closed state. DeviceOpen, CloseDevice, FlushDevice and DeviceError
 * are overrides of TDeviceControllerLink.
 */
#include "controller/SerialControllerLink.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <stdexcept>
#include <unistd.h>

namespace {

// Bounds what the port buffers from a babbling board; reading stops until the UI has caught up.
constexpr qint64 ReadBufferSize = 1024 * 1024;

// A name without a slash is taken as one under /dev, so "ttyUSB0" becomes "/dev/ttyUSB0"; any text
// with a slash is used unchanged.
QString DevicePath(const QString& port)
{
    return port.contains(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

} // namespace

const std::vector<int>& TSerialControllerLink::OfferedBaudRates()
{
    // Built once on the first call; every caller gets the same vector by reference.
    static const std::vector<int> rates = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    return rates;
}

std::vector<TSerialPortEntry> TSerialControllerLink::PresentPorts()
{
    std::vector<TSerialPortEntry> ports;
    // systemLocation is the full path, which Open accepts as it stands.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({info.systemLocation(), info.description()});
    return ports;
}

// Creates the port here and hands it to the private constructor, which takes ownership of it.
TSerialControllerLink::TSerialControllerLink(QObject* parent) : TSerialControllerLink(new QSerialPort, parent)
{
}

TSerialControllerLink::TSerialControllerLink(QSerialPort* port, QObject* parent)
    : TDeviceControllerLink(port, parent), FPort(port)
{
    // Reparenting makes Qt delete the port with the link; the base class gets the same pointer.
    FPort->setParent(this);
    FPort->setReadBufferSize(ReadBufferSize);
    // Only resource, read and write errors on an open port end the session; other errors, and any
    // that arrive after close, are ignored here.
    connect(FPort, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // A pulled cable shows as a resource error (the device is gone) or a failed read.
        if (!FPort->isOpen() || (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
                                 error != QSerialPort::WriteError))
            return;
        // The text is copied before close, so DeviceError can still report why the session ended.
        FLostReason = FPort->errorString();
        DeviceEnded();
        if (!Closing()) FPort->close();
    });
}

TSerialControllerLink::~TSerialControllerLink()
{
    // Disconnecting first keeps the error handler from running on a link that is being destroyed.
    FPort->disconnect(this);
    if (FPort->isOpen()) FPort->close();
}

void TSerialControllerLink::Open(const QString& port, int baudRate)
{
    if (FPort->isOpen()) FPort->close();
    // Runs both before the attempt and again after a failed one, so a failure leaves the link
    // reset as well.
    ResetForOpen();
    FLostReason.clear();
    const QString path = DevicePath(port);
    FPort->setPortName(path);
    FPort->setBaudRate(baudRate);
    FPort->setDataBits(QSerialPort::Data8);
    FPort->setParity(QSerialPort::NoParity);
    FPort->setStopBits(QSerialPort::OneStop);
    FPort->setFlowControl(QSerialPort::NoFlowControl);
    if (FPort->open(QIODevice::ReadWrite)) {
        // Discard what an earlier session left in the buffers.
        FPort->clear();
        return;
    }
    // Error code and text are read straight after the failed open.
    const QSerialPort::SerialPortError error = FPort->error();
    const QString text = FPort->errorString();
    ResetForOpen();
    // A missing device file counts as not found even when Qt reports some other error.
    if (error == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(path))
        throw std::runtime_error(
            QStringLiteral("Die Schnittstelle %1 gibt es nicht. Ist das Kabel eingesteckt? Die Liste der "
                           "Schnittstellen neu öffnen.")
                .arg(path)
                .toStdString());
    // If this process may read and write the path, the permission error is taken to mean that
    // another program holds the port.
    if (error == QSerialPort::PermissionError) {
        // Qt reports a port another program holds and one the user may not open alike.
        if (::access(path.toLocal8Bit().constData(), R_OK | W_OK) != 0)
            throw std::runtime_error(QStringLiteral("Keine Berechtigung für %1. Den Benutzer in die Gruppe "
                                                    "dialout aufnehmen (sudo usermod -aG dialout $USER) und "
                                                    "neu anmelden.")
                                         .arg(path)
                                         .toStdString());
        throw std::runtime_error(
            QStringLiteral("Die Schnittstelle %1 ist belegt: ein anderes Programm hat sie geöffnet. Es "
                           "schließen und erneut verbinden.")
                .arg(path)
                .toStdString());
    }
    // Any other error gives the path followed by Qt's own text.
    throw std::runtime_error(QStringLiteral("%1: %2").arg(path, text).toStdString());
}

bool TSerialControllerLink::DeviceOpen() const
{
    return FPort->isOpen();
}

void TSerialControllerLink::CloseDevice()
{
    if (!FPort->isOpen()) return;
    // Unread input is dropped before closing.
    FPort->readAll();
    FPort->close();
}

void TSerialControllerLink::FlushDevice()
{
    FPort->flush();
}

QString TSerialControllerLink::DeviceError() const
{
    // An empty string means the port is open with no recorded loss.
    if (!FLostReason.isEmpty()) return FLostReason;
    return FPort->isOpen() ? QString() : QStringLiteral("Schnittstelle geschlossen");
}
