/*
 * Reads and replaces whole files for the tools and turns exceptions into message text. Failures
 * leave as corvane errors that name the path, and describe gets that text back at the top of a
 * tool.
 */
#include "tool_files.hpp"

#include "core/error.hpp"
#include "util/fs/durable_file.hpp"
#include "util/fs/regular_file.hpp"

#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>

#include <limits>

namespace corvane::tools {

namespace bfs = boost::filesystem;

std::string read_file(const bfs::path& p)
{
    std::string bytes;
    int error_number = 0;
    if (fs::read_regular_file(p, std::numeric_limits<std::uint64_t>::max() - 1, bytes, error_number) !=
        fs::regular_read::read)
        BOOST_THROW_EXCEPTION(error("Cannot read %s", p.string()));
    return bytes;
}

void write_file(const bfs::path& p, const std::string& bytes)
{
    // The temporary name is in the target's folder, so the rename stays within one file system.
    const bfs::path temp = p.string() + ".new";
    boost::system::error_code ec;
    if (fs::write_durably(temp, bytes) != 0) {
        // The error_code form keeps a failed cleanup from throwing in place of the error below.
        bfs::remove(temp, ec);
        BOOST_THROW_EXCEPTION(error("Cannot write %s", p.string()));
    }
    bfs::rename(temp, p, ec);
    if (ec) {
        bfs::remove(temp, ec);
        BOOST_THROW_EXCEPTION(error("Cannot write %s", p.string()));
    }
    // The rename changes the folder, which is synced separately from the file's bytes.
    fs::sync_folder(p.parent_path());
}

std::string describe(const std::exception& e)
{
    if (const auto* b = dynamic_cast<const boost::exception*>(&e))
        if (const std::string* text = boost::get_error_info<error_description_info>(*b))
            return *text;
    return e.what();
}

} // namespace corvane::tools
