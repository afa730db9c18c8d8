/*
 * Clears a file name, creates the file anew, writes it whole, syncs it and compares its size
 * before reporting success. Failures come back as errno values with 0 for success, except from the
 * folder sync, which reports nothing. Opening, writing, syncing, closing, renaming and linking
 * look in one process-wide table of replaceable functions first; unlink, fstat and the folder sync
 * go straight to the system. Nothing locks that table, so it must not be replaced while another
 * thread is writing.
 */
#include "util/fs/durable_file.hpp"

#include "util/fs/regular_file.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::fs {

namespace {

file_system_calls& calls()
{
    static file_system_calls c;
    return c;
}

int sys_open(const char* file, int flags, mode_t mode)
{
    return calls().open ? calls().open(file, flags, mode) : ::open(file, flags, mode);
}

ssize_t sys_write(int fd, const void* data, std::size_t size)
{
    return calls().write ? calls().write(fd, data, size) : ::write(fd, data, size);
}

int sys_fsync(int fd) { return calls().fsync ? calls().fsync(fd) : ::fsync(fd); }

int sys_close(int fd)
{
    if (!calls().close)
        return ::close(fd);
    // A close that the seam fails still releases the descriptor.
    const int result = calls().close(fd);
    if (result != 0) {
        // The real close may change errno, and callers read errno after this returns, so the
        // seam's error is put back.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return result;
}

} // namespace

int write_durably(const boost::filesystem::path& file, std::span<const std::string_view> pieces, bool& opened)
{
    opened = false;
    // Opening the name as it was found would write through a link into a file
    // of the user's, truncate a file a hard link shares, or wait on a FIFO.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        return errno;
    // O_EXCL makes this fail with EEXIST if something took the name again after the unlink. The
    // umask narrows the 0666.
    const int fd = sys_open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    opened = true;
    int failure = 0;
    unsigned long long total = 0;
    for (const std::string_view piece : pieces) {
        total += piece.size();
        const char* p = piece.data();
        std::size_t left = piece.size();
        while (left > 0) {
            // A write may take fewer bytes than asked: of 10 bytes with n = 4, p moves on by 4 and
            // left becomes 6. After EINTR the same range is tried again.
            const ssize_t n = sys_write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failure = errno;
                break;
            }
            // No progress and no errno to report: going round again could loop forever, so it
            // counts as EIO.
            if (n == 0) {
                failure = EIO;
                break;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        if (failure)
            break;
    }
    if (!failure && sys_fsync(fd) != 0)
        failure = errno;
    if (!failure) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            failure = errno;
        else if (static_cast<unsigned long long>(st.st_size) != total)
            failure = EIO;
    }
    // The descriptor is closed on failure too, but an earlier error wins over the one from
    // closing.
    if (sys_close(fd) != 0 && !failure)
        failure = errno;
    return failure;
}

int write_durably(const boost::filesystem::path& file, const std::string& data, bool& opened)
{
    const std::string_view whole = data;
    return write_durably(file, std::span<const std::string_view>(&whole, 1), opened);
}

int write_durably(const boost::filesystem::path& file, const std::string& data)
{
    bool opened = false;
    return write_durably(file, data, opened);
}

int keep_backup(const boost::filesystem::path& file, const boost::filesystem::path& backup, std::uint64_t max_copy_size)
{
    // link(2) fails with EEXIST on a taken name, so the old backup goes first; it stays gone even
    // if a later step fails.
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
        return errno;
    const int link_error = link_file(file, backup);
    // Success (0) returns here as well; only the four errors that linking can give where a copy
    // may still work go on.
    if (link_error != EPERM && link_error != EOPNOTSUPP && link_error != EXDEV && link_error != EMLINK)
        return link_error;
    // No hard links here: a copy, read as untrusted input is.
    std::string content;
    int error = 0;
    switch (read_regular_file(file, max_copy_size, content, error)) {
    case regular_read::read: break;
    case regular_read::not_regular: return EINVAL;
    case regular_read::too_large: return EFBIG;
    case regular_read::missing:
    case regular_read::failed: return error;
    }
    const int failure = write_durably(backup, content);
    // A partly written copy must not pass for a backup. The error returned is the write's,
    // whatever this unlink does.
    if (failure)
        ::unlink(backup.c_str());
    return failure;
}

void sync_folder(const boost::filesystem::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int rename_file(const boost::filesystem::path& from, const boost::filesystem::path& to)
{
    const int result =
        calls().rename ? calls().rename(from.c_str(), to.c_str()) : std::rename(from.c_str(), to.c_str());
    return result == 0 ? 0 : errno;
}

int link_file(const boost::filesystem::path& existing, const boost::filesystem::path& new_name)
{
    const int result =
        calls().link ? calls().link(existing.c_str(), new_name.c_str()) : ::link(existing.c_str(), new_name.c_str());
    return result == 0 ? 0 : errno;
}

// The whole table is replaced, so members left unset in c go back to the real calls.
void set_file_system_calls(file_system_calls c) { calls() = std::move(c); }

void reset_file_system_calls() { calls() = file_system_calls{}; }

} // namespace corvane::fs
