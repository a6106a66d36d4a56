#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "controller/DeviceControllerLink.h"

class QSerialPort;

// A serial port present on this computer, as the link choice lists it.
struct TSerialPortEntry {
    QString Path;        // what is opened: "/dev/ttyUSB0"
    QString Description; // the adapter's name where it tells one: "CP2102 USB to UART Bridge"
};

// The controller's line session over a serial port: a board on a USB cable (Grbl on an Arduino,
// FluidNC on an ESP32), 8 data bits, no parity, one stop bit, no flow control.
class TSerialControllerLink : public TDeviceControllerLink
{
    Q_OBJECT
  public:
    static constexpr int DefaultBaudRate = 115200;
    // The rates offered; any other the port accepts works too.
    static const std::vector<int>& OfferedBaudRates();
    // The ports present now, in the system's order.
    static std::vector<TSerialPortEntry> PresentPorts();

    explicit TSerialControllerLink(QObject* parent = nullptr);
    ~TSerialControllerLink() override;

    // Opens the port ("/dev/ttyUSB0", or a name under /dev such as "ttyUSB0"). Throws
    // std::runtime_error with a message that says whether the port is missing, busy or not
    // permitted and what to do about it.
    void Open(const QString& port, int baudRate);

    bool RestartsControllerOnOpen() const override { return true; }

  protected:
    bool DeviceOpen() const override;
    void CloseDevice() override;
    void FlushDevice() override;
    QString DeviceError() const override;

  private:
    TSerialControllerLink(QSerialPort* port, QObject* parent);

    QSerialPort* FPort;
    QString FLostReason;
};
