#pragma once
// The archive over a folder tree on disk. Reads are immediate; writes are queued and
// carried out by the archive's own writer thread, which replaces each file safely:
// the new content goes to "<name>.new", the old file gets the second name
// "<name>.bak" (a hard link), and the new file is renamed over the name, which so
// never disappears. Until a queued write is on disk, reads and existence tests of
// its name are answered from the queue. Names in a folder that are no UTF-8 name
// no file; the folder itself and root mode's absolute paths are the system's
// names, taken byte for byte (UTF-8 or not).

#include "util/fs/archive.hpp"

#include <boost/filesystem/path.hpp>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::fs {

class dir_archive : public archive {
public:
    // "/" gives root mode: names are absolute paths without their leading "/"
    // ("home/u/f.txt"). Any other text is the folder (empty: the current directory
    // at the time of each access), its bytes as they are. Nothing on disk is
    // touched.
    explicit dir_archive(const std::string& root);
    ~dir_archive() override;

    // The operating-system path of a name; file_not_found for a name root mode refuses.
    boost::filesystem::path resolve(const std::string& name) const;

    void read(const std::string& name, std::string& out) override;
    head_bytes read_head(const std::string& name, std::uint64_t bytes) override;
    // Queues the write and returns at once.
    void write(const std::string& name, const std::string& data) override;
    // Flushes, then deletes the file (a missing file is no error).
    void remove(const std::string& name) override;
    void rename(const std::string& from, const std::string& to) override;
    bool exists(const std::string& name) override;
    std::optional<member_facts> facts(const std::string& name) override;
    std::vector<std::string> list_prefixed(const std::string& prefix) override;
    std::vector<std::string> list(const std::string& dir) override;
    // Waits until the writer thread has drained the queue and ended.
    void flush() override;
    // Queued data as a read-only memory buffer, else the file through SDL
    // (mode & 3 must be read or write; writing creates missing parent folders).
    std::unique_ptr<std::streambuf> open_streambuf(const std::string& name, std::uint8_t mode) override;

    bool root_mode() const { return root_mode_; }
    const boost::filesystem::path& root() const { return root_; }

private:
    struct pending_write {
        std::string name;
        std::string data;
    };

    // Starts the writer thread (mutex_ held); a writer that ended before is
    // handed back in `finished` to be joined once the lock is released.
    void start_writer(std::thread& finished);
    void writer_loop();
    // Replaces the file crash-safely; failures are logged, never thrown past the loop.
    void write_now(const std::string& name, const std::string& data);
    // Folders (device, inode) from the listed one down to the one being scanned.
    using walk_t = std::vector<std::pair<dev_t, ino_t>>;
    std::vector<std::string> scan_directory(const boost::filesystem::path& folder, const std::string& base,
                                            const std::string& prefix, walk_t& walk) const;
    // The sorted names below the named folder (prefixed by base, the first level
    // filtered by prefix); empty when it is no folder.
    std::vector<std::string> scan_folder(const std::string& folder_name, const std::string& base,
                                         const std::string& prefix) const;

    boost::filesystem::path root_;
    bool root_mode_ = false;
    std::thread writer_;
    bool writer_active_ = false;
    std::mutex mutex_;
    // Held by flush across the join of the writer.
    std::mutex flush_mutex_;
    std::list<pending_write> queue_;
    bool stop_ = false;
    std::condition_variable wake_;
};

} // namespace corvane::fs
