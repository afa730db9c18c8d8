#pragma once
// The steps every crash-safe file replacement shares (folder archives, image
// files, the settings file, savegames): the new content written to a file of its
// own and made durable, the previous file kept under a second name, then, after
// the rename over the old name, the folder itself. The temporary and backup
// names are the program's own: whatever else is found under them (a leftover
// file, a symbolic or hard link to a file of the user's, a FIFO) is removed,
// never written through. The system calls of these writes go through a small
// seam, so that tests can make any one of them fail.

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace corvane::fs {

// Creates the file anew and writes all of data to it, then makes it durable
// (fsync) and checks its size on disk. Whatever had the name is removed first
// (unlink, which follows no link) and the file is created exclusively without
// following a link, so the bytes land in this new file and nowhere else; a
// folder of the name is not removed (EISDIR). Returns 0, or the errno of the
// first failure; `opened` tells whether the file could be created at all. A
// file left behind by a failure is the caller's to remove.
int write_durably(const boost::filesystem::path& file, const std::string& data, bool& opened);
int write_durably(const boost::filesystem::path& file, const std::string& data);
// The same with the content given in pieces, written one after another (a
// large content made of parts that other buffers hold is never copied whole).
int write_durably(const boost::filesystem::path& file, std::span<const std::string_view> pieces, bool& opened);

// Makes `backup` a second name of `file` in place of whatever had the backup's
// name (removed, never followed): a hard link (of a link, the link itself), or
// where the file system has none a durable copy, for which the file must be a
// regular file of at most max_copy_size bytes (else EINVAL or EFBIG). Returns 0
// or the errno of the failure.
int keep_backup(const boost::filesystem::path& file, const boost::filesystem::path& backup,
                std::uint64_t max_copy_size);

// Makes a finished rename inside the folder (empty: the current one) durable;
// best effort, never fails.
void sync_folder(const boost::filesystem::path& folder);

// rename(2) and link(2) through the seam: 0, or the errno of the failure.
int rename_file(const boost::filesystem::path& from, const boost::filesystem::path& to);
int link_file(const boost::filesystem::path& existing, const boost::filesystem::path& new_name);

// The system calls of the functions above, each with the system's contract
// (-1 and errno on failure). Unset members are the real calls.
struct file_system_calls {
    std::function<int(const char* file, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* existing, const char* new_name)> link;
};
void set_file_system_calls(file_system_calls calls);
// The real calls again (tests).
void reset_file_system_calls();

} // namespace corvane::fs
