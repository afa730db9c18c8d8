#pragma once
// The two steps every crash-safe file replacement shares (folder archives, image
// files, the settings file): the new content written to a file of its own and
// made durable, then, after the rename over the old name, the folder itself.

#include <boost/filesystem/path.hpp>
#include <string>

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

} // namespace corvane::fs
