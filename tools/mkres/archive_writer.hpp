#pragma once
// Writes packed resource archives, the format res_archive reads: header, the
// members' stored bytes in the order they are added, then the index and trailer.

#include "util/data_budget.hpp"
#include "util/load_rates.hpp"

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
    // (worth_compressing); plain otherwise. A member whose content an earlier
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

    // How many times the cost of reading a member raw its inflating may cost,
    // at the engine's read rates, for the member to be kept as xz, in halves:
    // five and a half.
    static constexpr load_cost most_inflate_halves_per_raw_cost = 11;
    // The most reading a member kept as xz may cost at the engine's read
    // rates: what one tick may read (default_tick_load_budget), so that a
    // member mkres packs never makes a read that could be made within a tick
    // one that cannot.
    static constexpr load_cost most_inflate_cost = default_tick_load_budget;

    // Whether a member of `size` bytes is stored as its xz stream of `packed`
    // bytes: only when it saves bytes and inflating it costs little for them,
    // at most five and a half times reading it raw and at most
    // most_inflate_cost. Inflating costs most for each stored byte, so that
    // the first keeps xz where it keeps about 40% of the bytes or fewer (under
    // 45 ns a byte given, a raw read's 8 and the first touch of its bytes
    // counted): text (20 to 35%) and flat pixel art (a few percent) stay
    // packed, while a painted picture or recorded sound that xz only halves,
    // whose inflating would cost more than six times its raw read, is stored
    // raw and read fast. The second keeps large members raw unless xz shrinks
    // them much more (a member of 8 MiB stays xz where it keeps about 12% or less),
    // and a member past about 13 MB raw whatever xz makes of it: the bytes
    // inflating gives cost more than a tick alone.
    static constexpr bool worth_compressing(std::uint64_t size, std::uint64_t packed)
    {
        const load_cost inflating = member_read_cost(size, packed, true);
        return packed < size &&
               2 * inflating <= most_inflate_halves_per_raw_cost * member_read_cost(size, size, false) &&
               inflating <= most_inflate_cost;
    }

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
