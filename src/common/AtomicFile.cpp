#include "common/AtomicFile.h"

#include <cerrno>
#include <charconv>
#include <csignal>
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

namespace {

const std::string kTemporaryMarker = ".tmp";

// The temporary files of a target are ".<name>.tmp<pid>-<random>", so a later write can tell
// the leftover of a writer that died (killed, power cut before the rename) from the file a
// running writer is still filling.
std::string TemporaryPrefix(const fs::path& target)
{
    return "." + target.filename().string() + kTemporaryMarker;
}

// Removes the leftovers of writers of this target whose process is gone. Without this, every
// killed write would leave one more file beside the target for ever.
void RemoveStaleTemporaries(const fs::path& folder, const std::string& prefix)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        // Only names this function makes: digits, a dash, digits.
        const auto dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || dash + 1 == rest.size() ||
            rest.find_first_not_of("0123456789", dash + 1) != std::string::npos)
            continue;
        long pid = 0;
        const auto [ptr, err] = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (err != std::errc() || ptr != rest.data() + dash || pid <= 0) continue;
        if (pid == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

// Flushes the folder entry of a rename to disk, where the platform allows it. Some file
// systems refuse fsync on a folder (EINVAL) or opening one for reading; the rename has already
// happened then and nothing better can be done.
void SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view content)
{
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = TemporaryPrefix(target);
    RemoveStaleTemporaries(folder, prefix);
    std::random_device rd;
    const fs::path temp =
        folder / (prefix + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000));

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
    // From here the new content is what the folder shows, so nothing below may report the write
    // as failed: the caller would take the old file for still being there.
    SyncFolder(folder);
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
