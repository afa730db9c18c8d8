#pragma once
// Fixtures of the savegame tests: a game archive with everything a saved game
// can name (items, missile and particle kinds, their pictures, the font, the
// area "cave" with its room "r" of 60 x 40 tiles), a heroine the tests can save before the
// heroine's own record exists, and a byte writer for streams spelled out by
// hand in the savegame encoding.

#include "files.hpp"
#include "item_test_support.hpp"
#include "movement_test_support.hpp"

#include "engine/entities/player.hpp"
#include "engine/game/level.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/savegame.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"

#include <boost/filesystem/operations.hpp>

#include <string>

namespace corvane::quorvin::test {

// A Player that saves its entity part only and stands still ("test_player").
class test_player : public Player {
public:
    test_player(int px, int py) : Player(px, py, 2) {}
    void serialize(serializer& out) const override { entity::serialize(out); }
    void read_fields(deserializer& in) { entity::read_fields(in); }
    // Stands still.
    void update() override {}

protected:
    test_player() = default;
    friend object_ref<object> deserialize_object<test_player>(deserializer&);
};

// Items in the savegame encoding, written out without the serializer.
class stream_bytes {
public:
    // The header: product id, version (big-endian), stream id.
    stream_bytes(std::uint32_t version, const std::string& id)
    {
        s_ = "tessarinvale";
        for (int shift = 24; shift >= 0; shift -= 8)
            s_ += char(version >> shift);
        str(id);
    }
    // Signed LEB128.
    stream_bytes& i(std::int64_t v)
    {
        for (;;) {
            const int group = int(v & 0x7F);
            v >>= 7;
            const bool last = (v == 0 && !(group & 0x40)) || (v == -1 && (group & 0x40));
            s_ += char(last ? group : group | 0x80);
            if (last)
                return *this;
        }
    }
    stream_bytes& str(const std::string& t)
    {
        i(std::int64_t(t.size()));
        s_ += t;
        return *this;
    }
    stream_bytes& byte(std::uint8_t b)
    {
        s_ += char(b);
        return *this;
    }
    // Bytes as they are.
    stream_bytes& raw(const std::string& bytes)
    {
        s_ += bytes;
        return *this;
    }
    // A new object's record starts: its code and class id.
    stream_bytes& object(int code, const std::string& class_id) { return i(code).str(class_id); }
    const std::string& bytes() const { return s_; }

private:
    std::string s_;
};

// The content of a savegame file holding the stream.
inline std::string file_content(const std::string& stream)
{
    std::string content;
    for (int k = 0; k < 4; ++k)
        content += char(stream.size() >> (8 * k));
    return content + stream;
}

inline std::string vera_font()
{
    return corvane::test::read_file("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf");
}

// The game archive of the savegame tests, the game and every cache fresh
// around each test, saves going to the test's own folder.
class savegame_test : public item_test {
protected:
    savegame_test()
    {
        reset_particle_types();
        reset_missile_table();
        reset_level_caches();
        reset_minimap_cache();
        archive.put("tilesets/beast.quorvin_tileset", tileset_file(1, 32, 16, [](int, int, int) { return true; }));
        archive.put("missiles.txt", "missile PLAIN:\n    appearance beast 0\n");
        archive.put("particles.txt", "particle steady:\n    frames 60\n");
        archive.put("fonts/VeraSeBd.ttf", vera_font());
        archive.put("tilesets/t.quorvin_tileset", corvane::test::tileset_bytes(1, 32, 32, false));
        archive.put("maps/room.quorvin_map", corvane::test::map_bytes("t", 60, 40, [](int, int) {
                        return corvane::test::cell_of({1, 0, 0, 0});
                    }));
        archive.put("areas/cave.txt", "room r:\n    layer room primary\n");
        // The user folder is made once per process, and a case before may have
        // emptied XDG_DATA_HOME.
        boost::filesystem::create_directories(user_data_dir());
    }
    ~savegame_test() override
    {
        reset_particle_types();
        reset_missile_table();
        reset_level_caches();
        reset_minimap_cache();
    }

    // The file of the game in the current user folder, and its backup.
    static boost::filesystem::path file_of(const std::string& game_name)
    {
        return user_data_dir() / game::savegame_file_name(game_name);
    }
    static boost::filesystem::path backup_of(const std::string& game_name)
    {
        return user_data_dir() / (game::savegame_file_name(game_name) + ".bak");
    }

    // A game in the level "cave/r" with the heroine at pixel (100, 200).
    static object_ref<test_player> start_game(const std::string& name = "Tom's Quest - 2")
    {
        game::state().game_name = name;
        game::state().current_level_name = "cave/r";
        game::set_current_level(get_level("cave/r"));
        object_ref<test_player> hero(new test_player(100, 200));
        game::state().player = hero;
        game::add_object(hero);
        game::state().life = game::state().max_life = 20;
        game::state().game_over = false;
        return hero;
    }

    // The savegame stream of the current game.
    static std::string saved_stream()
    {
        std::string bytes;
        write_stream(bytes, "savegame", [](serializer& out) {
            game::serialize_state(out);
            out.write_string(game::state().snapshot);
        });
        return bytes;
    }
};

} // namespace corvane::quorvin::test
