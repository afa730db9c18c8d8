#pragma once
// What reading an Opus file costs besides its read (util/load_rates.hpp), from
// what the walk of its pages tells (audio/ogg_layout.hpp): the walk itself,
// each opening of a decoder over it and its decoding. The engine's sounds
// charge them (engine_sound.cpp).

#include "audio/ogg_layout.hpp"
#include "audio/sound_bounds.hpp"
#include "util/load_rates.hpp"

#include <algorithm>
#include <cstdint>

namespace corvane::audio {

// The walk of a file's pages as it is read: a scan of its bytes (1.5 to 2
// ns a byte at pages of one packet of one byte).
constexpr load_cost opus_walk_cost(std::uint64_t bytes) { return bytes * effect_opening_per_byte; }

// Opening a decoder reads the stream's headers and finds its last page,
// which may lie past bytes it skips: a scan of the file at worst, the headers
// and the end of each of its links, and a look-up of each page's serial
// number in its link's list of streams.
constexpr load_cost opus_opening_cost(const ogg_layout& layout)
{
    return layout.bytes * effect_opening_per_byte +
           std::max<std::uint64_t>(layout.links, 1) * load_rates::opus_link_opening +
           layout.serial_lookups / load_rates::opus_serial_lookups_per_ns;
}

// Decoding `values` values of a file of `layout`: its values, its bytes, its
// packets and the links at which its decoder is set up anew.
constexpr load_cost opus_decoding_cost(std::uint64_t values, const ogg_layout& layout)
{
    return values * load_rates::opus_per_value + layout.bytes * load_rates::opus_per_byte +
           layout.packets * load_rates::opus_per_packet +
           std::max<std::uint64_t>(layout.links, 1) * load_rates::opus_link_decoding;
}

} // namespace corvane::audio
