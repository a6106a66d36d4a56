#include "PosixControllerLink.h"

#include "controller/ControllerProtocol.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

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
    if (FSocket < 0) throw std::runtime_error(host + ":" + port + ": " + reason);
}

void TPosixControllerLink::Close()
{
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
}

bool TPosixControllerLink::WriteAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Close();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool TPosixControllerLink::WriteLine(std::string_view text)
{
    if (!Connected()) return false;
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
