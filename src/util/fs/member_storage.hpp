#pragma once
// How a file of the data may be stored in a packed archive: raw, read as it
// is, or as xz, inflated from at most most_xz_stored_bytes of its size
// (res_archive refuses one that stores more, however it was packed). Raw is
// always the cheaper to read (a byte given by inflating costs more than a
// byte read raw); mkres keeps a member as xz only where that costs the engine
// little more to read for what it saves (xz_worth_keeping), and the engine
// names that rule when it refuses a file for its cost (file_cost.hpp).

#include "util/data_budget.hpp"
#include "util/load_rates.hpp"

#include <cstdint>

namespace corvane::fs {

// The most bytes an xz member of `size` bytes may store: what xz makes of
// bytes it cannot shrink (its headers and index, about a hundred bytes, and 3
// bytes for each 64 KiB chunk), with room for an encoder that cuts its output
// into blocks or streams of its own: a 256th more and 4 KiB. No packer stores
// more; a member that does is damaged.
constexpr std::uint64_t most_xz_stored_bytes(std::uint64_t size) { return size + size / 256 + 4096; }

// How many times the cost of reading a member raw its inflating may cost, at
// the engine's read rates, for mkres to keep it as xz, in halves: four.
inline constexpr load_cost most_xz_inflate_halves_per_raw_read = 8;
// The most reading a member mkres keeps as xz may cost at the engine's read
// rates: what one tick may read (default_tick_load_budget), so that a member
// mkres packs never makes a read that could be made within a tick one that
// cannot.
inline constexpr load_cost most_xz_read_cost = default_tick_load_budget;

// Whether mkres keeps a member of `size` bytes as its xz stream of `packed`
// bytes: only when it saves bytes and inflating it costs little for them, at
// most four times reading it raw and at most most_xz_read_cost.
// Inflating costs most for each stored byte, so that the first keeps xz
// where it keeps about 40% of the bytes or fewer (under 32 ns a byte given, a
// raw read's 8 and the first touch of its bytes counted): text (20 to 35%)
// and flat pixel art (a few percent) stay packed, while a painted picture or
// recorded sound that xz only halves, whose inflating would cost more than
// four times its raw read, is stored raw and read fast. The inflater's
// set-up weighs on a small member: a text of 8 KiB is kept where xz keeps
// about 23% of it or less, one under 3,639 bytes never. The second keeps
// large members raw unless xz shrinks them much more (a member of 8 MiB
// stays xz where it keeps about 26% or less), and a member past about 20 MB
// raw whatever xz makes of it: the bytes inflating gives cost more than a
// tick alone. So what mkres packs costs at most a tick's budget more to read
// than it would raw, whatever its size: every file within its kind's bounds
// that mkres packs reads within what one file may cost
// (engine/script/game_bounds.hpp says where its own work cannot).
constexpr bool xz_worth_keeping(std::uint64_t size, std::uint64_t packed)
{
    const load_cost inflating = member_read_cost(size, packed, true);
    return packed < size &&
           2 * inflating <= most_xz_inflate_halves_per_raw_read * member_read_cost(size, size, false) &&
           inflating <= most_xz_read_cost;
}

} // namespace corvane::fs
