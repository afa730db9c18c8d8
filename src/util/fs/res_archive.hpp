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
#include "util/lzma.hpp"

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
    // Throws file_not_found for an unknown name and data_error for a damaged member,
    // an xz member declaring more than max_compressed_member_size bytes, or one
    // storing more than xz makes of its size (fs::most_xz_stored_bytes), before
    // its bytes are read.
    void read(const std::string& name, std::string& out) override;
    // The first bytes of a member: an xz member's stored bytes are read and
    // inflated only as far as they go. The digest is not checked (a whole
    // read checks it); the size cap and the member's place are.
    head_bytes read_head(const std::string& name, std::uint64_t bytes) override;
    bool exists(const std::string& name) override;
    // The member's index entry, and for an xz member what its stream's
    // headers tell of its chunks (walked at the first ask, then kept: a few
    // reads of 4 KiB, at most one for each 4 KiB it stores and 16, past which
    // the rest is told as coded). data_error for an xz member storing more
    // than xz makes of its size, as read refuses it, and for one whose
    // stream's headers are damaged or give other than its size, told again
    // at each ask.
    std::optional<member_facts> facts(const std::string& name) override;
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
    // The member's entry and its start in the file, checked as a read checks
    // them (a known name, the xz size cap, the stored bytes inside the file).
    std::pair<const entry*, std::uint64_t> locate(const std::string& name) const;

    // What the walk of an xz member's headers told (its chunks, or the fault
    // of a damaged stream), by its place in the index.
    struct walked {
        bool done = false;
        xz_chunks chunks;
        std::string damage;
    };
    const xz_chunks& walk(const std::string& name, std::size_t at);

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
