// The minimap reader over arbitrary bytes: the first byte tells how many of
// the following bytes (up to 255) are the room file "minimaps/f.txt", the rest
// is the image "minimaps/f.bmp". Loading may fail only with std::exception;
// it keeps no more of the image than can show, and no more rooms than pixels
// there, every room it keeps inside that part; drawing the minimap with every
// room visited, each one in turn the current room, stays on the screen and
// never fails.

#include "engine/game/minimap.hpp"
#include "engine/game/minimap_picture.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "fuzz_folder.hpp"

#include "core/log.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz_minimap {

using fuzz_folder::write_file;

boost::filesystem::path archive_root;

} // namespace fuzz_minimap

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_minimap;
    using namespace corvane::quorvin;
    static corvane::mirrorpane::bitmap screen(640, 480);
    static const bool ready = [] {
        corvane::set_console_level(corvane::log_level::none);
        archive_root = fuzz_folder::make("fuzz-minimap-%%%%-%%%%");
        boost::filesystem::create_directories(archive_root / "minimaps");
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(archive_root.string());
        point_render_contexts_at(screen);
        return true;
    }();
    (void)ready;
    // Each input is read in a frame of its own: what one frame may read is
    // the budget's, not the sum of every input before it.
    corvane::data_budget::reset();
    if (size == 0)
        return 0;
    const std::size_t text_size = std::min<std::size_t>(data[0], size - 1);
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    write_file(archive_root / "minimaps/f.txt", std::string(bytes, text_size));
    write_file(archive_root / "minimaps/f.bmp", std::string(bytes + text_size, size - 1 - text_size));

    try {
        const minimap_picture picture = load_minimap("f");
        const int w = picture.normal.width();
        const int h = picture.normal.height();
        if (w != picture.highlighted.width() || h != picture.highlighted.height() || w > picture.width ||
            h > picture.height || w > 624 || h > 464)
            std::abort();
        if (picture.rooms.size() > picture.room_count || std::int64_t(picture.rooms.size()) > std::int64_t{w} * h)
            std::abort();
        for (const minimap_room& room : picture.rooms)
            if (room.number >= picture.room_count || room.width < 1 || room.height < 1 || room.x < 0 || room.y < 0 ||
                room.x + room.width > w || room.y + room.height > h)
                std::abort();
    } catch (const std::exception&) {
    }

    reset_minimap_cache();
    minimap_state state;
    for (int room = 0; room < 32; ++room)
        state.set_room("f", room);
    for (int room = -1; room < 34; room += 5) {
        state.set_room("f", room);
        state.draw();
    }
    reset_minimap_cache();
    return 0;
}
