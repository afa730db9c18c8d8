#pragma once
// The abstract file store behind every file-system node and the game's compound
// archive. Names are UTF-8 with "/" separators, relative to the archive, with no
// leading "/". The base class gives the defaults of a read-only store.

#include "util/load_rates.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace corvane::fs {

// Bits of the mode byte passed to open_streambuf.
namespace open_mode {
inline constexpr std::uint8_t read = 1;
inline constexpr std::uint8_t write = 2;
// Content passed through the text normaliser (archives that support it).
inline constexpr std::uint8_t text = 8;
} // namespace open_mode

// What a store's index tells of a file without reading it, and for an xz
// member what its stream's headers tell of its chunks once walked
// (archive::walk).
struct member_facts {
    // The bytes a read gives.
    std::uint64_t size = 0;
    // The bytes the store keeps: an xz member's compressed bytes, else the size.
    std::uint64_t stored = 0;
    bool compressed = false;
    // Of an xz member, what its stream's headers tell: the bytes of the
    // chunks xz stored as they are, which inflate as a copy (none known:
    // every byte is charged as coded), and what its coded chunks weigh
    // (xz_chunks::coded_stored_weighed; none known: as one chunk).
    std::uint64_t copied = 0;
    std::uint64_t weighed = weighed_unknown;
    // What walking its stored bytes' headers costs, at the most (its bounds
    // of reads and headers), charged once, when the walk is made; and
    // whether it is still to be made: its reader admits walk_cost before it
    // asks for the walk.
    load_cost walk_cost = 0;
    bool walk_pending = false;

    // What reading the file costs (util/load_rates.hpp): its stored chunks as
    // a copy, its coded ones decoded by their weight. The walk is not in it:
    // it is made once, where a read is made at each use.
    load_cost read_cost() const { return member_read_cost(size, stored, compressed, copied, weighed); }
    // The stored bytes a read of the first `bytes` bytes takes: as many for a
    // member kept as it is; for an xz member, what the stream of bytes that
    // xz could not pack takes (its blocks' headers and checks besides).
    std::uint64_t head_stored(std::uint64_t bytes) const
    {
        const std::uint64_t head = std::min(bytes, size);
        return std::min(stored, compressed ? head + head / 16 + (std::uint64_t{64} << 10) : head);
    }
    // What reading the first `bytes` bytes costs when it takes `stored_taken`
    // stored bytes: read raw, or inflated as coded chunks are (where in the
    // stream its stored chunks lie is not kept).
    load_cost head_cost(std::uint64_t bytes, std::uint64_t stored_taken) const
    {
        return member_read_cost(std::min(bytes, size), stored_taken, compressed);
    }
};

// The first bytes of a file (archive::read_head), and the stored bytes read
// for them.
struct head_bytes {
    std::string bytes;
    std::uint64_t stored = 0;
};

class archive {
public:
    archive() = default;
    archive(const archive&) = delete;
    archive& operator=(const archive&) = delete;
    virtual ~archive();

    // Replaces out with the whole file; a missing name throws file_not_found carrying the name.
    virtual void read(const std::string& name, std::string& out) = 0;
    // The first `bytes` bytes of the file (all of it when it is shorter),
    // read without the rest where the store allows: an xz member is inflated
    // only as far as they go, so that a reader can look at a file's headers
    // before it pays for the whole. The bytes are not checked against the
    // member's digest (a whole read checks them). A missing name throws
    // file_not_found as read does. Base: reads the whole file.
    virtual head_bytes read_head(const std::string& name, std::uint64_t bytes);
    // Replaces the file with data. Base: refused with a logged error.
    virtual void write(const std::string& name, const std::string& data);
    // Base: refused with a logged error.
    virtual void remove(const std::string& name);
    // Base: refused with a logged error.
    virtual void rename(const std::string& from, const std::string& to);
    // Whether reading name would find a file.
    virtual bool exists(const std::string& name) = 0;
    // What the store tells of the file without reading any of its bytes (a
    // packed member's index entry, with what the walk of its stream's
    // headers told once made; a folder's file size), so that a reader can
    // refuse a file past its bound by its size before anything of it is
    // read; none for a missing name. Nothing is thrown for a file whose
    // bytes are damaged: its read tells. Base: reads the file.
    virtual std::optional<member_facts> facts(const std::string& name);
    // Walks what the file's stored bytes tell of their read's cost, where the
    // store has such (res_archive: the headers of an xz member's stream,
    // once), so that facts tell it from then on. A reader asks it once it has
    // bounded the file by its size and admitted facts' walk_cost. Throws
    // data_error for a member that a read refuses before inflating it whatever
    // its digest (res_archive.hpp); a missing name is no error. Base: nothing
    // to walk.
    virtual void walk(const std::string& name);
    // walk, then facts.
    std::optional<member_facts> walked_facts(const std::string& name);
    // The bytes read would give, from facts; a missing name throws
    // file_not_found as read does.
    std::uint64_t size_of(const std::string& name);
    // Full names of all files beginning with prefix, sorted byte-wise.
    virtual std::vector<std::string> list_prefixed(const std::string& prefix) = 0;
    // Names of all files below the folder dir, relative to it (sub-folders as "sub/file").
    // Base: list_prefixed(dir + "/") with the prefix cut off.
    virtual std::vector<std::string> list(const std::string& dir);
    // Returns when every write accepted so far is on disk. Base: nothing.
    virtual void flush();
    // A new stream buffer on the file. Base: an in-memory copy of the file (the
    // write bit is logged as refused; writes change only the copy).
    virtual std::unique_ptr<std::streambuf> open_streambuf(const std::string& name, std::uint8_t mode);

    std::string read_string(const std::string& name);
    // read, then normalize_text; its error carries the name as corvane::file_name_info.
    std::string read_text_string(const std::string& name);
    // read into out, then out normalised (an error names the file as above).
    void read_text(const std::string& name, std::string& out);
};

} // namespace corvane::fs
