#include "common/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/LargePages.h"

namespace fs = std::filesystem;

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file " + path + ": " + std::strerror(errno));
    std::string data;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size > 0) {
        data.reserve(static_cast<size_t>(size));
        PreferLargePages(data.data(), static_cast<size_t>(size));
        data.resize(static_cast<size_t>(size));
        in.seekg(0);
        in.read(data.data(), size);
        data.resize(static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw std::runtime_error("Cannot read file " + path);
    return data;
}

void WriteFileAtomically(const std::string& path, std::string_view content)
{
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device rd;
    const fs::path temp =
        folder / ("." + target.filename().string() + ".tmp" + std::to_string(rd() % 1000000));

    auto fail = [&](const std::string& what, int err) {
        ::unlink(temp.c_str());
        throw std::runtime_error("Cannot write file " + path + ": " + what +
                                 (err ? std::string(": ") + std::strerror(err) : ""));
    };

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        int err = errno;
        throw std::runtime_error("Cannot write file " + path + ": " + std::strerror(err));
    }
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            fail("write failed", err);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        fail("flush failed", err);
    }
    if (::close(fd) != 0) fail("close failed", errno);

    // Keep the permissions of an existing file.
    std::error_code ec;
    auto perms = fs::status(target, ec).permissions();
    if (!ec && fs::exists(target, ec)) fs::permissions(temp, perms, ec);

    if (std::rename(temp.c_str(), target.c_str()) != 0) fail("rename failed", errno);
}

namespace {

// Closes a descriptor when it goes out of scope.
class TOpenDescriptor
{
  public:
    explicit TOpenDescriptor(int fd) : FFd(fd) {}
    ~TOpenDescriptor() { ::close(FFd); }
    TOpenDescriptor(const TOpenDescriptor&) = delete;
    TOpenDescriptor& operator=(const TOpenDescriptor&) = delete;

  private:
    int FFd;
};

} // namespace

std::optional<std::string> ReadKeptFileBytes(const std::string& path, const std::string& errorPrefix,
                                             std::size_t maxBytes, const std::string& tooLargeReason)
{
    const auto error = [&](const std::string& reason) {
        return std::runtime_error(errorPrefix + " " + path + ": " + reason);
    };
    // Non-blocking so that a pipe at the path is refused below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return std::nullopt;
        throw error(std::strerror(err));
    }
    TOpenDescriptor file(fd);
    struct stat info {
    };
    if (::fstat(fd, &info) != 0) throw error(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw error("it is a folder");
    if (!S_ISREG(info.st_mode)) throw error("it is not a regular file");
    if (static_cast<std::size_t>(info.st_size) > maxBytes) throw error(tooLargeReason);
    std::string data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw error(std::strerror(errno));
        }
        data.append(buffer, static_cast<size_t>(n));
        if (data.size() > maxBytes) throw error(tooLargeReason);
    }
    return data;
}
