#include "util/fs/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
    // The bytes are read straight into the string, sized by what fstat tells
    // and one byte more, which sees the end. The size may change while it is
    // read (or be reported as 0, as by files under /proc): the string then
    // grows, but never holds more than one byte past the limit.
    std::string bytes;
    const std::uint64_t limit = max_size < UINT64_MAX ? max_size + 1 : max_size;
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, limit)));
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > max_size)
                return regular_read::too_large;
            bytes.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(2 * have, 65536), limit)));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return regular_read::failed;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (have > max_size)
        return regular_read::too_large;
    bytes.resize(have);
    out = std::move(bytes);
    return regular_read::read;
}

} // namespace corvane::fs
