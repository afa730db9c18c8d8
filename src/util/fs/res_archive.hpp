#pragma once
// The packed resource archive: a read-only archive over one file that holds a
// header, the members' stored bytes, an index and an eight-byte trailer.
//
// Layout (little-endian):
//   0            16 bytes  magic: "corvane archive\0" (current) or "duskwing archive" (old)
//   16           i32       version (current magic only; the old format is version -1)
//   base + off   ...       each member's stored bytes
//   base + index ...       i32 count, then per entry: i32 name length, name bytes,
//                          u32 offset, u32 stored size, u32 size, [i32 compressed flag
//                          when version >= 0], [64-byte SHA-512 of the stored bytes
//                          when version >= 1]
//   end - 8      u32       index offset (relative to base)
//   end - 4      u32       base offset

#include "core/digest.hpp"
#include "util/fs/archive.hpp"
#include "util/fs/generic_stream.hpp"
#include "util/fs/member_storage.hpp"
#include "util/lzma.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::fs {

class res_archive : public archive {
public:
    struct entry {
        std::uint32_t offset = 0;      // of the stored bytes, relative to the base offset
        std::uint32_t stored_size = 0; // bytes stored in the file
        std::uint32_t size = 0;        // content length; 0 marks an empty member
        std::int32_t compressed = 0;   // non-zero: the stored bytes are an xz stream
        sha512_digest sha512{};        // of the stored bytes; zero without digests
    };

    // The two magics; the current one is followed by an i32 version.
    static constexpr std::string_view current_magic{"corvane archive\0", 16};
    static constexpr std::string_view old_magic{"duskwing archive", 16};
    static constexpr std::size_t magic_size = 16;
    // The largest size an xz member may declare: the declared size is the
    // decoder's output cap, so a small archive could otherwise cost gigabytes.
    static constexpr std::uint32_t max_compressed_member_size = 256u << 20;
    static constexpr std::size_t trailer_size = 8;

    // The walk of an xz member's stream (walk) reads a header for each chunk
    // of 64 KiB stored or 2 MiB given at most, and a read of 4 KiB for each
    // chunk whose bytes it skips: bounded by what its stored bytes may hold
    // of data (at most what xz makes of its size, which its kind bounds,
    // whatever padding it stores), with four times the room an encoder needs
    // and a few streams' and blocks' more; past it, what is left is charged
    // as coded. What it costs at the most is charged once, when it is made.
    static constexpr xz_walk_bounds most_walked(std::uint64_t size, std::uint64_t stored)
    {
        const std::uint64_t data = std::min(stored, most_xz_stored_bytes(size));
        return {16 + data / 4096 + size / (1 << 20), 4 + data / 16384};
    }
    static constexpr load_cost walk_cost(std::uint64_t size, std::uint64_t stored)
    {
        const xz_walk_bounds most = most_walked(size, stored);
        return most.headers * load_rates::xz_walk_header + most.reads * load_rates::xz_walk_read;
    }

    // Bytes before the first member for a version (-1 means the old magic).
    static constexpr std::uint64_t header_size(int version) { return version < 0 ? 16 : 20; }
    // Bytes of an index entry without its name.
    static constexpr std::uint64_t entry_fixed_size(int version)
    {
        return 4 + 12 + (version >= 0 ? 4 : 0) + (version >= 1 ? 64 : 0);
    }

    res_archive();
    // Opens the file at the operating-system path, byte for byte (UTF-8 or not);
    // test is_open().
    explicit res_archive(const std::string& file_name);
    // Loads the index from the buffer, which the archive keeps.
    explicit res_archive(std::unique_ptr<std::streambuf> buffer);
    ~res_archive() override;

    res_archive(const res_archive&) = delete;
    res_archive& operator=(const res_archive&) = delete;

    // (Re)opens; logs and stays closed when the file is missing, is no regular file
    // or is no valid archive.
    void open(const std::string& file_name);
    void open(std::unique_ptr<std::streambuf> buffer);
    bool is_open() const;
    // Drops the stream buffer and empties the index.
    void close();

    // Reads a member, checking its digest (version >= 1) and inflating xz members.
    // Throws file_not_found for an unknown name, and data_error for a member
    // outside the file or an xz member declaring more than
    // max_compressed_member_size bytes before its bytes are read; then for a
    // digest that differs ("Invalid sha512 checksum on file NAME"); then for
    // an xz member whose data (its chunks, without the stream's framing:
    // padding, headers, indexes, checks) is more than xz makes of its size
    // (fs::most_xz_stored_bytes); then the decoder's own errors, and a size
    // other than the index's.
    void read(const std::string& name, std::string& out) override;
    // The first bytes of a member: an xz member's stored bytes are read and
    // inflated only as far as they go. The digest is not checked (a whole
    // read checks it); the size cap and the member's place are.
    head_bytes read_head(const std::string& name, std::uint64_t bytes) override;
    bool exists(const std::string& name) override;
    // The member's index entry; for an xz member, its walk's cost
    // (walk_cost) and, once walked, what its stream's headers told of its
    // chunks. Until then, or where they cannot be read or give other than
    // its size, it is charged as fully coded (every stored byte weighing
    // all it can). Reads nothing and throws nothing.
    std::optional<member_facts> facts(const std::string& name) override;
    // Walks the headers of an xz member's stream from the file, once (within
    // most_walked of its size), and keeps what they tell: its chunks, or
    // that they cannot be read (damaged, cut short, giving other than its
    // size), which the member's read tells by its digest or its decoder.
    // Throws data_error for a member read refuses before reading it, and
    // for one whose data is more than xz makes of its size, at each ask.
    void walk(const std::string& name) override;
    std::vector<std::string> list_prefixed(const std::string& prefix) override;

    // The index, sorted by name, one entry per name.
    const std::vector<std::pair<std::string, entry>>& entries() const { return index; }
    // The version read from the header (-1 for the old magic).
    int version() const { return version_; }

private:
    using index_type = std::vector<std::pair<std::string, entry>>;

    // Reads the header, trailer and index; false (logged unless the file is too
    // short for a magic) when the file is no valid archive.
    bool load_index();
    void reject(const std::string& first_bytes, const std::string& why);
    index_type::const_iterator find(const std::string& name) const;
    // A member checked as a read checks it before reading it (a known name,
    // the xz size cap, its stored bytes inside the file): its entry, its
    // place in the index and the start of its stored bytes in the file.
    struct located {
        const entry* e;
        std::size_t at;
        std::uint64_t start;
    };
    located locate(const std::string& name) const;

    // What the walk of an xz member's headers told, by its place in the
    // index: its chunks where they were read whole and give its size, and
    // the refusal of data past what xz makes of it.
    struct walked {
        bool done = false;
        bool readable = false;
        xz_chunks chunks;
        std::string refusal;
    };
    // Walks the stored bytes of member `name` that `input` gives.
    static walked walk_stored(const std::string& name, const entry& e, const lzma_input_at& input);
    // Refuses the xz member whose stored bytes are `stored` when its data is
    // more than xz makes of its size: by its walk, walking them where it was
    // not made.
    void refuse_xz_data_past_size(const std::string& name, const located& member, const std::string& stored);

    index_type index;
    std::vector<walked> walks_;
    generic_stream<std::istream> stream;
    mutable std::mutex mutex;
    std::uint32_t base_offset = 0;
    bool check_digests = false;
    int version_ = 0;
    std::uint64_t file_size = 0;
};

} // namespace corvane::fs
