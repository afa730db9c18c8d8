#pragma once
// The two steps every crash-safe file replacement shares (folder archives, image
// files, the settings file, savegames): the new content written to a file of its
// own and made durable, then, after the rename over the old name, the folder
// itself. The system calls of these writes go through a small seam, so that
// tests can make any one of them fail.

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

namespace corvane::fs {

// Creates (or truncates) the file and writes all of data to it, then makes it
// durable (fsync) and checks its size on disk. Returns 0, or the errno of the
// first failure; `opened` tells whether the file could be created at all. A
// file left behind by a failure is the caller's to remove.
int write_durably(const boost::filesystem::path& file, const std::string& data, bool& opened);
int write_durably(const boost::filesystem::path& file, const std::string& data);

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
