/*
 * Packs a folder into a resource archive, and lists, verifies or extracts archives through the
 * engine's reader. run sorts out the options, silences or enables the engine's console log, and
 * hands the positional arguments to one command. Packing gathers and sorts the files, feeds them
 * to archive_writer in a temporary file, and renames that over the target once it is complete. The
 * reading commands share open_archive and stop at the first bad member. Member names pass
 * valid_member_name both when packed and when extracted, which keeps extraction below its root.
 */
#include "mkres.hpp"

#include "archive_writer.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "util/fs/member_storage.hpp"
#include "util/fs/regular_file.hpp"
#include "util/fs/res_archive.hpp"
#include "util/load_rates.hpp"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/filesystem.hpp>
#include <boost/throw_exception.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

namespace corvane::mkres {

namespace bfs = boost::filesystem;

namespace {

// Folders nested deeper than this are refused rather than walked.
constexpr int max_depth = 128;

// The largest share of its bytes that xz may keep of a member kept as xz, in
// percent: where inflating a large member of one chunk's share costs
// fs::xz_worth_keeping's bound times reading it raw.
constexpr load_cost kept_percent()
{
    // Tries one percent more at a time and returns the last share that passed: if 30 passed and 31
    // did not, the result is 30. The bound counts halves of a raw read, so the xz cost is doubled
    // before the two are compared.
    constexpr std::uint64_t size = std::uint64_t{1} << 30;
    load_cost percent = 0;
    while (percent < 100 && 2 * member_read_cost(size, size / 100 * (percent + 1), true) <=
                                fs::most_xz_inflate_halves_per_raw_read * member_read_cost(size, size, false))
        ++percent;
    return percent;
}
// Computed at compile time from the same cost function and bound the code uses, so the help text
// follows when they change.
constexpr load_cost most_kept_percent = kept_percent();

// fs::xz_worth_keeping's bound of inflating against a raw read, as a number ("4").
std::string most_inflate_times()
{
    // A bound of 8 halves gives "4", and 7 gives "3.5".
    const load_cost halves = fs::most_xz_inflate_halves_per_raw_read;
    return std::to_string(halves / 2) + (halves % 2 != 0 ? ".5" : "");
}

std::string usage_text()
{
    return "usage: mkres pack FOLDER ARCHIVE [--version -1|0|1] [--no-compress]\n"
           "       mkres list [--long] ARCHIVE\n"
           "       mkres verify ARCHIVE\n"
           "       mkres extract ARCHIVE FOLDER\n"
           "       mkres --help\n"
           "pack keeps a member as xz only where inflating it costs the engine at most " +
           most_inflate_times() +
           " times\n"
           "reading it raw, at its read rates: where xz keeps " +
           std::to_string(most_kept_percent) +
           "% of the bytes or fewer (text, flat\n"
           "pixel art). A painted picture or recorded sound that xz only halves is stored\n"
           "raw, read fast; so is what xz barely shrinks, and a member of a few KiB unless\n"
           "xz shrinks it well (the inflater's set-up weighs on it). Nor is a member kept as xz whose\n"
           "read would cost more than what the engine reads in a tick (" +
           std::to_string(fs::most_xz_read_cost / 1'000'000) +
           " ms of work at its\n"
           "read rates).\n"
           "list names the members, one a line; with --long (-l) each line is\n"
           "FORM SIZE STORED NAME: FORM \"xz\" for a member stored compressed, \"raw\" for\n"
           "one stored as it is.\n"
           "Every command takes --verbose (-v): the engine's own log lines on standard error.\n";
}

std::string describe(const std::exception& e)
{
    // boost::exception is not derived from std::exception, so a dynamic_cast is needed to reach
    // the attached details. A full description wins; otherwise a file name is appended to what(),
    // and without either what() stands alone.
    if (const auto* b = dynamic_cast<const boost::exception*>(&e)) {
        if (const std::string* text = boost::get_error_info<error_description_info>(*b))
            return *text;
        if (const std::string* file = boost::get_error_info<file_name_info>(*b))
            return std::string(e.what()) + ": " + *file;
    }
    return e.what();
}

void walk(const bfs::path& dir, const std::string& prefix, int depth,
          std::vector<std::pair<std::string, bfs::path>>& found)
{
    // The packed folder itself is depth 0, so a folder at depth 128 is still walked and one at 129
    // is refused.
    if (depth > max_depth)
        BOOST_THROW_EXCEPTION(error("Folders nested too deeply at %s", prefix));
    for (const bfs::directory_entry& item : bfs::directory_iterator(dir)) {
        const std::string leaf = item.path().filename().string();
        // Applies at each level, so a folder whose name starts with a dot is left out with its
        // whole content.
        if (leaf.empty() || leaf[0] == '.')
            continue;
        const std::string name = prefix + leaf;
        // symlink_status looks at the entry itself, status at what it points to. A link to a file
        // is thus packed as that file's content, while a link to a folder is passed over, which
        // also keeps a link to a parent from causing a loop.
        const bfs::file_status link = item.symlink_status();
        const bfs::file_status target = item.status();
        if (bfs::is_directory(target)) {
            if (!bfs::is_symlink(link))
                walk(item.path(), name + "/", depth + 1, found);
        } else if (bfs::is_regular_file(target)) {
            // The disk allows names the archive does not, such as one with a backslash on Linux.
            // Such a file stops the whole pack rather than being left out silently.
            if (!valid_member_name(name))
                BOOST_THROW_EXCEPTION(error("Refusing the member name '%s'", name));
            found.emplace_back(name, item.path());
        }
    }
}

std::string read_file(const bfs::path& file)
{
    std::string content;
    int error_number = 0;
    if (fs::read_regular_file(file, std::numeric_limits<std::uint64_t>::max() - 1, content, error_number) !=
        fs::regular_read::read)
        BOOST_THROW_EXCEPTION(error("Cannot read %s", file.string()));
    return content;
}

void sync_file(const bfs::path& file)
{
    // Syncing needs only a descriptor for the file, not the one that wrote it. The writing stream
    // must be closed first, because fsync does not see bytes still in the stream's own buffer.
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0)
        BOOST_THROW_EXCEPTION(error("Cannot reopen %s", file.string()));
    // The result is held until the descriptor is closed, so the throw below does not leak it.
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        BOOST_THROW_EXCEPTION(error("Cannot sync %s", file.string()));
}

// Opens the archive for the reading commands; prints why not and returns false.
bool open_archive(fs::res_archive& archive, const std::string& file, std::ostream& err)
{
    // With an error code status does not throw; a path that is neither missing nor a folder goes
    // on to the reader, which has the last word.
    boost::system::error_code ec;
    const bfs::file_status status = bfs::status(file, ec);
    if (status.type() == bfs::file_not_found) {
        err << "mkres: " << file << " does not exist\n";
        return false;
    }
    if (status.type() == bfs::directory_file) {
        err << "mkres: " << file << " is a folder, not an archive\n";
        return false;
    }
    // A failure to open is detected through is_open, after which the entries may be used.
    archive.open(file);
    if (!archive.is_open()) {
        err << "mkres: " << file << " is not a readable archive\n";
        return false;
    }
    return true;
}

// Creates the folder (and those above it) unless it is there; refuses anything else in its place.
void make_folder(const bfs::path& folder)
{
    boost::system::error_code ec;
    // This follows links, so a link to a folder is accepted as the extraction root, unlike the
    // folders below it in member_target.
    const bfs::file_status status = bfs::status(folder, ec);
    if (status.type() == bfs::directory_file)
        return;
    if (status.type() != bfs::file_not_found)
        BOOST_THROW_EXCEPTION(error("'%s' is in the way of a folder", folder.string()));
    bfs::create_directories(folder, ec);
    if (ec)
        BOOST_THROW_EXCEPTION(error("Cannot create the folder '" + folder.string() + "': " + ec.message()));
}

int list_command(const std::string& file, bool long_form, std::ostream& out, std::ostream& err)
{
    fs::res_archive archive;
    if (!open_archive(archive, file, err))
        return 1;
    // Only the index is consulted here, so damage inside a member's bytes does not show in a
    // listing; verify reads the contents.
    for (const auto& [name, e] : archive.entries()) {
        // For example "xz 5000 1200 maps/a.txt" is a member of 5000 bytes kept in 1200.
        if (long_form)
            out << (e.compressed != 0 ? "xz" : "raw") << ' ' << e.size << ' ' << e.stored_size << ' ';
        out << name << '\n';
    }
    return 0;
}

int verify_command(const std::string& file, std::ostream& out, std::ostream& err)
{
    fs::res_archive archive;
    if (!open_archive(archive, file, err))
        return 1;
    std::string content;
    for (const auto& [name, e] : archive.entries()) {
        try {
            archive.read(name, content);
            // The reader's own checks come first; this also holds the content it returned against
            // the size in the index.
            if (content.size() != e.size)
                BOOST_THROW_EXCEPTION(data_error("Size mismatch on file %s", name));
        } catch (const std::exception& x) {
            err << "mkres: " << name << ": " << describe(x) << '\n';
            return 1;
        }
    }
    out << archive.entries().size() << " members verified\n";
    return 0;
}

// Creates (or accepts) each folder from root down to the member's parent,
// refusing anything that is not a plain folder, so no name leaves root.
bfs::path member_target(const bfs::path& root, const std::string& name)
{
    // For "a/b/c.txt" the loop checks or creates root/a, then root/a/b, then appends c.txt and
    // leaves without creating it. The name must already have passed valid_member_name, since a
    // ".." part would climb out of root.
    bfs::path at = root;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        // For the last part slash is npos, and substr then takes the rest of the name.
        const std::string part = name.substr(start, slash == std::string::npos ? slash : slash - start);
        at /= part;
        if (slash == std::string::npos)
            break;
        boost::system::error_code ec;
        // The link itself is examined, not its target, so a symbolic link in place of a folder is
        // refused instead of followed.
        const bfs::file_status status = bfs::symlink_status(at, ec);
        if (status.type() == bfs::file_not_found) {
            bfs::create_directory(at, ec);
            if (ec)
                BOOST_THROW_EXCEPTION(error("Cannot create the folder '" + at.string() + "': " + ec.message()));
        } else if (status.type() != bfs::directory_file) {
            BOOST_THROW_EXCEPTION(error("'%s' is in the way of a folder", at.string()));
        }
        start = slash + 1;
    }
    boost::system::error_code ec;
    // An existing regular file may be overwritten, but a link is refused, as opening it would
    // write to wherever it points.
    const bfs::file_status status = bfs::symlink_status(at, ec);
    if (status.type() != bfs::file_not_found && status.type() != bfs::regular_file)
        BOOST_THROW_EXCEPTION(error("'%s' is in the way of a file", at.string()));
    return at;
}

int extract_command(const std::string& file, const std::string& folder, std::ostream& out, std::ostream& err)
{
    fs::res_archive archive;
    if (!open_archive(archive, file, err))
        return 1;
    const bfs::path root(folder);
    // The target is checked, and made, before anything is read: an empty
    // archive gives an empty folder.
    try {
        make_folder(root);
    } catch (const std::exception& x) {
        err << "mkres: " << describe(x) << '\n';
        return 1;
    }
    std::string content;
    for (const auto& [name, e] : archive.entries()) {
        try {
            // An archive may come from another tool, so its names are checked again before they
            // are turned into paths.
            if (!valid_member_name(name))
                BOOST_THROW_EXCEPTION(error("Refusing the member name '%s'", name));
            archive.read(name, content);
            const bfs::path target = member_target(root, name);
            std::ofstream os(target.string(), std::ios::binary | std::ios::trunc);
            os.write(content.data(), static_cast<std::streamsize>(content.size()));
            // Closing flushes the buffer, so a full disk may show only now; the stream is tested
            // after it for that reason.
            os.close();
            if (!os)
                BOOST_THROW_EXCEPTION(error("Cannot write %s", target.string()));
        } catch (const std::exception& x) {
            err << "mkres: " << name << ": " << describe(x) << '\n';
            // Members extracted before the failure stay on disk.
            return 1;
        }
    }
    out << archive.entries().size() << " members extracted\n";
    return 0;
}

} // namespace

// Splits the name at each "/" and tests the parts one by one. "/a", "a/" and "a//b" are refused
// because each yields an empty part, while "a/b" and "a/..b" pass, since only a part that is
// exactly ".." counts.
bool valid_member_name(const std::string& name)
{
    if (name.empty() || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string::npos ? name.size() : slash;
        const std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        // No further slash means the part just tested was the last one.
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

std::vector<std::pair<std::string, bfs::path>> collect_folder(const bfs::path& folder)
{
    boost::system::error_code ec;
    if (!bfs::exists(folder, ec))
        BOOST_THROW_EXCEPTION(error("'%s' does not exist", folder.string()));
    if (!bfs::is_directory(folder, ec))
        BOOST_THROW_EXCEPTION(error("Not a folder: %s", folder.string()));
    std::vector<std::pair<std::string, bfs::path>> found;
    walk(folder, "", 0, found);
    // Directory iteration has no fixed order, so sorting makes the member order depend on the
    // names alone. Whole names are compared: "a.txt" comes before "a/b", as "." is the byte before
    // "/".
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

void pack(const bfs::path& folder, const bfs::path& archive, const pack_options& options)
{
    if (options.version < -1 || options.version > 1)
        BOOST_THROW_EXCEPTION(error("Unsupported archive version %s", std::to_string(options.version)));
    // Checked before any member is compressed: only a file (or nothing) may be replaced.
    boost::system::error_code ec;
    // Follows links, so a link to a regular file passes as a target too.
    const bfs::file_status target = bfs::status(archive, ec);
    if (target.type() == bfs::directory_file)
        BOOST_THROW_EXCEPTION(error("'%s' is a folder; an archive cannot replace it", archive.string()));
    if (target.type() != bfs::file_not_found && target.type() != bfs::regular_file)
        BOOST_THROW_EXCEPTION(error("'%s' is not a regular file; an archive cannot replace it", archive.string()));
    auto files = collect_folder(folder);

    // An earlier output inside the folder is not packed into the new one.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const auto& f) { return bfs::equivalent(f.second, archive, ec); }),
                files.end());

    // The temporary file sits beside the target, so the rename stays within one folder and swaps
    // the file in one step.
    const bfs::path temp = archive.string() + ".new";
    try {
        {
            // This inner block ends the writer and the stream before the file is synced and
            // renamed.
            std::ofstream os(temp.string(), std::ios::binary | std::ios::trunc);
            if (!os)
                BOOST_THROW_EXCEPTION(error("Cannot create %s", temp.string()));
            archive_writer writer(os, options.version);
            // Files are read one at a time, so the folder's whole content is not held in memory at
            // once.
            for (const auto& [name, file] : files)
                writer.add(name, read_file(file), options.compress);
            writer.finish();
            os.close();
            if (!os)
                BOOST_THROW_EXCEPTION(error("Cannot write %s", temp.string()));
        }
        // Synced before the rename, so that a crash does not leave the archive's name on a file
        // whose data had not reached the disk.
        sync_file(temp);
        bfs::rename(temp, archive, ec);
        if (ec)
            BOOST_THROW_EXCEPTION(error("Cannot replace '" + archive.string() + "': " + ec.message()));
    } catch (...) {
        // Passing the error code keeps a failed removal from throwing in place of the original
        // exception.
        bfs::remove(temp, ec);
        throw;
    }
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    bool verbose = false;
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        // Help wins wherever it stands on the line, even after an unknown command.
        if (a == "--help" || a == "-h") {
            out << usage_text();
            return 0;
        }
        // Removed here, so the commands below do not see it and it may stand before or after the
        // command.
        if (a == "--verbose" || a == "-v")
            verbose = true;
        else
            rest.push_back(a);
    }
    if (rest.empty()) {
        err << usage_text();
        return 2;
    }
    // The tool's own lines say what went wrong; the engine's log lines (the
    // reader's reasons, in colour on a terminal) only with --verbose.
    struct console_scope {
        log_level previous;
        // The destructor restores the earlier console level on each way out of run, including the
        // early usage returns below.
        ~console_scope() { set_console_level(previous); }
    } console{set_console_level(verbose ? log_level::debug : log_level::none)};

    const std::string& command = rest[0];
    std::vector<std::string> positional;
    pack_options options;
    bool long_form = false;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        // Accepts both "--version 0" and "--version=0"; rfind with position 0 tests only for the
        // prefix.
        if (command == "pack" && (a == "--version" || a.rfind("--version=", 0) == 0)) {
            std::string value;
            if (a == "--version") {
                // The increment also consumes the value, so "-1" is not taken for another
                // argument.
                if (++i == rest.size()) {
                    err << usage_text();
                    return 2;
                }
                value = rest[i];
            } else {
                // 10 is the length of "--version=".
                value = a.substr(10);
            }
            if (value == "-1" || value == "0" || value == "1") {
                // Only three literal strings get this far, so stoi cannot throw.
                options.version = std::stoi(value);
            } else {
                err << "mkres: unsupported version '" << value << "'\n";
                return 2;
            }
        } else if (command == "pack" && a == "--no-compress") {
            options.compress = false;
        } else if (command == "list" && (a == "--long" || a == "-l")) {
            long_form = true;
        } else {
            // An option that the command does not know lands here as well: "list --no-compress a"
            // has two positional arguments and so ends in the usage text.
            positional.push_back(a);
        }
    }

    try {
        // The number of arguments must match exactly; a wrong count or an unknown command falls
        // through to the usage text and status 2.
        if (command == "pack" && positional.size() == 2) {
            pack(positional[0], positional[1], options);
            return 0;
        }
        if (command == "list" && positional.size() == 1)
            return list_command(positional[0], long_form, out, err);
        if (command == "verify" && positional.size() == 1)
            return verify_command(positional[0], out, err);
        if (command == "extract" && positional.size() == 2)
            return extract_command(positional[0], positional[1], out, err);
    } catch (const std::exception& x) {
        err << "mkres: " << describe(x) << '\n';
        return 1;
    }
    err << usage_text();
    return 2;
}

} // namespace corvane::mkres
