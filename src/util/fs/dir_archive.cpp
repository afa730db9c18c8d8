#include "util/fs/dir_archive.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "util/fs/durable_file.hpp"
#include "util/fs/generic_stream.hpp"
#include "util/huge_pages.hpp"
#include "util/text.hpp"

#include <SDL_rwops.h>
#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace bfs = boost::filesystem;

namespace corvane::fs {

namespace {

// Folders nested deeper than this are not listed (symbolic-link loops are cut
// by the walk's own check long before).
constexpr int max_scan_depth = 64;

[[noreturn]] void not_found(const std::string& name) { BOOST_THROW_EXCEPTION(file_not_found(name)); }

// Reports an exception caught on the writer thread as the start-up wrapper
// reports one that ends a run; never throws.
void report_current_exception() noexcept
{
    try {
        top_level_report();
    } catch (...) {
    }
}

// A path or name as logged: the system's names need not be UTF-8.
std::string shown(const bfs::path& path) { return readable_text(from_path(path)); }
std::string shown(const std::string& name) { return readable_text(name); }

// The device and inode of a folder, following links; false when it cannot be read.
bool folder_identity(const bfs::path& folder, std::pair<dev_t, ino_t>& id)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// The largest old file that is copied for its backup where the file system
// has no hard links; a larger one is left without a backup.
constexpr std::uint64_t max_backup_copy_size = std::uint64_t{1} << 28;

bool is_regular_path(const bfs::path& p)
{
    boost::system::error_code ec;
    return bfs::is_regular_file(p, ec);
}

} // namespace

dir_archive::dir_archive(const std::string& root)
{
    // The folder's own bytes: the system names folders by bytes, UTF-8 or not.
    if (root == "/")
        root_mode_ = true;
    else
        root_ = bfs::path(root);
}

dir_archive::~dir_archive()
{
    try {
        flush();
    } catch (...) {
        report_current_exception();
    }
}

bfs::path dir_archive::resolve(const std::string& name) const
{
    // Root mode names are the system's own absolute paths (a folder the system
    // reports, the user's, the program's), kept byte for byte.
    if (root_mode_) {
        if (name.empty() || name.front() == '/')
            not_found(name);
        return bfs::path("/" + name);
    }
    // A name in a folder comes from data: one that is no UTF-8 names no file
    // (rather than letting the converter's error out of every operation).
    if (!is_valid_utf8(name))
        not_found(name);
    if (!root_.empty())
        return root_ / to_path(name);
    return bfs::path(name);
}

void dir_archive::read(const std::string& name, std::string& out)
{
    const std::unique_ptr<std::streambuf> buffer = open_streambuf(name, open_mode::read);
    if (!buffer)
        not_found(name);
    out.clear();
    // Sized once from the file's size as it stands (up to what a member of a
    // packed archive may hold): a string grown by doubling would copy its
    // bytes again and touch twice the memory.
    if (const std::optional<member_facts> f = facts(name)) {
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(f->size, std::uint64_t{256} << 20)));
        prefer_huge_pages(out.data(), out.capacity());
    }
    char block[4096];
    for (;;) {
        const std::streamsize n = buffer->sgetn(block, sizeof block);
        if (n <= 0)
            break;
        out.append(block, static_cast<std::size_t>(n));
    }
}

head_bytes dir_archive::read_head(const std::string& name, std::uint64_t bytes)
{
    const std::unique_ptr<std::streambuf> buffer = open_streambuf(name, open_mode::read);
    if (!buffer)
        not_found(name);
    head_bytes head;
    char block[4096];
    while (head.bytes.size() < bytes) {
        const std::uint64_t want = std::min<std::uint64_t>(sizeof block, bytes - head.bytes.size());
        const std::streamsize n = buffer->sgetn(block, static_cast<std::streamsize>(want));
        if (n <= 0)
            break;
        head.bytes.append(block, static_cast<std::size_t>(n));
    }
    head.stored = head.bytes.size();
    return head;
}

std::unique_ptr<std::streambuf> dir_archive::open_streambuf(const std::string& name, std::uint8_t mode)
{
    {
        std::lock_guard lock(mutex_);
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
            if (it->name == name)
                return std::make_unique<std::stringbuf>(it->data, std::ios_base::in);
        }
    }
    const bfs::path p = resolve(name);
    boost::system::error_code ec;
    const bfs::file_status st = bfs::status(p, ec);
    if (bfs::exists(st) && !bfs::is_regular_file(st))
        not_found(name);
    const char* sdl_mode = nullptr;
    if ((mode & 3) == open_mode::read)
        sdl_mode = "rb";
    else if ((mode & 3) == open_mode::write)
        sdl_mode = "wb";
    else
        not_found(name);
    if ((mode & open_mode::write) && p.has_parent_path())
        bfs::create_directories(p.parent_path());
    // Opened through stdio so that a flush of the stream reaches the disk.
    std::FILE* file = std::fopen(from_path(p).c_str(), sdl_mode);
    if (!file)
        not_found(name);
    SDL_RWops* handle = SDL_RWFromFP(file, SDL_TRUE);
    if (!handle) {
        std::fclose(file);
        not_found(name);
    }
    return make_sdl_streambuf(handle, file);
}

bool dir_archive::exists(const std::string& name)
{
    {
        std::lock_guard lock(mutex_);
        for (const pending_write& item : queue_) {
            if (item.name == name)
                return true;
        }
    }
    return is_regular_path(resolve(name));
}

std::optional<member_facts> dir_archive::facts(const std::string& name)
{
    {
        std::lock_guard lock(mutex_);
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
            if (it->name == name)
                return member_facts{it->data.size(), it->data.size(), false};
        }
    }
    bfs::path p;
    try {
        p = resolve(name);
    } catch (const file_not_found&) {
        return std::nullopt;
    }
    boost::system::error_code ec;
    if (!bfs::is_regular_file(bfs::status(p, ec)))
        return std::nullopt;
    const std::uintmax_t size = bfs::file_size(p, ec);
    if (ec)
        return std::nullopt;
    return member_facts{size, size, false};
}

void dir_archive::remove(const std::string& name)
{
    flush();
    bfs::remove(resolve(name));
}

void dir_archive::rename(const std::string& from, const std::string& to) { bfs::rename(resolve(from), resolve(to)); }

std::vector<std::string> dir_archive::scan_directory(const bfs::path& folder, const std::string& base,
                                                     const std::string& prefix, walk_t& walk) const
{
    std::vector<std::string> names;
    if (walk.size() > max_scan_depth + 1) {
        log(log_level::error, "Folder nesting too deep, not listed: '%s'", shown(folder));
        return names;
    }
    for (const bfs::directory_entry& entry : bfs::directory_iterator(folder)) {
        const std::string entry_name = from_path(entry.path().filename());
        if (entry_name.empty() || entry_name.front() == '.')
            continue;
        if (entry_name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // A name that is no UTF-8 could not be opened by its listed name.
        if (!is_valid_utf8(entry_name))
            continue;
        std::pair<dev_t, ino_t> id;
        if (folder_identity(entry.path(), id)) {
            // A folder already on the walk (a link back up, or to itself) is a loop.
            if (std::find(walk.begin(), walk.end(), id) != walk.end())
                continue;
            walk.push_back(id);
            std::vector<std::string> below = scan_directory(entry.path(), base + entry_name + "/", "", walk);
            walk.pop_back();
            names.insert(names.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
        } else {
            names.push_back(base + entry_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> dir_archive::scan_folder(const std::string& folder_name, const std::string& base,
                                                  const std::string& prefix) const
{
    const bfs::path folder = resolve(folder_name);
    walk_t walk(1);
    if (folder.empty() || !folder_identity(folder, walk.front()))
        return {};
    return scan_directory(folder, base, prefix, walk);
}

std::vector<std::string> dir_archive::list_prefixed(const std::string& prefix)
{
    flush();
    const std::size_t slash = prefix.rfind('/');
    const std::string folder_part = slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
    return scan_folder(folder_part, folder_part, prefix.substr(folder_part.size()));
}

std::vector<std::string> dir_archive::list(const std::string& dir)
{
    flush();
    return scan_folder(dir, "", "");
}

void dir_archive::write(const std::string& name, const std::string& data)
{
    std::thread finished;
    {
        // Queued and the writer started in one step: no other thread's item can
        // come between, and a failed start takes back this caller's item alone.
        std::lock_guard lock(mutex_);
        const auto mine = queue_.insert(queue_.end(), pending_write{name, data});
        if (!writer_active_) {
            try {
                start_writer(finished);
            } catch (...) {
                // Without a writer the item would never reach the disk: the caller is told instead.
                queue_.erase(mine);
                throw;
            }
        }
    }
    wake_.notify_one();
    if (finished.joinable())
        finished.join();
}

void dir_archive::start_writer(std::thread& finished)
{
    std::thread previous = std::move(writer_);
    stop_ = false;
    try {
        writer_ = std::thread(&dir_archive::writer_loop, this);
    } catch (...) {
        writer_ = std::move(previous);
        throw;
    }
    writer_active_ = true;
    finished = std::move(previous);
}

void dir_archive::writer_loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stop_)
                break;
            wake_.wait(lock);
            continue;
        }
        // The item stays queued until it is on disk, so readers see it whole.
        const pending_write& item = queue_.front();
        lock.unlock();
        try {
            log(log_level::debug, "Writing file (asynchronously): '%s'", shown(item.name));
            write_now(item.name, item.data);
        } catch (...) {
            try {
                log(log_level::error, "Exception occurred while writing to file '%s'", shown(item.name));
            } catch (...) {
            }
            report_current_exception();
        }
        lock.lock();
        queue_.pop_front();
    }
    writer_active_ = false;
}

void dir_archive::write_now(const std::string& name, const std::string& data)
{
    const bfs::path file = resolve(name);
    const bfs::path backup = resolve(name + ".bak");
    const bfs::path fresh = resolve(name + ".new");
    boost::system::error_code ec;
    // A file never replaces a folder (which would otherwise be moved aside whole).
    if (bfs::is_directory(bfs::status(file, ec))) {
        log(log_level::error, "Cannot write file '%s': a folder of that name is in the way.", shown(file));
        return;
    }
    if (file.has_parent_path())
        bfs::create_directories(file.parent_path());

    bool opened = false;
    const int failure = write_durably(fresh, data, opened);
    if (!opened) {
        log(log_level::error, "Failed to open file '%s' for writing.", shown(fresh));
        return;
    }
    if (failure) {
        log(log_level::error, "Failed to write %s bytes to '%s'.", data.size(), shown(fresh));
        bfs::remove(fresh);
        return;
    }

    // The backup is a second name for the current file, and the new file then
    // replaces the name in one rename: the name is never missing, not even for a
    // moment, for another archive (or program) looking at the same folder.
    if (bfs::exists(bfs::symlink_status(file, ec))) {
        if (const int failure = keep_backup(file, backup, max_backup_copy_size))
            log(log_level::error, "Error backing up '%s': %s", shown(file), std::string(std::strerror(failure)));
    }

    bfs::rename(fresh, file, ec);
    if (ec)
        log(log_level::error, "Error renaming '%s': %s", shown(fresh), ec.message());
    sync_folder(file.parent_path());
}

void dir_archive::flush()
{
    // Held across the join: a second caller waits until the first one's writer
    // has drained the queue, its own items included, instead of returning at once.
    std::lock_guard flushing(flush_mutex_);
    std::thread writer;
    {
        std::lock_guard lock(mutex_);
        if (!writer_.joinable())
            return;
        stop_ = true;
        writer = std::move(writer_);
    }
    wake_.notify_all();
    writer.join();
}

} // namespace corvane::fs
