#include "data_bounds.hpp"

#include "audio/sound_bounds.hpp"
#include "engine/script/game_bounds.hpp"
#include "util/data_budget.hpp"
#include "util/fs/res_archive.hpp"

#include <cstdint>
#include <ostream>

namespace corvane::playtest {

namespace {

void print(std::ostream& out, const char* name, std::uint64_t value) { out << name << '=' << value << '\n'; }

} // namespace

void print_data_bounds(std::ostream& out)
{
    // What the game's data costs: the work of one tick for what is seen or
    // heard, the hang guard of a frame's reads and the most one file may
    // cost, in nanoseconds; the bytes the caches hold, the guard of what is
    // in use and the hard bound of the data's memory.
    print(out, "tick_load_budget", quorvin::tick_load_budget);
    print(out, "frame_hang_guard", quorvin::frame_hang_guard);
    print(out, "file_load_cost", quorvin::file_load_cost);
    print(out, "data_cache_budget_bytes", static_cast<std::uint64_t>(quorvin::data_cache_budget_bytes));
    print(out, "data_memory_guard_bytes", static_cast<std::uint64_t>(quorvin::data_memory_guard_bytes));
    print(out, "data_memory_hard_bound_bytes", static_cast<std::uint64_t>(quorvin::data_memory_hard_bound_bytes));
    // The rates of the work a read is charged, nanoseconds a unit.
    print(out, "rate_inflate_per_stored_byte", load_rates::coded_per_stored_byte);
    print(out, "rate_inflate_per_byte", load_rates::coded_per_byte);
    print(out, "rate_inflate_setup", load_rates::xz_setup);
    print(out, "rate_raw_per_byte", load_rates::raw_per_byte);
    print(out, "rate_opus_per_value", load_rates::opus_per_value);
    print(out, "rate_opus_per_byte", load_rates::opus_per_byte);
    print(out, "rate_text_per_byte", load_rates::text_per_byte);
    print(out, "rate_text_per_token", load_rates::text_per_token);
    print(out, "rate_pixel", load_rates::pixel);
    print(out, "rate_pixel_pass", load_rates::pixel_pass);
    print(out, "rate_tile_image", load_rates::tile_image);
    print(out, "rate_fields_per_byte", load_rates::fields_per_byte);
    print(out, "rate_module_player_setup", load_rates::module_player_setup);
    print(out, "rate_module_per_byte", load_rates::module_per_byte);
    print(out, "rate_module_player_per_byte", load_rates::module_player_per_byte);
    print(out, "rate_module_per_cell", load_rates::module_per_cell);
    print(out, "rate_module_per_packed_value", load_rates::module_per_packed_value);
    // What one member of an archive may hold once unpacked: the bound of every
    // kind of file that has none of its own.
    print(out, "member_bytes", fs::res_archive::max_compressed_member_size);
    print(out, "sound_effect_values", quorvin::sound_effect_values.most);
    print(out, "sound_effect_file_bytes", quorvin::sound_effect_file_bytes.most);
    print(out, "most_decoded_effect_cost", audio::most_decoded_effect_cost);
    print(out, "most_streamed_effect_voices", static_cast<std::uint64_t>(audio::most_streamed_effect_voices));
    print(out, "max_voices_per_tick", static_cast<std::uint64_t>(audio::max_voices_per_tick));
    print(out, "most_waiting_effect_plays", static_cast<std::uint64_t>(audio::most_waiting_effect_plays));
    print(out, "most_waiting_effects_cost", audio::most_waiting_effects_cost);
    print(out, "song_file_bytes", quorvin::song_file_bytes.most);
    print(out, "song_player_bytes", quorvin::song_player_bytes.most);
    print(out, "song_plugin_render", quorvin::song_plugin_render);
    print(out, "tileset_images", quorvin::tileset_images.most);
    print(out, "tileset_file_bytes", quorvin::tileset_file_bytes.most);
    print(out, "tileset_tiles", quorvin::tileset_tiles.most);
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
    print(out, "told_text_errors", quorvin::told_text_errors);
    print(out, "data_files_told", quorvin::data_files_told);
    print(out, "frame_entity_pixels", static_cast<std::uint64_t>(quorvin::frame_entity_pixels));
    print(out, "max_entities_from_scripts", quorvin::max_entities_from_scripts);
}

} // namespace corvane::playtest
