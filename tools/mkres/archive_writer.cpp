/*
 * Streams a resource archive to an output that is only ever appended to, while remembering an
 * index entry for each member. The constructor writes the header, add and add_stored append member
 * bytes, and finish, called once at the end, writes the index and a trailer that tells where the
 * index starts. position_ counts what was written and is the source of the offsets, so output has
 * to go through put or pad. Content already stored is not written again; its new entry points at
 * the old bytes.
 */
#include "archive_writer.hpp"

#include "core/digest.hpp"
#include "core/error.hpp"
#include "util/bin_istream.hpp"
#include "util/fs/member_storage.hpp"
#include "util/fs/res_archive.hpp"
#include "util/lzma.hpp"

#include <boost/throw_exception.hpp>

#include <sstream>
#include <utility>

namespace corvane::mkres {

namespace {

std::string sha512_of(const std::string& bytes)
{
    // The raw digest bytes are kept, not hex, so they can go into the index unchanged.
    const sha512_digest digest = sha512(bytes);
    return std::string(digest.begin(), digest.end());
}

} // namespace

archive_writer::archive_writer(std::ostream& os, int version, std::uint32_t base)
    : os_(os), version_(version < 0 ? -1 : version), base_(base)
{
    using fs::res_archive;
    // The old magic is not followed by a version number; the current one is.
    if (version_ < 0) {
        put(std::string(res_archive::old_magic));
    } else {
        std::ostringstream header;
        header << res_archive::current_magic;
        write_binary(header, static_cast<std::int32_t>(version_));
        put(header.str());
    }
    // The padding counts in position_, and offsets subtract base_, so the first member's offset
    // equals the header's length whatever the base is.
    pad(base_);
}

void archive_writer::pad(std::uint64_t bytes)
{
    reserve(bytes);
    static const char zeros[4096] = {};
    // Zeros go out in blocks of at most 4096: 10000 bytes take 4096, 4096 and 1808.
    for (std::uint64_t left = bytes; left > 0;) {
        const std::uint64_t n = left < sizeof zeros ? left : sizeof zeros;
        os_.write(zeros, static_cast<std::streamsize>(n));
        left -= n;
    }
    position_ += bytes;
}

void archive_writer::reserve(std::uint64_t bytes) const
{
    if (position_ + bytes > max_archive_size)
        BOOST_THROW_EXCEPTION(error("The archive would exceed 4 GiB at %s bytes", std::to_string(position_ + bytes)));
}

void archive_writer::put(const std::string& bytes)
{
    reserve(bytes.size());
    os_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    position_ += bytes.size();
}

void archive_writer::add(const std::string& name, const std::string& content, bool compress)
{
    // Later casts of the size to 32 bits rely on this check to lose nothing.
    if (content.size() > max_archive_size)
        BOOST_THROW_EXCEPTION(error("Member too large for an archive: %s", name));
    if (name.size() > 0x7FFFFFFFu)
        BOOST_THROW_EXCEPTION(error("Member name too long: %s", name.substr(0, 64)));
    // The compress flag is part of the key because the same content may be stored raw for one
    // request and as xz for another.
    const auto key = std::make_pair(sha512_of(content), compress);
    if (const auto same = stored_contents_.find(key); same != stored_contents_.end()) {
        // The copied entry keeps the offset, sizes and digest of the first one; only the name
        // differs.
        index_entry copy = entries_[same->second];
        copy.name = name;
        entries_.push_back(std::move(copy));
        return;
    }
    // Taken before add_stored appends, so this is the index the new entry will have.
    const std::size_t entry = entries_.size();
    bool stored = false;
    // A member that xz could not make worth keeping were it to keep a byte
    // of it (one past about 20 MB, whose inflating alone costs more than a
    // tick's budget, or one under 3,639 bytes, whose inflater's set-up costs
    // more than its raw read may) is stored raw without being compressed
    // for nothing.
    if (compress && version_ >= 0 && !content.empty() && fs::xz_worth_keeping(content.size(), 1)) {
        std::string packed = lzma_compress(content);
        // The first test assumed the best case of one packed byte; this one decides with the real
        // packed size.
        if (fs::xz_worth_keeping(content.size(), packed.size())) {
            add_stored(name, packed, static_cast<std::uint32_t>(content.size()), true);
            stored = true;
        }
    }
    if (!stored)
        add_stored(name, content, static_cast<std::uint32_t>(content.size()), false);
    stored_contents_.emplace(key, entry);
}

void archive_writer::add_stored(const std::string& name, const std::string& stored, std::uint32_t size, bool compressed)
{
    if (name.size() > 0x7FFFFFFFu)
        BOOST_THROW_EXCEPTION(error("Member name too long: %s", name.substr(0, 64)));
    // The offset has to be read before put, which moves position_ past the stored bytes.
    const std::uint64_t offset = position_ - base_;
    put(stored);
    entries_.push_back({name, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(stored.size()), size,
                        compressed, version_ >= 1 ? sha512_of(stored) : std::string()});
}

void archive_writer::finish()
{
    std::ostringstream index;
    write_binary(index, static_cast<std::int32_t>(entries_.size()));
    for (const auto& e : entries_) {
        write_binary(index, static_cast<std::int32_t>(e.name.size()));
        index << e.name;
        write_binary(index, e.offset);
        write_binary(index, e.stored_size);
        write_binary(index, e.size);
        // Fields depend on the version: -1 has neither flag nor digest, 0 adds the flag, 1 adds
        // both.
        if (version_ >= 0)
            write_binary(index, static_cast<std::int32_t>(e.compressed ? 1 : 0));
        if (version_ >= 1)
            index << e.sha512;
    }
    // Taken before the index is written, as the trailer must hold its start.
    const std::uint64_t index_offset = position_ - base_;
    const std::string bytes = index.str();
    // The 8 bytes are the trailer's two 32-bit numbers, so an index that leaves no room for them
    // is refused before any of it is written.
    reserve(bytes.size() + 8);
    put(bytes);
    std::ostringstream trailer;
    write_binary(trailer, static_cast<std::uint32_t>(index_offset));
    write_binary(trailer, base_);
    put(trailer.str());
    os_.flush();
    // A stream's failure state sticks, so this one check after the flush also catches earlier
    // failed member writes.
    if (!os_)
        BOOST_THROW_EXCEPTION(error("Writing the archive failed"));
}

} // namespace corvane::mkres
