#include "util/fs/durable_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::fs {

int write_durably(const boost::filesystem::path& file, const std::string& data, bool& opened)
{
    opened = false;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    opened = true;
    int failure = 0;
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    if (!failure) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            failure = errno;
        else if (static_cast<unsigned long long>(st.st_size) != data.size())
            failure = EIO;
    }
    if (::close(fd) != 0 && !failure)
        failure = errno;
    return failure;
}

int write_durably(const boost::filesystem::path& file, const std::string& data)
{
    bool opened = false;
    return write_durably(file, data, opened);
}

void sync_folder(const boost::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace corvane::fs
