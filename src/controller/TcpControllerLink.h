#pragma once

#include <QString>

#include "controller/DeviceControllerLink.h"

class QTcpSocket;

// The controller's line session over TCP (the controller's port 23).
class TTcpControllerLink : public TDeviceControllerLink
{
    Q_OBJECT
  public:
    explicit TTcpControllerLink(QObject* parent = nullptr);
    ~TTcpControllerLink() override;

    // Connects, waiting at most timeoutMs. Throws std::out_of_range for a port outside
    // 0..65535 (nothing is tried) and std::runtime_error with the socket's text on failure.
    void Connect(const QString& host, int port, int timeoutMs);

  protected:
    bool DeviceOpen() const override;
    void CloseDevice() override;
    void FlushDevice() override;
    QString DeviceError() const override;

  private:
    TTcpControllerLink(QTcpSocket* socket, QObject* parent);

    QTcpSocket* FSocket;
};
