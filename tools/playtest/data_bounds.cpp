#include "data_bounds.hpp"

#include "engine/script/game_bounds.hpp"
#include "util/fs/res_archive.hpp"

#include <cstdint>
#include <ostream>

namespace corvane::playtest {

namespace {

void print(std::ostream& out, const char* name, std::uint64_t value) { out << name << '=' << value << '\n'; }

} // namespace

void print_data_bounds(std::ostream& out)
{
    // What one member of an archive may hold once unpacked: the bound of every
    // kind of file that has none of its own.
    print(out, "member_bytes", fs::res_archive::max_compressed_member_size);
    print(out, "sound_effect_values", quorvin::sound_effect_values.most);
    print(out, "sound_effect_file_bytes", quorvin::sound_effect_file_bytes.most);
    print(out, "song_file_bytes", quorvin::song_file_bytes.most);
    print(out, "tileset_images", quorvin::tileset_images.most);
    print(out, "tileset_file_bytes", quorvin::tileset_file_bytes.most);
    print(out, "tile_map_cells", quorvin::tile_map_cells.most);
    print(out, "tile_map_file_bytes", quorvin::tile_map_file_bytes.most);
    print(out, "minimap_picture_pixels", quorvin::minimap_picture_pixels.most);
    print(out, "minimap_file_bytes", quorvin::minimap_file_bytes.most);
    print(out, "item_kinds", quorvin::item_kinds.most);
    print(out, "film_lines_per_tick", quorvin::film_lines_per_tick.most);
    print(out, "version_text_characters", quorvin::version_text_characters.most);
    print(out, "version_text_bytes", quorvin::version_text_bytes.most);
    print(out, "data_text_file_bytes", quorvin::data_text_file_bytes.most);
    print(out, "text_file_errors", quorvin::text_file_errors);
    print(out, "frame_entity_pixels", static_cast<std::uint64_t>(quorvin::frame_entity_pixels));
    print(out, "data_cache_budget_bytes", static_cast<std::uint64_t>(quorvin::data_cache_budget_bytes));
}

} // namespace corvane::playtest
