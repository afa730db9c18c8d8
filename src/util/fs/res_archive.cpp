#include "util/fs/res_archive.hpp"

#include "core/digest.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "util/bin_istream.hpp"
#include "util/fs/member_storage.hpp"
#include "util/hex.hpp"
#include "util/huge_pages.hpp"
#include "util/lzma.hpp"
#include "util/text.hpp"

#include <boost/filesystem.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>

namespace corvane::fs {

namespace {

bool name_less(const std::pair<std::string, res_archive::entry>& a, const std::string& b) { return a.first < b; }

// The refusal of an xz member whose data (its chunks' bytes past their
// headers) is more than xz makes of its size (member_storage.hpp), empty
// for one within: no packer makes such a stream, whatever framing it adds
// (padding, blocks, streams).
std::string xz_data_refusal(const std::string& name, const res_archive::entry& e, std::uint64_t data)
{
    if (data <= most_xz_stored_bytes(e.size))
        return {};
    return "Member " + name + " holds " + std::to_string(data) + " bytes of xz data, more than xz makes of its " +
           std::to_string(e.size) + " bytes (at most " + std::to_string(most_xz_stored_bytes(e.size)) + ")";
}

// The archive's stream at the stored bytes of member `name`, which start at
// `start`. The caller holds the archive's lock.
std::istream& seek_member(std::istream& is, const std::string& name, std::uint64_t start)
{
    if (!is.rdbuf())
        BOOST_THROW_EXCEPTION(file_not_found(name));
    is.clear();
    is.seekg(static_cast<std::streamoff>(start));
    return is;
}

// Reads `size` stored bytes of member `name` into `buffer`: all of them, or
// the member is truncated.
void read_stored(std::istream& is, const std::string& name, char* buffer, std::size_t size)
{
    is.read(buffer, static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(is.gcount()) != size) {
        is.clear();
        BOOST_THROW_EXCEPTION(data_error("Member %s is truncated", name));
    }
}

} // namespace

res_archive::res_archive() = default;

res_archive::res_archive(const std::string& file_name) { open(file_name); }

res_archive::res_archive(std::unique_ptr<std::streambuf> buffer) { open(std::move(buffer)); }

res_archive::~res_archive()
{
    try {
        close();
    } catch (...) {
    }
}

void res_archive::open(const std::string& file_name)
{
    close();
    auto buffer = std::make_unique<std::filebuf>();
    bool opened = false;
    // The system's name, byte for byte (the program's folder need not be UTF-8).
    const path_t path(file_name);
    // Only a regular file: a folder is no archive, and opening a FIFO (or a
    // device) for reading could wait for a writer for good.
    boost::system::error_code ec;
    if (boost::filesystem::is_regular_file(path, ec))
        opened = buffer->open(path.c_str(), std::ios::in | std::ios::binary) != nullptr;
    if (!opened) {
        log(log_level::error, "res_archive: Unable to open file '%s'", readable_text(file_name));
        return;
    }
    open(std::unique_ptr<std::streambuf>(std::move(buffer)));
}

void res_archive::open(std::unique_ptr<std::streambuf> buffer)
{
    close();
    if (!buffer)
        return;
    {
        std::lock_guard lock(mutex);
        stream.set_buffer(std::move(buffer));
    }
    if (!load_index())
        close();
}

bool res_archive::is_open() const
{
    std::lock_guard lock(mutex);
    return stream.buffer() != nullptr;
}

void res_archive::close()
{
    std::lock_guard lock(mutex);
    if (stream.buffer())
        stream.set_buffer(nullptr);
    index.clear();
    walks_.clear();
    base_offset = 0;
    check_digests = false;
    version_ = 0;
    file_size = 0;
}

void res_archive::reject(const std::string& first_bytes, const std::string& why)
{
    // The stored text, spelling included: logs and their readers expect it byte for byte.
    log(log_level::error, "Not a valid achive.");
    log(log_level::error, "First 16 bytes: %s", hex_encode(first_bytes));
    if (!why.empty())
        log(log_level::error, "Damaged archive index: %s", why);
}

bool res_archive::load_index()
{
    std::istream& is = stream;
    is.clear();

    std::string magic(magic_size, '\0');
    is.read(magic.data(), static_cast<std::streamsize>(magic_size));
    if (static_cast<std::size_t>(is.gcount()) < magic_size)
        return false; // too short to be anything: rejected without a message

    int version;
    if (magic == old_magic) {
        version = -1;
    } else if (magic == current_magic) {
        std::int32_t v = 0;
        read_binary(is, v);
        if (!is) {
            reject(magic, "no version");
            return false;
        }
        // Every negative version reads like the old format.
        version = v < 0 ? -1 : v;
    } else {
        reject(magic, "");
        return false;
    }

    // Everything below is checked against the file's size before it is read,
    // and sizes are added in 64 bits.
    is.clear();
    const std::streamoff end = is.rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
    if (end < 0) {
        reject(magic, "the file cannot be positioned");
        return false;
    }
    const auto size = static_cast<std::uint64_t>(end);
    if (size < header_size(version) + trailer_size) {
        reject(magic, "no room for the trailer");
        return false;
    }

    std::uint32_t index_offset = 0, base = 0;
    is.seekg(static_cast<std::streamoff>(size - trailer_size));
    read_binary(is, index_offset);
    read_binary(is, base);
    if (!is) {
        reject(magic, "unreadable trailer");
        return false;
    }

    std::uint64_t pos = std::uint64_t{base} + index_offset;
    if (pos > size || size - pos < 4) {
        reject(magic, "index offset outside the file");
        return false;
    }
    is.seekg(static_cast<std::streamoff>(pos));
    std::int32_t count = 0;
    read_binary(is, count);
    pos += 4;
    if (!is) {
        reject(magic, "unreadable entry count");
        return false;
    }

    const std::uint64_t fixed = entry_fixed_size(version);
    const std::uint64_t entries = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    if (entries * fixed > size - pos) {
        reject(magic, "entry count does not fit the file");
        return false;
    }

    index_type loaded;
    // The count is only known to fit the file; grow with what actually parses.
    loaded.reserve(std::min<std::uint64_t>(entries, 4096));
    for (std::uint64_t i = 0; i < entries; ++i) {
        std::int32_t length = 0;
        read_binary(is, length);
        pos += 4;
        const std::uint64_t rest = (entries - i - 1) * fixed + (fixed - 4);
        if (!is || length < 0 || static_cast<std::uint64_t>(length) > size - pos ||
            size - pos - static_cast<std::uint64_t>(length) < rest) {
            reject(magic, "name length out of range");
            return false;
        }
        std::string name(static_cast<std::size_t>(length), '\0');
        is.read(name.data(), length);
        pos += static_cast<std::uint64_t>(length);

        entry e;
        read_binary(is, e.offset);
        read_binary(is, e.stored_size);
        read_binary(is, e.size);
        if (version >= 0)
            read_binary(is, e.compressed);
        if (version >= 1)
            is.read(reinterpret_cast<char*>(e.sha512.data()), 64);
        pos += fixed - 4;
        if (!is) {
            reject(magic, "truncated index");
            return false;
        }
        loaded.emplace_back(std::move(name), e);
    }

    // Sorted by name; of entries sharing a name the one read last wins.
    std::stable_sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    index_type unique;
    unique.reserve(loaded.size());
    for (auto& item : loaded) {
        if (!unique.empty() && unique.back().first == item.first)
            unique.back().second = item.second;
        else
            unique.push_back(std::move(item));
    }

    index = std::move(unique);
    walks_.assign(index.size(), walked{});
    base_offset = base;
    check_digests = version > 0;
    version_ = version;
    file_size = size;
    return true;
}

res_archive::index_type::const_iterator res_archive::find(const std::string& name) const
{
    const auto it = std::lower_bound(index.begin(), index.end(), name, name_less);
    if (it != index.end() && it->first == name)
        return it;
    return index.end();
}

res_archive::located res_archive::locate(const std::string& name) const
{
    const auto it = find(name);
    if (it == index.end())
        BOOST_THROW_EXCEPTION(file_not_found(name));
    const entry& e = it->second;
    const auto at = static_cast<std::size_t>(it - index.begin());
    if (e.size == 0)
        return {&e, at, 0};

    if (e.compressed && e.size > max_compressed_member_size)
        BOOST_THROW_EXCEPTION(data_error("Member " + name + " declares " + std::to_string(e.size) +
                                         " bytes, more than the 268435456 bytes an xz member may hold"));

    const std::uint64_t start = std::uint64_t{base_offset} + e.offset;
    if (start > file_size || file_size - start < e.stored_size)
        BOOST_THROW_EXCEPTION(data_error("Member %s lies outside the archive file", name));
    return {&e, at, start};
}

void res_archive::read(const std::string& name, std::string& out)
{
    const located member = locate(name);
    const entry& e = *member.e;
    if (e.size == 0) {
        out.clear();
        return;
    }

    // Reserved before it is touched, so that a large member's bytes are
    // new memory in huge pages where the system offers them.
    std::string buffer;
    buffer.reserve(e.stored_size);
    prefer_huge_pages(buffer.data(), e.stored_size);
    buffer.resize(e.stored_size);
    {
        std::lock_guard lock(mutex);
        read_stored(seek_member(stream, name, member.start), name, buffer.data(), buffer.size());
    }

    if (check_digests) {
        if (sha512(buffer) != e.sha512)
            BOOST_THROW_EXCEPTION(data_error("Invalid sha512 checksum on file %s", name));
    }

    if (e.compressed) {
        refuse_xz_data_past_size(name, member, buffer);
        std::string decoded;
        lzma_decompress(buffer, decoded, e.size);
        if (decoded.size() != e.size)
            BOOST_THROW_EXCEPTION(data_error("Size mismatch on compressed file %s", name));
        out = std::move(decoded);
    } else {
        out = std::move(buffer);
    }
}

void res_archive::refuse_xz_data_past_size(const std::string& name, const located& member, const std::string& stored)
{
    std::optional<std::string> refusal;
    {
        std::lock_guard lock(mutex);
        if (walks_.at(member.at).done)
            refusal = walks_.at(member.at).refusal;
    }
    if (!refusal) {
        // Its bytes are at hand: walked where they lie, without a read, and
        // outside the lock, which guards the file alone.
        walked w = walk_stored(name, *member.e, [&stored](std::uint64_t offset, char* buffer, std::size_t size) {
            std::copy_n(stored.data() + offset, size, buffer);
        });
        refusal = w.refusal;
        std::lock_guard lock(mutex);
        if (!walks_.at(member.at).done)
            walks_.at(member.at) = std::move(w);
    }
    if (!refusal->empty())
        BOOST_THROW_EXCEPTION(data_error(*refusal));
}

head_bytes res_archive::read_head(const std::string& name, std::uint64_t bytes)
{
    const located member = locate(name);
    const entry& e = *member.e;
    head_bytes head;
    const std::uint64_t wanted = std::min<std::uint64_t>(bytes, e.size);
    if (wanted == 0)
        return head;
    std::lock_guard lock(mutex);
    std::istream& is = seek_member(stream, name, member.start);
    // The stored bytes left, read piece by piece as the inflater asks.
    std::uint64_t left = e.stored_size;
    const auto give = [&](char* buffer, std::size_t size) -> std::size_t {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
        read_stored(is, name, buffer, n);
        left -= n;
        return n;
    };
    if (!e.compressed) {
        head.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, e.stored_size)));
        head.stored = give(head.bytes.data(), head.bytes.size());
        return head;
    }
    head.stored = lzma_decompress_head(give, wanted, head.bytes);
    if (head.bytes.size() < wanted)
        BOOST_THROW_EXCEPTION(data_error("Size mismatch on compressed file %s", name));
    return head;
}

bool res_archive::exists(const std::string& name)
{
    if (!is_open())
        return false;
    return find(name) != index.end();
}

std::optional<member_facts> res_archive::facts(const std::string& name)
{
    const auto it = find(name);
    if (it == index.end())
        return std::nullopt;
    const entry& e = it->second;
    member_facts facts{e.size, e.stored_size, e.compressed != 0};
    if (facts.compressed && e.size != 0) {
        facts.walk_cost = walk_cost(e.size, e.stored_size);
        std::lock_guard lock(mutex);
        const walked& w = walks_.at(static_cast<std::size_t>(it - index.begin()));
        facts.walk_pending = !w.done;
        if (w.readable) {
            facts.copied = w.chunks.copied;
            facts.weighed = w.chunks.coded_stored_weighed;
        } else {
            // Not walked, past the walk's bounds, or headers the walk cannot
            // read: every stored byte coded, weighing all it can, so that it
            // is charged no less than any stream of its bytes may cost.
            facts.weighed = e.stored_size;
        }
    }
    return facts;
}

res_archive::walked res_archive::walk_stored(const std::string& name, const entry& e, const lzma_input_at& input)
{
    walked w;
    w.done = true;
    try {
        w.chunks = lzma_walk_chunks(input, e.stored_size, most_walked(e.size, e.stored_size));
    } catch (const data_error&) {
        // Headers no xz reader takes: the read tells, its digest first, then
        // the decoder.
        return w;
    }
    w.readable = w.chunks.complete && w.chunks.copied + w.chunks.coded == e.size;
    w.refusal = xz_data_refusal(name, e, w.chunks.data);
    return w;
}

void res_archive::walk(const std::string& name)
{
    if (find(name) == index.end())
        return;
    const located member = locate(name);
    const entry& e = *member.e;
    if (!e.compressed || e.size == 0)
        return;
    std::lock_guard lock(mutex);
    walked& w = walks_.at(member.at);
    if (!w.done)
        w = walk_stored(name, e, [&](std::uint64_t offset, char* buffer, std::size_t size) {
            read_stored(seek_member(stream, name, member.start + offset), name, buffer, size);
        });
    if (!w.refusal.empty())
        BOOST_THROW_EXCEPTION(data_error(w.refusal));
}

std::vector<std::string> res_archive::list_prefixed(const std::string& prefix)
{
    std::vector<std::string> names;
    for (auto it = std::lower_bound(index.begin(), index.end(), prefix, name_less);
         it != index.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        names.push_back(it->first);
    return names;
}

} // namespace corvane::fs
