#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "controller/DriverBoardLink.h"
#include "controller/LineFraming.h"

class QDeadlineTimer;
class QTcpSocket;

// The driver board's line session over TCP. The board is read only right after a command.
// Every wait (connect, reply) runs an event loop that keeps the window painting and lets the
// controller's lines be handled, but holds user input back until the wait is over, so a second
// click cannot start an exchange inside a waiting one.
class TTcpDriverBoardLink : public QObject, public IDriverBoardLink
{
    Q_OBJECT
  public:
    // The longest reply line kept; the board's lines are a few dozen characters.
    static constexpr std::size_t MaxLineLength = 4096;

    explicit TTcpDriverBoardLink(QObject* parent = nullptr);
    ~TTcpDriverBoardLink() override;

    // Connects, waiting at most timeoutMs. Throws std::out_of_range for a port outside
    // 0..65535 (nothing is tried) and std::runtime_error with the socket's text on failure.
    void Connect(const QString& host, int port, int timeoutMs);
    // Drops unread data and closes gracefully. Never throws.
    void Close();

    bool Connected() const override;
    void WriteLine(std::string_view text) override;
    std::optional<std::string> ReadLine(int timeoutMs) override;
    void DiscardInput() override;
    void ProcessEvents() override;

  private:
    void ReadAvailable();
    // Runs the event loop until the socket reports something or the deadline passes.
    void WaitForSocket(const QDeadlineTimer& deadline);
    [[noreturn]] void ThrowLinkError() const;

    QTcpSocket* FSocket;
    TLineFramer FFramer{MaxLineLength};
};
