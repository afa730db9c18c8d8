// Texts as long as a script's string in the lines the game logs: a script
// that names an item, a monster, a missile, a particle, a sound, a tileset,
// a level, a room or a cutscene by a text of 60 KiB, calls a method on a long
// string or list, or gives the log built-in a long format that does not fit
// its values. Each still has its error line, which says what failed and
// quotes the start of the text, marked as cut; and every line it logs, at
// any level, stays short (each case wrote one of 60 KiB or more before).

#include "play_test_support.hpp"

#include "../ui/ui_run_support.hpp"

#include "engine/entities/monster.hpp"
#include "engine/game/game_tick.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

// The room: entry 0 at (5, 5), map code 40 at (8, 5), within the first view.
std::string lines_room_bytes() { return coded_map("t", 40, 30, {{5, 5, 16}, {8, 5, 40}}); }

// Sets s to `kib` KiB of "x" (doubled ten times), at the indentation given.
std::string long_name(const std::string& indent, std::size_t kib = 60)
{
    return indent + "s = \"" + std::string(kib, 'x') + "\"\n" + indent + "for a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]:\n" +
           indent + "    s = s + s\n";
}

// A map code's script, after the long text is made.
std::string map_code_script(const std::string& body) { return "on map_code 40:\n" + long_name("    ") + body; }

// A monster's update, after the long text is made; the map code makes the monster.
std::vector<std::pair<std::string, std::string>> monster_update_script(const std::string& body)
{
    return {{"monsters/hostile.txt", "always_active\non update:\n" + long_name("    ") + body},
            {"areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"hostile\")\n"}};
}

struct long_text_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    // What an error line says of the failure, just before the quoted text.
    std::string names;
};

const long_text_case long_text_cases[] = {
    {"a method called on a long string",
     {{"areas/cave.txt", map_code_script("    n = s.length()\n")}},
     "Cannot call method: length on xxxx"},
    {"a method called on a list holding a long string",
     {{"areas/cave.txt", map_code_script("    l = [s]\n    l.sort()\n")}},
     "Cannot call method: sort on [xxxx"},
    {"an item named by a long text",
     {{"areas/cave.txt", map_code_script("    n = player_has(s)\n")}},
     "Illegal item name: 'xxxx"},
    {"a monster named by a long text",
     {{"areas/cave.txt", map_code_script("    create_monster(x, y, s)\n")}},
     "(file 'monsters/xxxx"},
    {"a missile named by a long text", monster_update_script("    launch_missile(s, 0, 0, 0, 0)\n"),
     "Illegal missile name: 'xxxx"},
    {"a particle named by a long text", monster_update_script("    self.emit_particle(s, 0, 0, 0, 0)\n"),
     "Illegal particle type: 'xxxx"},
    {"a sound named by a long text", monster_update_script("    play_sound(s)\n"), "Unable to find file 'sounds/xxxx"},
    {"a tileset named by a long text",
     {{"areas/cave.txt", map_code_script("    create_corpse(x, y, -1, 0, 0, s, 0)\n")}},
     "create_corpse: no tileset 'xxxx"},
    {"a level named by a long text",
     {{"areas/cave.txt", map_code_script("    enter_level(s, 0)\n")}},
     "No level 'xxxx"},
    {"a room named by a long text",
     {{"areas/cave.txt", map_code_script("    enter_level(\"cave/\" + s, 0)\n")}},
     "Level does not exist: 'cave/xxxx"},
    {"a transfer point's level named by a long text",
     {{"areas/cave.txt", map_code_script("    create_transfer_point(0, 0, -1, \"../\" + s, 0)\n")}},
     "Illegal level name: '../xxxx"},
    {"a cutscene named by a long text",
     {{"areas/cave.txt", map_code_script("    play_cutscene(s)\n")}},
     "(file 'cutscenes/xxxx"},
    // Half a string: the line the format could make is counted too.
    {"a long format that does not fit its values",
     {{"areas/cave.txt", "on map_code 40:\n" + long_name("    ", 30) + "    log(s + \"%d %d\", 1)\n"}},
     "log: the format \"xxxx"},
};

// Longer than any line the cases log once their texts are cut, far shorter
// than the texts.
constexpr std::size_t max_line_bytes = 1024;

class LongTextLines : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        fresh_game();
    }
    void TearDown() override
    {
        fresh_game();
        ui_run_test::TearDown();
    }

    static void fresh_game()
    {
        reset_running_game();
        reset_monster_descriptions();
        clear_tile_caches();
        set_user_data_dir(boost::filesystem::current_path());
    }

    static void put(const std::string& name, const std::string& text)
    {
        corvane::test::write_file(boost::filesystem::current_path().string() + "/" + name, text);
    }
};

TEST_F(LongTextLines, EachLineQuotesTheStartOfALongTextAndNamesWhatFailed)
{
    for (const long_text_case& c : long_text_cases) {
        SCOPED_TRACE(c.what);
        fresh_game();
        put("tilesets/t.quorvin_tileset", plain_tileset({0x00808080}));
        put("maps/room.quorvin_map", lines_room_bytes());
        put("items.txt", "");
        put("missiles.txt", "");
        put("particles.txt", "");
        put_case_files(put, c.files, "room room:\n    layer room primary\n");
        open_silent_audio();

        corvane::test::log_capture log;
        game::enter_level("cave/room", 0);
        game::state().life = game::state().max_life = 10;
        for (int tick = 0; tick < 3; ++tick)
            game::update();

        const std::vector<std::string> errors = log.texts_from(int(log_level::error));
        ASSERT_FALSE(errors.empty()) << "no error line";
        bool named = false;
        for (const std::string& e : errors) {
            const std::size_t at = e.find(c.names);
            // The quoted start of the text, then the mark of the cut.
            named = named || (at != std::string::npos && e.find("xxx...", at) != std::string::npos);
        }
        EXPECT_TRUE(named) << "no error line names what failed; the first: " << errors.front().substr(0, 300);
        for (const std::string& text : log.texts())
            EXPECT_LT(text.size(), max_line_bytes) << text.substr(0, 300);
    }
}

} // namespace
} // namespace corvane::quorvin::test
