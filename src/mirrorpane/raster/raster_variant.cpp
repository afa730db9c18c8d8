/*
 * Maps a blend mode and a description of the sources to a raster_variant by arithmetic on the
 * enum's numbers. Modes 0 to 2 add a group offset to one of variants 0 to 4, so the groups at 0, 5
 * and 10 must list their operations in the same order; modes 3 to 6 name a light variant directly
 * and ignore the group.
 */
#include "mirrorpane/raster/raster_variant.hpp"

namespace corvane::mirrorpane {

std::optional<raster_variant> select_bitmap_variant(std::int32_t mode, source_relation relation, transparency_class cls)
{
    using enum raster_variant;
    // Offset of the mixed (5 to 9) and lit (10 to 14) groups from the
    // one-source variants 0 to 4.
    const int group = relation == source_relation::one ? 0 : relation == source_relation::mixed ? 5 : 10;
    const auto by_class = [&](raster_variant opaque, raster_variant keyed, raster_variant translucent) {
        return cls == transparency_class::opaque ? opaque : cls == transparency_class::keyed ? keyed : translucent;
    };
    switch (std::uint32_t(mode)) {
    // A keyed bitmap drawn lit only gives 10 + 1 = 11, lit_keyed_copy.
    case 0: return raster_variant(group + int(by_class(copy, keyed_copy, blend)));
    case 1: return raster_variant(group + int(add));
    case 2: return raster_variant(group + int(subtract));
    case 3: return light_add;
    case 4: return light_max;
    case 5: return light_subtract;
    case 6: return by_class(light_copy, light_keyed_copy, light_blend);
    default: return std::nullopt;
    }
}

std::optional<raster_variant> select_colour_variant(std::int32_t mode, std::uint32_t unlit, std::uint32_t lit)
{
    using enum raster_variant;
    // Differing colours always mix; there is no lit-only group here. With unlit 0x80FFFFFF and
    // another lit colour, mode 0 gives 5 + 2 = 7, mix_blend.
    const int group = unlit == lit ? 0 : 5;
    const bool opaque = (unlit >> 24) == 0;
    switch (std::uint32_t(mode)) {
    case 0: return raster_variant(group + int(opaque ? copy : blend));
    case 1: return raster_variant(group + int(add));
    case 2: return raster_variant(group + int(subtract));
    case 3: return light_add;
    case 4: return light_max;
    case 5: return light_subtract;
    case 6: return opaque ? light_copy : light_blend;
    default: return std::nullopt;
    }
}

} // namespace corvane::mirrorpane
