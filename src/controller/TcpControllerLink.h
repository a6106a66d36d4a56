#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "controller/ControllerLink.h"
#include "controller/LineFraming.h"

class QTcpSocket;

// The controller's line session over TCP. Reading is event-driven on the UI thread: once
// receiving has started, every non-blank line is handed out through LineReceived, unstripped,
// one at a time and in arrival order. Lines that are already in when a handler waits with
// message processing are handed out inside that wait, as queued calls would be. Before
// receiving starts, the connect sequence reads lines synchronously with ReadLine.
class TTcpControllerLink : public QObject, public IControllerLink
{
    Q_OBJECT
  public:
    explicit TTcpControllerLink(QObject* parent = nullptr);
    ~TTcpControllerLink() override;

    // Connects, waiting at most timeoutMs. Throws std::out_of_range for a port outside
    // 0..65535 (nothing is tried) and std::runtime_error with the socket's text on failure.
    void Connect(const QString& host, int port, int timeoutMs);
    // Discards unread data and closes gracefully; receiving stops. Never throws.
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

  signals:
    // A received line that is not blank, as it came (CR LF removed).
    void LineReceived(const QString& line);
    // The peer closed the link or the network failed while receiving.
    void LinkLost(const QString& reason);

  private:
    void ReadAvailable();
    void DeliverPending();
    void ScheduleDelivery();
    void OnDisconnected();
    bool Write(const std::string& bytes);

    QTcpSocket* FSocket;
    TLineFramer FFramer;
    bool FReceiving = false;
    bool FDeliveryScheduled = false;
    bool FClosing = false;
    bool FLost = false;
};
