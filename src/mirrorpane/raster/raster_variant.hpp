#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace corvane::mirrorpane {

// The 21 pixel operations of the software rasteriser. Every kernel family
// has one kernel per number; the numbers are the same in all families.
enum class raster_variant : int {
    copy = 0,
    keyed_copy = 1,
    blend = 2,
    add = 3,
    subtract = 4,
    mix_copy = 5,
    mix_keyed_copy = 6,
    mix_blend = 7,
    mix_add = 8,
    mix_subtract = 9,
    lit_copy = 10,
    lit_keyed_copy = 11,
    lit_blend = 12,
    lit_add = 13,
    lit_subtract = 14,
    light_add = 15,
    light_max = 16,
    light_subtract = 17,
    light_copy = 18,
    light_keyed_copy = 19,
    light_blend = 20,
};

inline constexpr int raster_variant_count = 21;

// A table with one entry per variant, in variant order: entry K is
// `pick.template operator()<K>()` (pick is a lambda templated on the variant).
template <typename Entry, typename Pick> constexpr std::array<Entry, raster_variant_count> make_variant_table(Pick pick)
{
    return [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        return std::array<Entry, raster_variant_count>{pick.template operator()<raster_variant(I)>()...};
    }
    (std::make_index_sequence<raster_variant_count>{});
}

// Variants 5 to 14 read the light buffer beside the destination.
constexpr bool reads_light(raster_variant k) { return int(k) >= 5 && int(k) <= 14; }

// Variants 15 to 20 write the light buffer instead of the screen.
constexpr bool writes_light(raster_variant k) { return int(k) >= 15; }

// How the unlit and lit sources of a draw relate.
enum class source_relation {
    one,      // the unlit and the lit source are the same
    lit_only, // no unlit source: the lit source scaled by the light
    mixed,    // two sources mixed per pixel through the light buffer
};

// How a bitmap source is drawn in the normal and light_normal modes.
enum class transparency_class { opaque, keyed, translucent };

// The bitmap selection table: the variant for a blend mode, source relation
// and transparency class, or nothing for a mode outside 0 to 6. The light
// modes select the variant that writes the light buffer; light_subtract
// selects light_subtract, which the dispatchers run as subtract on the light
// buffer.
std::optional<raster_variant> select_bitmap_variant(std::int32_t mode, source_relation relation,
                                                    transparency_class cls);

// The colour selection table: the variant for a blend mode and the two
// colours (one source when they are equal; opaque when the unlit colour's
// transparency byte is 0), or nothing for a mode outside 0 to 6.
std::optional<raster_variant> select_colour_variant(std::int32_t mode, std::uint32_t unlit, std::uint32_t lit);

} // namespace corvane::mirrorpane
