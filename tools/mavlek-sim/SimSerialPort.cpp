#include "SimSerialPort.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Credit a busy UART line can carry over between two looks: a couple of milliseconds of bytes.
constexpr double CreditSeconds = 0.002;
// A hang-up waits for the program to read what was sent: the input looked empty this long
// (bytes may still be on their way into it), or without a look at it, a grace; at most a limit.
constexpr qint64 HangUpSettleMs = 20;
constexpr qint64 HangUpGraceMs = 250;
constexpr qint64 HangUpLimitMs = 2000;
} // namespace

TSimSerialPort::TSimSerialPort(int baud, QObject* parent) : QObject(parent), FBaud(baud)
{
    connect(&FTimer, &QTimer::timeout, this, &TSimSerialPort::Check);
    FClock.start();
}

TSimSerialPort::~TSimSerialPort()
{
    CloseTerminal();
}

QString TSimSerialPort::Create()
{
    CloseTerminal();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) throw std::runtime_error(std::string("serial: posix_openpt: ") + std::strerror(errno));
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        const int error = errno;
        ::close(master);
        throw std::runtime_error(std::string("serial: pseudo-terminal: ") + std::strerror(error));
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    // Opened and closed once, the terminal reports a hang-up until the program opens it: that
    // is how its opening is told.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave >= 0) ::close(slave);
    FMaster = master;
    FPath = QString::fromLocal8Bit(name);
    FReadNotifier = new QSocketNotifier(FMaster, QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, &TSimSerialPort::Check);
    FWriteNotifier = new QSocketNotifier(FMaster, QSocketNotifier::Write, this);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, &TSimSerialPort::Check);
    FLastRefillNs = FClock.nsecsElapsed();
    UpdateNotifiers();
    return FPath;
}

void TSimSerialPort::CloseTerminal()
{
    if (FPeer >= 0) ::close(FPeer);
    FPeer = -1;
    FHangingUp = false;
    if (FMaster < 0) return;
    delete FReadNotifier;
    delete FWriteNotifier;
    FReadNotifier = FWriteNotifier = nullptr;
    ::close(FMaster);
    FMaster = -1;
    FTimer.stop();
    SetClientOpen(false);
}

void TSimSerialPort::HangUp()
{
    if (FHangingUp || FMaster < 0) return;
    // What was sent before the cable is pulled still arrives (as the last answers before a
    // network link closes): closing the terminal would throw away what the program has not read
    // yet, so the hang-up waits until its input is empty, looked at through a second opening of
    // its end. Where that is refused, a short grace stands in.
    FHangingUp = true;
    FHangUpClock.start();
    FPeer = ::ioctl(FMaster, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    UpdateNotifiers();
}

void TSimSerialPort::ContinueHangUp()
{
    Drain();
    int unread = 0;
    const bool read = FPeer >= 0 ? FOut.empty() && ::ioctl(FPeer, FIONREAD, &unread) == 0 && unread == 0 &&
                                       FHangUpClock.elapsed() >= HangUpSettleMs
                                 : FHangUpClock.elapsed() >= HangUpGraceMs;
    if (!read && FHangUpClock.elapsed() < HangUpLimitMs) return;
    if (FPeer >= 0) ::close(FPeer);
    FPeer = -1;
    FHangingUp = false;
    CloseTerminal();
    const QString path = Create();
    emit Recreated(path);
}

void TSimSerialPort::SetClientOpen(bool open)
{
    if (open == FClientOpen) return;
    FClientOpen = open;
    FOut.clear();
    FInCredit = FOutCredit = 0;
    if (open) {
        // A raw line both ways: the terminal would otherwise echo, translate line ends and
        // wait for whole lines until the program sets its own mode.
        termios mode{};
        if (::tcgetattr(FMaster, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(FMaster, TCSANOW, &mode);
        }
        emit ClientOpened();
    } else {
        emit ClientClosed();
    }
}

void TSimSerialPort::Refill()
{
    const qint64 now = FClock.nsecsElapsed();
    const double seconds = static_cast<double>(now - FLastRefillNs) * 1e-9;
    FLastRefillNs = now;
    if (FBaud <= 0) return;
    const double rate = FBaud / 10.0;
    const double cap = std::max(rate * CreditSeconds, 1.0);
    // A line that was idle saves nothing: its bytes take their time from when they appear.
    const bool inBusy = FClientOpen && Waiting() > 0;
    const bool outBusy = !FOut.empty();
    FInCredit = inBusy && !FInIdle ? std::min(FInCredit + seconds * rate, cap) : 0.0;
    FOutCredit = outBusy && !FOutIdle ? std::min(FOutCredit + seconds * rate, cap) : 0.0;
    FInIdle = !inBusy;
    FOutIdle = !outBusy;
}

void TSimSerialPort::Check()
{
    if (FMaster < 0) return;
    if (FHangingUp) {
        ContinueHangUp();
        return;
    }
    Refill();
    pollfd p{FMaster, POLLIN, 0};
    ::poll(&p, 1, 0);
    const bool hungUp = (p.revents & POLLHUP) != 0;
    if (!FClientOpen && !hungUp) SetClientOpen(true);
    if (FClientOpen && hungUp) {
        // What the program wrote before closing is not read any more.
        char buffer[4096];
        while (::read(FMaster, buffer, sizeof buffer) > 0) {
        }
        SetClientOpen(false);
    }
    if (FClientOpen) {
        Drain();
        if ((p.revents & POLLIN) && BytesAvailable() > 0) emit ReadyRead();
        // Bytes left unread (the session takes no more for now) would wake the read notifier
        // over and over; the timer looks again.
        FReadStalled = (p.revents & POLLIN) && Waiting() > 0;
    } else {
        FReadStalled = false;
    }
    UpdateNotifiers();
}

qint64 TSimSerialPort::Waiting() const
{
    int waiting = 0;
    if (FMaster < 0 || ::ioctl(FMaster, FIONREAD, &waiting) != 0 || waiting <= 0) return 0;
    return waiting;
}

qint64 TSimSerialPort::BytesAvailable()
{
    if (!FClientOpen) return 0;
    const qint64 waiting = Waiting();
    if (waiting <= 0) return 0;
    if (FBaud <= 0) return waiting;
    Refill();
    return std::min<qint64>(waiting, static_cast<qint64>(FInCredit));
}

QByteArray TSimSerialPort::Read(qint64 maxBytes)
{
    const qint64 allowed = std::min(maxBytes, BytesAvailable());
    if (allowed <= 0) return {};
    QByteArray bytes(allowed, Qt::Uninitialized);
    const ssize_t got = ::read(FMaster, bytes.data(), static_cast<size_t>(allowed));
    if (got <= 0) {
        UpdateNotifiers();
        return {};
    }
    bytes.truncate(got);
    if (FBaud > 0) FInCredit -= static_cast<double>(got);
    UpdateNotifiers();
    return bytes;
}

void TSimSerialPort::Write(const char* data, qint64 size)
{
    if (!FClientOpen || size <= 0) return; // nobody at the other end of the cable
    FOut.append(data, static_cast<std::size_t>(size));
    Drain();
    UpdateNotifiers();
}

void TSimSerialPort::Drain()
{
    if (!FClientOpen) return;
    Refill();
    while (!FOut.empty()) {
        std::size_t allowed = FOut.size();
        if (FBaud > 0) allowed = std::min(allowed, static_cast<std::size_t>(FOutCredit));
        if (allowed == 0) return;
        const ssize_t sent = ::write(FMaster, FOut.data(), allowed);
        if (sent <= 0) return; // the program's input is full: try again when it reads
        FOut.erase(0, static_cast<std::size_t>(sent));
        if (FBaud > 0) FOutCredit -= static_cast<double>(sent);
    }
}

void TSimSerialPort::UpdateNotifiers()
{
    if (FMaster < 0) return;
    // A hung-up terminal counts as readable all the time: while nobody has it open, and while
    // the pacing holds bytes back, the timer looks instead.
    const bool paced = FBaud > 0;
    if (FHangingUp) {
        FReadNotifier->setEnabled(false);
        FWriteNotifier->setEnabled(false);
        FTimer.start(1);
        return;
    }
    FReadNotifier->setEnabled(FClientOpen && !FReadStalled && (!paced || FInCredit >= 1.0));
    FWriteNotifier->setEnabled(FClientOpen && !FOut.empty() && (!paced || FOutCredit >= 1.0));
    const int interval = FClientOpen && paced ? 1 : 5;
    if (!FTimer.isActive() || FTimer.interval() != interval) FTimer.start(interval);
}
