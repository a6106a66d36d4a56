/*
 * Opens a link to a controller as a raw serial port or as a TCP connection, keeping one descriptor
 * in FSocket and a flag, FSerial, that chooses between write and send. Each opener closes any
 * earlier link first and leaves FSocket at -1 when it fails. WriteLine frames text with
 * AppendLinkText and LineEnd in the reused FOut buffer, while WriteRaw sends bytes as given. Both
 * write through WriteAll, which closes the link on an error.
 */
#include "PosixControllerLink.h"

#include "controller/ControllerProtocol.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Pairs a baud rate given as a number with the termios speed constant for it.
struct TBaudRate {
    int Rate;
    speed_t Speed;
};
constexpr TBaudRate BaudRates[] = {{9600, B9600},     {19200, B19200},   {38400, B38400},
                                   {57600, B57600},   {115200, B115200}, {230400, B230400},
                                   {460800, B460800}, {921600, B921600}};

} // namespace

// True only for rates in the table: 115200 passes and 250000 does not.
bool TPosixControllerLink::BaudRateSupported(int baud)
{
    for (const TBaudRate& rate : BaudRates)
        if (rate.Rate == baud) return true;
    return false;
}

void TPosixControllerLink::OpenSerial(const std::string& device, int baud)
{
    Close();
    // This start value is replaced whenever baud is found; an unknown rate throws before it is
    // used.
    speed_t speed = B115200;
    bool known = false;
    for (const TBaudRate& rate : BaudRates)
        if (rate.Rate == baud) {
            speed = rate.Speed;
            known = true;
        }
    if (!known) throw std::runtime_error(device + ": unsupported baud rate " + std::to_string(baud));
    // O_NOCTTY keeps the port from becoming the process's controlling terminal, and O_CLOEXEC
    // keeps the descriptor out of child processes.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENXIO || error == ENODEV)
            throw std::runtime_error(device +
                                     ": no such serial port; is the cable plugged in? (USB adapters appear "
                                     "as /dev/ttyUSB* or /dev/ttyACM*)");
        if (error == EACCES || error == EPERM)
            throw std::runtime_error(device + ": permission denied; add your user to the dialout group "
                                              "(sudo usermod -aG dialout $USER) and log in again");
        if (error == EBUSY) throw std::runtime_error(device + ": busy; another program has the port open");
        throw std::runtime_error(device + ": " + std::strerror(error));
    }
    termios mode{};
    // tcgetattr fails on a descriptor that is not a terminal, which is how ordinary files are
    // refused.
    if (::tcgetattr(fd, &mode) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(device + ": not a serial port (" + std::strerror(error) + ")");
    }
    // Another sender on the same port would mix its lines with ours.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        // The port is refused if either the advisory lock or exclusive mode fails.
        throw std::runtime_error(device + ": busy; another program has the port open");
    }
    ::cfmakeraw(&mode);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver; clearing CSTOPB gives
    // one stop bit, and clearing CRTSCTS turns off hardware flow control.
    mode.c_cflag |= CLOCAL | CREAD;
    mode.c_cflag &= ~(CSTOPB | CRTSCTS);
    // With VMIN 1 and VTIME 0, a read blocks until at least one byte arrives.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::cfsetispeed(&mode, speed);
    ::cfsetospeed(&mode, speed);
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(device + ": cannot set " + std::to_string(baud) +
                                 " baud: " + std::strerror(error));
    }
    // The descriptor is stored only after the whole setup succeeded, so a failure leaves the link
    // closed.
    FSocket = fd;
    FSerial = true;
}

TPosixControllerLink::~TPosixControllerLink()
{
    Close();
}

void TPosixControllerLink::Connect(const std::string& host, const std::string& port)
{
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0) throw std::runtime_error(host + ": " + gai_strerror(lookup));
    std::string reason = "no address";
    // Tries each resolved address in turn until one connects; reason keeps the last failure for
    // the message.
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            reason = std::strerror(errno);
            continue;
        }
        if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) {
            // One short line per answer: without this every line would wait for the last ACK.
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            FSocket = s;
            break;
        }
        reason = std::strerror(errno);
        ::close(s);
    }
    freeaddrinfo(found);
    // FSocket is still -1 here only if no address connected.
    if (FSocket < 0) throw std::runtime_error(host + ":" + port + ": " + reason);
}

void TPosixControllerLink::Close()
{
    // Calling Close again does nothing more, so the destructor and the openers may call it on a
    // closed link.
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    FSerial = false;
}

bool TPosixControllerLink::WriteAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; a
        // serial port uses plain write.
        const ssize_t n = FSerial ? ::write(FSocket, bytes.data(), bytes.size())
                                  : ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // A write cut short by a signal is retried; any other error, or a write of nothing, closes
        // the link.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Close();
            return false;
        }
        // A short write keeps only the unsent rest and loops again.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool TPosixControllerLink::WriteLine(std::string_view text)
{
    if (!Connected()) return false;
    // FOut is cleared and reused for each line instead of building a new string every time.
    FOut.clear();
    FOut.reserve(text.size() + 2);
    AppendLinkText(FOut, text);
    FOut += LineEnd();
    return WriteAll(FOut);
}

bool TPosixControllerLink::WriteRaw(std::string_view bytes)
{
    if (!Connected()) return false;
    return WriteAll(bytes);
}
