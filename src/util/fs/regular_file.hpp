#pragma once
// Reading a whole file that must be a plain file of bounded size (the settings
// file). The check is made on the opened descriptor, and the open never waits:
// a FIFO (which would block the open until a writer comes), a device such as
// /dev/zero (which never ends) or anything else put under the name, also after
// a check by name, is refused before a byte is read.

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>

namespace corvane::fs {

enum class regular_read {
    read,        // the whole file is in `out`
    missing,     // no file of that name (ENOENT)
    not_regular, // a FIFO, device, socket or folder
    too_large,   // more than `max_size` bytes
    failed,      // could not be opened or read; `error` says why
};

// Reads the file (links followed) into `out`, which is left empty unless the
// result is `read`. `error` receives the errno of `missing` and `failed`.
regular_read read_regular_file(const boost::filesystem::path& file, std::uint64_t max_size, std::string& out,
                               int& error);

} // namespace corvane::fs
