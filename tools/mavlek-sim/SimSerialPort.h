#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

class QSocketNotifier;

// The controller's end of a serial cable, played on a pseudo-terminal: the program opens the
// terminal's other end (/dev/pts/N) as it would a USB adapter. Opening it is noticed as a cable
// being plugged in and the port opened (a Grbl board restarts then), closing it as the port
// being closed. With a baud rate, bytes pass in each direction no faster than a UART with one
// start and one stop bit carries them (rate / 10 bytes per second).
class TSimSerialPort : public QObject
{
    Q_OBJECT
  public:
    // baud 0: bytes pass as fast as the terminal takes them.
    explicit TSimSerialPort(int baud, QObject* parent = nullptr);
    ~TSimSerialPort() override;

    // Makes a new pseudo-terminal and answers the path the program opens. Throws on failure.
    QString Create();
    const QString& Path() const { return FPath; }

    // The program has the port open.
    bool ClientOpen() const { return FClientOpen; }
    // Bytes that may be read now (bounded by the pacing).
    qint64 BytesAvailable();
    QByteArray Read(qint64 maxBytes);
    // Queued and sent as the terminal and the pacing allow.
    void Write(const char* data, qint64 size);
    qint64 BytesToWrite() const { return static_cast<qint64>(FOut.size()); }
    // The cable pulled: the terminal goes away under the program, whose reads fail. A new
    // terminal takes its place (Recreated tells its path).
    void HangUp();

  signals:
    void ClientOpened();
    void ClientClosed();
    void ReadyRead();
    void Recreated(const QString& path);

  private:
    void Check();
    void Drain();
    void Refill();
    void SetClientOpen(bool open);
    void CloseTerminal();
    void UpdateNotifiers();
    void ContinueHangUp();
    qint64 Waiting() const;

    int FBaud;
    int FMaster = -1;
    QString FPath;
    bool FClientOpen = false;
    bool FReadStalled = false;
    bool FHangingUp = false;
    int FPeer = -1;
    QElapsedTimer FHangUpClock;
    QSocketNotifier* FReadNotifier = nullptr;
    QSocketNotifier* FWriteNotifier = nullptr;
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastRefillNs = 0;
    double FInCredit = 0;
    double FOutCredit = 0;
    bool FInIdle = true;
    bool FOutIdle = true;
    std::string FOut;
};
