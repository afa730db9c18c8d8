// The area reader over arbitrary text: the bytes are the area file
// "areas/fuzz.txt" of a folder archive that also holds a small tileset, a map
// "cavern_hollow" with entry codes and a second area "other"; every room of
// the area is then built as a level. Nothing may escape but the refusals
// get_level documents (std::runtime_error for a missing room or a room
// without a primary layer, corvane::file_not_found for a missing area,
// corvane::data_error naming the file for text that cannot be decoded), and a
// level's entries must lie on its primary map or keep their initial cell.

#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "fuzz_folder.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fuzz_area {

using fuzz_folder::put_u32;
using fuzz_folder::write_file;

// A folder archive of its own, set up once per process and removed at its end.
boost::filesystem::path make_archive()
{
    const boost::filesystem::path root = fuzz_folder::make("fuzz-area-%%%%-%%%%");
    // Tileset "cave": two 4 × 4 images, tiles 0 and 1.
    std::string tileset;
    for (std::uint32_t v : {1u, 4u, 4u, 2u})
        put_u32(tileset, v);
    for (int i = 0; i < 32; ++i)
        put_u32(tileset, 0x00808080u);
    put_u32(tileset, 2);
    for (std::uint16_t t = 0; t < 2; ++t) {
        tileset += std::string{char(t), 0};
        put_u32(tileset, 1);
        tileset += std::string{char(t + 1), 0, 0};
    }
    write_file(root / "tilesets/cave.quorvin_tileset", tileset);
    // Map "cavern_hollow": 6 × 3 cells over "cave", codes 16..18 and 40.
    std::string map;
    put_u32(map, 0);
    put_u32(map, 4);
    map += "cave";
    put_u32(map, 6);
    put_u32(map, 3);
    const std::uint8_t codes[18] = {0, 16, 0, 17, 0, 0, 18, 0, 40, 0, 16, 0, 0, 0, 0, 0, 0, 31};
    for (std::uint8_t code : codes)
        map += std::string{1, 0, 0, 0, 0, 0, 0, 0, char(code), 0, 0, 0};
    write_file(root / "maps/cavern_hollow.quorvin_map", map);
    write_file(root / "areas/other.txt", "on map_code 40: $x = x\nroom r:\n    layer cavern_hollow primary\n");
    return root;
}

} // namespace fuzz_area

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_area;
    using namespace corvane::quorvin;
    static const boost::filesystem::path root = [] {
        corvane::set_console_level(corvane::log_level::none);
        auto r = make_archive();
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(r.string());
        return r;
    }();
    // Each input is read in a frame of its own: what one frame may read is
    // the budget's, not the sum of every input before it.
    corvane::data_budget::reset();
    write_file(root / "areas/fuzz.txt", std::string(reinterpret_cast<const char*>(data), size));
    try {
        for (const std::string& room : area_room_names("fuzz")) {
            try {
                const auto level = get_level("fuzz/" + room);
                if (!level || !level->primary_map)
                    std::abort();
                for (const room_entry& e : level->entries) {
                    const bool initial = e.column == -1 && e.row == -2;
                    const bool on_map = e.column >= 0 && e.column < level->primary_map->width() && e.row >= 0 &&
                                        e.row < level->primary_map->height();
                    if (!initial && !on_map)
                        std::abort();
                }
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const corvane::file_not_found&) {
    } catch (const corvane::data_error& e) {
        // Only the area file's own text may be refused this way.
        const std::string* file = boost::get_error_info<corvane::file_name_info>(e);
        if (!file || *file != "areas/fuzz.txt")
            std::abort();
    }
    reset_level_caches();
    clear_tile_caches();
    return 0;
}
