#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "controller/ControllerLink.h"
#include "controller/LineFraming.h"

class QIODevice;

// The controller's line session over a Qt device: a TCP socket (TTcpControllerLink) or a serial
// port (TSerialControllerLink). Reading is event-driven on the UI thread: once receiving has
// started, every non-blank line is handed out through LineReceived, unstripped, one at a time
// and in arrival order. Lines that are already in when a handler waits with message processing
// are handed out inside that wait, as queued calls would be. Before receiving starts, the connect
// sequence reads lines synchronously with ReadLine.
class TDeviceControllerLink : public QObject, public IControllerLink
{
    Q_OBJECT
  public:
    // Discards unread data and closes; receiving stops. Never throws.
    void Close();

    bool Connected() const override;
    bool WriteLine(std::string_view text) override;
    bool WriteRaw(std::string_view bytes) override;

    // One line of the synchronous exchanges, or no value when timeoutMs pass without one.
    // Throws std::runtime_error when the link is closed or broken.
    std::optional<std::string> ReadLine(int timeoutMs);

    void StartReceiving();
    void StopReceiving() { FReceiving = false; }
    bool Receiving() const { return FReceiving; }

    // Bytes of a line not yet ended by LF; bounded by the framer's cap.
    std::size_t PendingLineLength() const { return FFramer.PendingLength(); }

    // A serial port restarts many boards as it opens, so the controller's welcome is waited for
    // before anything is asked; the network does not.
    virtual bool RestartsControllerOnOpen() const { return false; }

  signals:
    // A received line that is not blank, as it came (CR LF removed).
    void LineReceived(const QString& line);
    // The peer closed the link or the link failed while receiving.
    void LinkLost(const QString& reason);

  protected:
    TDeviceControllerLink(QIODevice* device, QObject* parent);

    // The device is open and working.
    virtual bool DeviceOpen() const = 0;
    // Closes the device at the user's wish (gracefully where that means something).
    virtual void CloseDevice() = 0;
    // Sends what was written at once rather than when the event loop runs next.
    virtual void FlushDevice() = 0;
    // What went wrong, for the messages.
    virtual QString DeviceError() const = 0;

    // Before a new opening: framing and state start afresh.
    void ResetForOpen();
    // The device ended (peer closed, cable pulled): lines already in still count, then the loss
    // is told once.
    void DeviceEnded();
    bool Closing() const { return FClosing; }

  private:
    void ReadAvailable();
    void DeliverPending();
    void ScheduleDelivery();
    bool Write(const std::string& bytes);

    QIODevice* FDevice;
    TLineFramer FFramer;
    bool FReceiving = false;
    bool FDeliveryScheduled = false;
    bool FClosing = false;
    bool FLost = false;
};
