// The cutscene player over arbitrary text: the bytes are a cutscene script,
// played after a first line that makes the level "cavern/hollow" of a small
// folder archive the backdrop (the archive also holds a tileset "cave" for
// actors and the font of bubbles and texts). Up to 300 ticks run, with actions
// held and pressed in a pattern drawn from the input (the menu action, which
// ends the film, only now and then; odd-sized inputs play in stay mode, so
// pause and restart come into play), story boxes are answered by turns, and a
// frame is drawn every 25 ticks. Nothing may escape but a tileset an actor
// names that the archive lacks (a level that cannot be read is the film's to
// log, and it plays on); the wait never goes negative; and afterwards the
// game's world that stood before the film (a corpse, a bubble, a level, the
// view, a door timer) is back as it was.

#include "engine/game/cutscene.hpp"
#include "fuzz_folder.hpp"

#include "audio/engine_sound.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/entities/corpse.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/input/actions.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "mirrorpane/bitmap.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzz_cutscene {

using fuzz_folder::put_u32;
using fuzz_folder::write_file;

// A folder archive of its own, set up once per process and removed at its end.
boost::filesystem::path make_archive()
{
    const boost::filesystem::path root = fuzz_folder::make("fuzz-cutscene-%%%%-%%%%");
    // Tileset "cave": three 8 × 8 images, tiles 0 to 2.
    std::string tileset;
    for (std::uint32_t v : {1u, 8u, 8u, 3u})
        put_u32(tileset, v);
    for (int i = 0; i < 3 * 64; ++i)
        put_u32(tileset, 0x00406080u + std::uint32_t(i));
    put_u32(tileset, 3);
    for (std::uint16_t t = 0; t < 3; ++t) {
        tileset += std::string{char(t), 0};
        put_u32(tileset, 1);
        tileset += std::string{char(t + 1), 0, 0};
    }
    write_file(root / "tilesets/cave.quorvin_tileset", tileset);
    // Map "hollow": 24 × 16 cells over "cave".
    std::string map;
    put_u32(map, 0);
    put_u32(map, 4);
    map += "cave";
    put_u32(map, 24);
    put_u32(map, 16);
    for (int i = 0; i < 24 * 16; ++i)
        map += std::string{char(1 + i % 3), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    write_file(root / "maps/hollow.quorvin_map", map);
    write_file(root / "areas/cavern.txt", "room hollow:\n    layer hollow primary\n");
    std::ifstream font("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf", std::ios::binary);
    write_file(root / "fonts/VeraSeBd.ttf", std::string(std::istreambuf_iterator<char>(font), {}));
    return root;
}

// The actions held in one tick: any of left to select, inventory now and
// then, and the menu action rarely.
std::uint32_t next_state(std::uint32_t state) { return state * 1103515245u + 12345u; }

void pump(std::uint32_t state)
{
    using corvane::quorvin::input_action;
    const std::uint32_t bits = state >> 16;
    corvane::quorvin::begin_input_pump();
    for (int a = 0; a < corvane::quorvin::bound_action_count; ++a) {
        bool held = (bits >> a) & 1;
        if (input_action(a) == input_action::menu)
            held = held && (bits >> 12) == 0;
        corvane::quorvin::set_action_source(input_action(a), 1, held);
    }
    corvane::quorvin::end_input_pump();
}

} // namespace fuzz_cutscene

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_cutscene;
    using namespace corvane::quorvin;
    static corvane::mirrorpane::bitmap canvas(640, 480);
    static const bool ready = [] {
        corvane::set_console_level(corvane::log_level::none);
        const auto root = make_archive();
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(root.string());
        point_render_contexts_at(canvas);
        std::uint32_t clock = 0;
        set_runner_environment({.ticks = [clock]() mutable { return clock += 20; }});
        return true;
    }();
    (void)ready;
    // Each input is read in a frame of its own: what one frame may read is
    // the budget's, not the sum of every input before it.
    corvane::data_budget::reset();

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < size && i < 16; ++i)
        state = state * 31 + data[i];
    int boxes = 0;
    set_cutscene_environment(
        {.story_box = [&boxes](const std::string&, std::int32_t, const ui_tile*) { return ++boxes % 3 != 0; }});

    // Each input reads as in a tick of its own.
    corvane::data_budget::reset();
    game::reset();
    game::set_current_level(get_level("cavern/hollow"));
    const std::shared_ptr<Level> level = game::current_level();
    const entity_ref corpse(new Corpse(40, 30, 0, 0, appearance("cave", 1, 0), -1));
    game::add_object(corpse);
    game::state().speech_bubbles.push_back(std::make_shared<speech_bubble>(
        corpse, 0, 0, "Hm", 0xffffff, false, entity_ref(), 0, std::vector<std::string>()));
    const auto bubbles = game::state().speech_bubbles;
    game::set_view(123, 45);
    game::start_door_timer(5);
    const auto timers = game::state().door_timers;
    try {
        CutsceneInteraction film("level cavern/hollow 16 8\n" + text, size % 2 == 1);
        for (int tick = 0; tick < 300; ++tick) {
            state = next_state(state);
            pump(state);
            // A tick of the runner's: a level line that waits holds the film
            // until a later tick reads it.
            corvane::data_budget::new_frame();
            const std::int32_t result = film.update();
            if (film.wait_counter() < 0)
                std::abort();
            if (tick % 25 == 0)
                film.draw(int(state % 257));
            if (result != 0)
                break;
        }
        film.draw(128);
    } catch (const corvane::file_not_found&) {
    }
    const game::game_state& s = game::state();
    const auto only_corpse = [&corpse](const game::entity_list& list) {
        return list.size() == 1 && *list.begin() == corpse;
    };
    if (!only_corpse(s.entities) || !only_corpse(s.spatial) || !corpse->alive() || s.speech_bubbles != bubbles ||
        game::current_level() != level || s.view_x != 123 || s.view_y != 45 || s.prev_view_x != 123 ||
        s.door_timers != timers)
        std::abort();
    game::reset();
    reset_cutscene_environment();
    reset_input_state();
    reset_level_caches();
    clear_tile_caches();
    reset_audio_state();
    return 0;
}
