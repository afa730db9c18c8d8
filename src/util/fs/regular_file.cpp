#include "util/fs/regular_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvane::fs {

namespace {

// Closes the descriptor when the read ends, however it ends.
class descriptor {
public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() { ::close(fd_); }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

regular_read read_regular_file(const boost::filesystem::path& file, std::uint64_t max_size, std::string& out,
                               int& error)
{
    out.clear();
    error = 0;
    // O_NONBLOCK: opening a FIFO for reading returns at once instead of waiting
    // for a writer. It changes nothing for a regular file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? regular_read::missing : regular_read::failed;
    }
    const descriptor opened(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        return regular_read::failed;
    }
    if (!S_ISREG(st.st_mode))
        return regular_read::not_regular;
    if (static_cast<std::uint64_t>(st.st_size) > max_size)
        return regular_read::too_large;
    // The size may change while it is read (or be reported as 0, as by files
    // under /proc): read until the end, but never more than one byte past the limit.
    std::string bytes;
    char block[65536];
    for (;;) {
        const std::uint64_t room = max_size + 1 - bytes.size();
        const ssize_t n = ::read(fd, block, room < sizeof block ? static_cast<std::size_t>(room) : sizeof block);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return regular_read::failed;
        }
        if (n == 0)
            break;
        bytes.append(block, static_cast<std::size_t>(n));
        if (bytes.size() > max_size)
            return regular_read::too_large;
    }
    out = std::move(bytes);
    return regular_read::read;
}

} // namespace corvane::fs
