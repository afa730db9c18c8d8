#pragma once
// The archive packer's commands: pack a folder into a packed resource archive,
// and list, verify or extract one through the engine's own archive reader.

#include <boost/filesystem/path.hpp>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace corvane::mkres {

// A name that is safe to store and to extract: non-empty parts joined by single
// "/", no leading "/", no "\", no NUL, and no part that is "." or "..".
bool valid_member_name(const std::string& name);

// The files below the folder as (member name, disk path), sorted byte-wise by
// name. Entries whose names begin with "." are skipped, as are symbolic links to
// folders. Throws corvane::error for a name valid_member_name refuses.
std::vector<std::pair<std::string, boost::filesystem::path>> collect_folder(const boost::filesystem::path& folder);

struct pack_options {
    int version = 1;      // -1 (old magic), 0 (no digests) or 1 (SHA-512 digests)
    bool compress = true; // xz where it makes a member smaller
};

// Packs the folder into the archive file, replacing it only once the new file is
// complete. Throws corvane::error on failure (nothing is left behind).
void pack(const boost::filesystem::path& folder, const boost::filesystem::path& archive, const pack_options& options);

// Runs the command line after the program name; returns the exit status (0
// success or --help, 1 failure, 2 wrong usage). The engine's log lines stay off
// the console unless --verbose is given.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace corvane::mkres
