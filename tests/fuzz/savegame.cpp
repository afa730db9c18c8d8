// The savegame loader over arbitrary bytes: the bytes are a whole savegame
// file (the 32-bit byte count, the stream header, the game-state record with
// every class the world library registers, the snapshot). The game's archive
// holds what a record can name: items, missile and particle kinds, the monster
// "keeper", their pictures, the font and the area "cave" with its room "r".
// Nothing may escape the loader but std::exception (deserializer::error among
// them), and a failed load leaves no game. A game that loaded saves, loads and
// saves again to the same bytes; then it is played as the game plays it: a
// frame drawn, four ticks with no key held, another frame (into a bitmap,
// through the software rasteriser, so no window is needed), and "Try again"
// restores its snapshot, which is drawn too. Nothing of it may fail: an
// exception that escapes a tick or a frame ends the program for a player, so
// it is a fault, as are a hang, a crash, a leak and running out of memory
// (std::bad_alloc: no savegame may make the game ask for that much). Only a
// quit request passes, as it passes every catch of the game. The archive has the pictures, missiles and particles the
// heroine, her spells and the effects use, so that what was loaded is drawn.
//
// The seeds spelled out by make-savegame-corpus have "fuzz_player" for the
// heroine (a Player that saves its entity part), or the game's own heroine
// (heroine_*.bin); every_class.bin, a game saved by the game itself, holds
// every registered entity class.

#include "engine/game/savegame.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "fuzz_folder.hpp"

#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/bitmap.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

namespace corvane::quorvin {
namespace {

class fuzz_player : public Player {
public:
    void serialize(serializer& out) const override { entity::serialize(out); }
    void read_fields(deserializer& in) { entity::read_fields(in); }

protected:
    fuzz_player() = default;
    friend object_ref<object> deserialize_object<fuzz_player>(deserializer&);
};

} // namespace
} // namespace corvane::quorvin

QUORVIN_REGISTER_CLASS(corvane::quorvin::fuzz_player, "fuzz_player");

namespace fuzz_savegame {

using fuzz_folder::put_u32;
using fuzz_folder::write_file;

// A version-1 tileset file of n tiles of w x h pixels, tile k showing image
// k + 1 (opaque grey, a see-through column so that every blend path runs).
std::string tileset(int n, int w, int h)
{
    std::string t;
    for (std::uint32_t v : {1u, std::uint32_t(w), std::uint32_t(h), std::uint32_t(n)})
        put_u32(t, v);
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < w * h; ++i)
            put_u32(t, i % w == k ? 0xFF000000u : 0x00808080u);
    put_u32(t, std::uint32_t(n));
    for (int k = 0; k < n; ++k) {
        t += std::string{char(k), 0};
        put_u32(t, 1);
        t += std::string{char(k + 1), 0, 0};
    }
    return t;
}

// A folder archive of its own, set up once per process and removed at its end.
void make_archive()
{
    const boost::filesystem::path root = fuzz_folder::make("fuzz-savegame-%%%%-%%%%");
    write_file(root / "tilesets/items.quorvin_tileset", tileset(1, 16, 16));
    write_file(root / "tilesets/beast.quorvin_tileset", tileset(1, 32, 16));
    write_file(root / "tilesets/t.quorvin_tileset", tileset(1, 32, 32));
    // The heroine's postures in both chapters, her spells, the effects and
    // overland tokens, and the status bars.
    for (const char* posture : {"stand", "walk", "down", "up", "jump", "fall", "crouch", "land"})
        for (const char* chapter : {"young_tavia_", "vale_tavia_"})
            write_file(root / ("tilesets/" + std::string(chapter) + posture + ".quorvin_tileset"), tileset(12, 64, 64));
    for (const char* name : {"ice_magic", "electric_magic", "fire_magic", "shadow_magic", "fire_beam", "light_beam",
                             "inferno", "lightning_head", "lightning_body", "missile8x8", "misc8x8", "door",
                             "overland_tavia", "overland_boat", "overland_dragon", "speech", "status_bars"})
        write_file(root / ("tilesets/" + std::string(name) + ".quorvin_tileset"), tileset(9, 16, 16));
    write_file(root / "items.txt",
               "item PEBBLE:\n    appearance items 0\n    text \"A pebble.\"\n"
               "item RING:\n    appearance items 0\n    text \"A ring.\"\n    equip_pos RING\n"
               "item RING_A:\n    appearance items 0\n    text \"A ring.\"\n    equip_pos RING\n"
               "item FIRE_MAGIC:\n    appearance items 0\n    text \"Fire.\"\n    equip_pos SPELL\n");
    write_file(root / "monsters/keeper.txt", "width 10\n");
    std::string missiles = "missile PLAIN:\n    appearance beast 0\n";
    for (const char* name :
         {"SNOWBALL", "SPARK", "FLAME_DART", "VERT_COLD_BLAST", "HORIZ_COLD_BLAST", "LIGHTNING_BALL", "DARK_BOLT",
          "MINOR_SPARK_0", "MINOR_SPARK_1", "MINOR_SPARK_2", "MINOR_SPARK_3", "LIGHT_SPARK"})
        missiles += std::string("missile ") + name + ":\n    appearance missile8x8 0\n";
    write_file(root / "missiles.txt", missiles);
    std::string particles = "particle steady:\n    frames 60\n";
    for (const char* name : {"blood", "gib", "acid_gib", "frozen_shard", "white_gib", "ash", "black_gib"})
        particles += std::string("particle ") + name + ":\n    frames 8\n    appearance misc8x8 0\n";
    write_file(root / "particles.txt", particles);
    std::ifstream font("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf", std::ios::binary);
    write_file(root / "fonts/VeraSeBd.ttf",
               std::string(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>()));
    // Map "room": 40 x 30 cells over "t".
    std::string map;
    put_u32(map, 0);
    put_u32(map, 1);
    map += "t";
    put_u32(map, 40);
    put_u32(map, 30);
    for (int i = 0; i < 40 * 30; ++i)
        map += std::string{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    write_file(root / "maps/room.quorvin_map", map);
    write_file(root / "areas/cave.txt", "room r:\n    layer room primary\n");
    corvane::fs::resource_archive.clear();
    corvane::fs::resource_archive.add_dir_archive(root.string());
}

// The game as the player sees it: a frame, `ticks` ticks, another frame. A
// step that fails would end the program: a fault.
void play(int ticks)
{
    using namespace corvane::quorvin;
    GameInteraction game;
    try {
        game.draw(128);
        for (int tick = 0; tick < ticks; ++tick)
            if (game.update() != 0)
                return;
        game.draw(64);
    } catch (const corvane::quit_request&) {
        // Asked for, as a player asks for it.
    } catch (...) {
        std::abort();
    }
}

std::string game_bytes()
{
    using namespace corvane::quorvin;
    std::string bytes;
    // Of the version the game writes it as: a game saved at a level change
    // carries the change.
    write_stream(bytes, "savegame", [](serializer& out) {
        game::serialize_state(out);
        out.write_string(game::state().snapshot);
    });
    return bytes;
}

} // namespace fuzz_savegame

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_savegame;
    using namespace corvane::quorvin;
    static corvane::mirrorpane::bitmap canvas(640, 480);
    static const bool ready = [] {
        corvane::set_console_level(corvane::log_level::none);
        make_archive();
        point_render_contexts_at(canvas);
        return true;
    }();
    (void)ready;
    // Each input is read in a frame of its own: what one frame may read is
    // the budget's, not the sum of every input before it.
    corvane::data_budget::reset();
    game::reset();
    const std::string content(reinterpret_cast<const char*>(data), size);
    bool loaded = false;
    try {
        game::read_savegame_content(content);
        loaded = true;
    } catch (const std::bad_alloc&) {
        // Memory asked for by what was read: a fault, not a refusal.
        std::abort();
    } catch (const std::exception&) {
    }
    if (!loaded && !game::state().entities.empty())
        std::abort();
    if (loaded) {
        // Whatever loaded saves to bytes that load to the same game.
        const std::string first = game_bytes();
        game::reset();
        game::read_savegame_content(std::string{char(first.size()), char(first.size() >> 8), char(first.size() >> 16),
                                                char(first.size() >> 24)} +
                                    first);
        if (game_bytes() != first)
            std::abort();
        play(4);
        // "Try again", and its first frame.
        game::restore_snapshot();
        if (game::game_in_progress())
            play(0);
    }
    game::reset();
    reset_level_caches();
    return 0;
}
