#include "SimLineClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

TSimLineClient::TSimLineClient(int port)
{
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket or connect leaves Connected() false; a socket that was created is still
    // closed by the destructor.
    FConnected =
        FSocket >= 0 && ::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

TSimLineClient::~TSimLineClient()
{
    if (FSocket >= 0) ::close(FSocket);
}

void TSimLineClient::Send(const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t count = ::send(FSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // An error or a zero-byte send ends the loop quietly, and the rest of the bytes stay
        // unsent.
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
}

std::optional<std::string> TSimLineClient::ReadLine(int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        if (const std::size_t end = FIn.find("\r\n"); end != std::string::npos) {
            std::string line = FIn.substr(0, end);
            FIn.erase(0, end + 2);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{FSocket, POLLIN, 0};
        // A poll that timed out or was interrupted loops back, and the deadline check at the top
        // then ends the wait.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::recv(FSocket, buffer, sizeof buffer, 0);
        // Zero means the peer closed; an unfinished line stays in FIn.
        if (count <= 0) return std::nullopt;
        FIn.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<std::string> TSimLineClient::AwaitState(const std::string& state, int timeoutSeconds)
{
    for (;;) {
        Send("?");
        const std::optional<std::string> report = ReadLine(timeoutSeconds);
        // A missing line, or any line that is not a status report (not starting with "<"), ends
        // the wait and is returned as it is.
        if (!report || !report->starts_with("<")) return report;
        if (report->starts_with("<" + state + "|")) return report;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
