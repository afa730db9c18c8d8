#pragma once
// How a file of the data may be stored, and what reading it costs at worst:
// a folder's file or a packed archive's raw member is read as it is; an
// archive's xz member is inflated from at most most_xz_stored_bytes of its
// size (res_archive refuses one that stores more, however it was packed). So
// the costliest way a file of a given size can be stored is known from its
// size alone, and each kind of file is bounded so that it is read, however it
// is stored, within what one file may cost (engine/script/game_bounds.hpp).

#include "util/load_rates.hpp"

#include <algorithm>
#include <cstdint>

namespace corvane::fs {

// The most bytes an xz member of `size` bytes may store: what xz makes of
// bytes it cannot shrink (its headers and index, about a hundred bytes, and 3
// bytes for each 64 KiB chunk), with room for an encoder that cuts its output
// into blocks or streams of its own: a 256th more and 4 KiB. No packer stores
// more; a member that does is damaged.
constexpr std::uint64_t most_xz_stored_bytes(std::uint64_t size) { return size + size / 256 + 4096; }

// What reading a file of `size` bytes costs stored the costliest way it may
// be: as xz at the most stored bytes, or raw, whichever costs more.
constexpr load_cost costliest_read_cost(std::uint64_t size)
{
    return std::max(member_read_cost(size, size, false), member_read_cost(size, most_xz_stored_bytes(size), true));
}

// The most bytes, up to `most`, of a file whose read stored the costliest way
// and the work `work(bytes)` its reader then does cost together no more than
// `budget` (0 when not even an empty file fits). `work` grows with the
// bytes, as reading does, so the answer is found by halving.
template <class Work>
constexpr std::uint64_t most_bytes_within(load_cost budget, Work work, std::uint64_t most = std::uint64_t{1} << 32)
{
    const auto fits = [&](std::uint64_t bytes) { return costliest_read_cost(bytes) + work(bytes) <= budget; };
    if (!fits(0))
        return 0;
    std::uint64_t low = 0, high = most;
    while (low < high) {
        const std::uint64_t middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace corvane::fs
