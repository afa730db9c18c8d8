#pragma once
// Writes packed resource archives, the format res_archive reads: header, the
// members' stored bytes in the order they are added, then the index and trailer.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::mkres {

class archive_writer {
public:
    // Writes the header: the old magic for version -1, else the current magic and
    // the version. A non-zero base offset puts that many zero bytes after the
    // header; member and index offsets are then relative to it.
    archive_writer(std::ostream& os, int version, std::uint32_t base = 0);

    // Adds a member, stored as an xz stream when compress is set, the version has
    // a compressed flag and inflating it costs little for what xz saves
    // (fs::xz_worth_keeping); plain otherwise. A member whose content an earlier
    // one added already has shares that one's stored bytes.
    void add(const std::string& name, const std::string& content, bool compress);
    // Adds a member with its stored bytes and index fields exactly as given (the
    // digest is that of the stored bytes).
    void add_stored(const std::string& name, const std::string& stored, std::uint32_t size, bool compressed);
    // Writes the index and the trailer. Throws corvane::error when the stream failed.
    void finish();

    // Bytes written so far.
    std::uint64_t position() const { return position_; }

    // Largest archive the format can address.
    static constexpr std::uint64_t max_archive_size = 0xFFFFFFFFull;

private:
    struct index_entry {
        std::string name;
        std::uint32_t offset;
        std::uint32_t stored_size;
        std::uint32_t size;
        bool compressed;
        std::string sha512;
    };

    void put(const std::string& bytes);
    // Writes that many zero bytes.
    void pad(std::uint64_t bytes);
    // Throws corvane::error when the archive would grow past max_archive_size.
    void reserve(std::uint64_t bytes) const;

    std::ostream& os_;
    int version_;
    std::uint32_t base_;
    std::uint64_t position_ = 0;
    std::vector<index_entry> entries_;
    // The entry that first stored each content (by its digest and whether
    // compressing was asked), whose stored bytes later copies share.
    std::map<std::pair<std::string, bool>, std::size_t> stored_contents_;
};

} // namespace corvane::mkres
