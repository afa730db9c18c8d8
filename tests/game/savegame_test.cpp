// Savegames: file names and listing, the game-state record of every savable
// class and of the older stream versions, damaged files and records, saving a
// dead heroine, the backup, "Try again" after a load, and writes that fail or
// are cut short at any moment.

#include "savegame_test_support.hpp"

#include "child_process.hpp"
#include "files.hpp"
#include "game_script_support.hpp"
#include "log_capture.hpp"

#include "engine/entities/corpse.hpp"
#include "engine/entities/effects.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/overland.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/inventory_object.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/function.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"
#include "engine/script/string_object.hpp"
#include "engine/ui/text_block.hpp"
#include "util/fs/durable_file.hpp"
#include "util/qstring.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::quorvin::test {
namespace {

// An entity that refers to itself, as a monster whose aux value is itself
// does, counting its living copies.
class test_self_ref : public entity {
public:
    static int living;
    test_self_ref() { ++living; }
    ~test_self_ref() override { --living; }
    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        out.write_object(self.get());
    }
    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        self = read_entity_ref(in);
    }
    void clear_references() { self.reset(); }
    void draw(const draw_context&, int, int) override {}

    entity_ref self;
};
int test_self_ref::living = 0;

} // namespace
} // namespace corvane::quorvin::test

QUORVIN_REGISTER_CLASS(corvane::quorvin::test::test_player, "test_player");
QUORVIN_REGISTER_CLASS(corvane::quorvin::test::test_self_ref, "test_self_ref");

namespace corvane::quorvin {
namespace {

namespace bfs = boost::filesystem;
using corvane::test::read_file;
using corvane::test::write_file;
using test::file_content;
using test::stream_bytes;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SavegameTest : public test::savegame_test {
protected:
    // A child process that saves the running game for ever, each time with
    // another frame number, until the test kills it.
    static pid_t fork_saving_for_ever()
    {
        const pid_t child = fork();
        if (child == 0)
            for (std::int32_t frame = 0;; ++frame) {
                game::state().frame = frame;
                game::auto_save();
            }
        return child;
    }
};

// File names

TEST(SavegameNames, FileNamesAndGameNames)
{
    const std::string ext = ".tessarinvale_savegame";
    const struct {
        std::string game;
        std::string file;
    } pairs[] = {
        {"Tom's Quest - 2", "Tom-0s_Quest_--_2" + ext},
        {"a", "a" + ext},
        {"9 Lives.", "9_Lives." + ext},
        {"x--y", "x----y" + ext},
        {std::string(32, 'z'), std::string(32, 'z') + ext},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(game::savegame_file_name(p.game), p.file);
        EXPECT_EQ(game::game_name_from_file(p.file), p.game);
        EXPECT_TRUE(game::is_valid_game_name(p.game)) << p.game;
    }
    // Decoding: a hyphen before another character stays with it, a last one stays.
    EXPECT_EQ(game::game_name_from_file("a-x_b-" + ext), "a-x b-");
    EXPECT_EQ(game::game_name_from_file("a_b_" + ext), "a b ");

    const std::string refused[] = {
        ext,                        // the extension alone
        "a",                        // no extension
        "a.TESSARINVALE_SAVEGAME",  // another case
        "-x" + ext,                 // starts with a hyphen
        "_a" + ext,                 // starts with a space
        "a-1b" + ext,               // holds a slash
        std::string(33, 'z') + ext, // 33 characters
        "a" + ext + ".bak",         // the backup
        "\xc3\xa9t\xc3\xa9" + ext,  // not ASCII
    };
    for (const std::string& file : refused) {
        try {
            game::game_name_from_file(file);
            ADD_FAILURE() << "accepted: " << file;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Illegal savegame file name") << file;
        }
    }
    EXPECT_FALSE(game::is_valid_game_name(""));
    EXPECT_FALSE(game::is_valid_game_name(std::string(33, 'z')));
    EXPECT_FALSE(game::is_valid_game_name("a_b"));
    EXPECT_FALSE(game::is_valid_game_name("'a"));

    std::string typed;
    for (char32_t c = 1; c < 0x200; ++c)
        if (game::is_game_name_char(c))
            typed += char(c);
    EXPECT_EQ(typed, " '-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

TEST_F(SavegameTest, ListingSkipsWhatNamesNoGame)
{
    const std::string ext = ".tessarinvale_savegame";
    const bfs::path folder = user_data_dir();
    EXPECT_FALSE(game::any_savegame_exists());
    // "Ada-x" decodes to a game whose file the game names "Ada--x": renamed
    // by hand, it would be listed but neither load nor delete.
    for (const std::string& name :
         {ext, "a_b_" + ext, "-x" + ext, "Zed" + ext + ".bak", std::string("notes.txt"), "Ada-x" + ext})
        write_file(folder / name, "x");
    EXPECT_THAT(game::list_savegames(), ElementsAre("a b "));
    EXPECT_TRUE(game::any_savegame_exists());
    // Nor does a load by the file's name read another file.
    write_file(folder / ("Ada--x" + ext), "x");
    EXPECT_THAT(game::list_savegames(), ElementsAre("Ada-x", "a b "));
    try {
        game::load_game("Ada-x" + ext);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Illegal savegame file name");
    }
}

TEST_F(SavegameTest, MenusOfferTheGamesOfTheCurrentUserFolder)
{
    // A savegame named on the command line makes its folder the current user
    // folder: its games are listed and deleted, those of the per-user folder
    // are not offered.
    write_file(user_data_dir() / game::savegame_file_name("At Home"), "x");
    const bfs::path beside = bfs::current_path() / "downloads";
    write_file(beside / game::savegame_file_name("Away"), "x");
    set_user_data_dir(beside);
    EXPECT_THAT(game::list_savegames(), ElementsAre("Away"));
    game::delete_savegame("Away");
    EXPECT_FALSE(bfs::exists(beside / game::savegame_file_name("Away")));
    reset_user_data_dir();
    EXPECT_THAT(game::list_savegames(), ElementsAre("At Home"));
}

// The record

// Every class a savegame can hold that is an entity, each made by one line
// (`first` is the entity made first, to refer to). Effects launch themselves
// into the game; the test takes them from there.
struct savable_kind {
    const char* class_id;
    std::function<entity_ref(const entity_ref& first)> make;
};

const savable_kind savable_kinds[] = {
    {"player", [](const entity_ref&) { return entity_ref(new Player(100, 200, 6)); }},
    {"corpse", [](const entity_ref&) { return entity_ref(new Corpse(40, 50, 2, -3, appearance("beast", 0, 0), 7)); }},
    {"inventory_object",
     [](const entity_ref&) { return entity_ref(new InventoryObject(60, 70, 8, "PEBBLE", 3, 1, -2)); }},
    {"missile", [](const entity_ref&) { return entity_ref(new Missile("PLAIN", 80, 90, 3, -1, 2)); }},
    {"particle", [](const entity_ref& first) { return make_particle("steady", 10, 20, 5, -6, first); }},
    {"bubble", [](const entity_ref&) { return entity_ref(new Bubble(30, 40, 5)); }},
    {"monster",
     [](const entity_ref& first) {
         const entity_ref m = create_monster_with_id(120, 64, 4, "keeper", value(3));
         m->set_attribute(qstring("aux1"), value(first));
         return m;
     }},
    {"overland_player", [](const entity_ref&) { return make_overland_player(48, 80, 2, false); }},
    {"transfer_point",
     [](const entity_ref&) {
         return make_transfer_point(16, 16, 9, {{"cave/r", 2}, {}, {"far/x", 0}, {}}, true);
     }},
    {"boat", [](const entity_ref&) { return make_boat(200, 16); }},
    {"dragon", [](const entity_ref&) { return make_dragon(240, 16); }},
    {"door", [](const entity_ref&) { return make_door(64, 96, 11, 3, true, "Locked.", -7, "Open."); }},
    {"fire_attack", [](const entity_ref&) { return test::added_by([] { launch_fire_attack(304, 63, 2); }); }},
    {"beam", [](const entity_ref&) { return test::added_by([] { launch_beam(10, 10, 1, 6); }); }},
    {"frost_particle", [](const entity_ref&) { return test::added_by([] { spray_frost(30, 30, 5, 4, true, 2); }); }},
    {"lightning", [](const entity_ref&) { return test::added_by([] { launch_lightning(100, 40, 2, 6, 1); }); }},
    {"cloud", [](const entity_ref&) { return test::added_by([] { launch_cloud(40, 20, 3); }); }},
};
// The classes game::deserialize_state keeps out of the spatial list.
const std::set<std::string> unplaced_classes = {"missile",        "particle",  "fire_attack", "beam",
                                                "frost_particle", "lightning", "cloud"};
// Registered classes that are no entities (and the tests' own, "test_...").
const std::set<std::string> other_classes = {"list_object", "string_object"};

TEST(SavegameRecord, EveryRegisteredEntityClassIsInTheRoundTrip)
{
    std::set<std::string> listed;
    for (const savable_kind& k : savable_kinds)
        listed.insert(k.class_id);
    for (const class_registry_entry* e = first_registered_class(); e; e = e->next)
        EXPECT_TRUE(listed.count(e->class_id) || other_classes.count(e->class_id) ||
                    std::string(e->class_id).rfind("test_", 0) == 0)
            << "add a line for '" << e->class_id << "' to savable_kinds";
}

// The class id of an object's dynamic type.
std::string class_of(const object& o) { return find_class_of(o)->class_id; }

TEST_F(SavegameTest, EveryClassSavesLoadsAndSavesToTheSameBytes)
{
    // The entities, then a speech bubble whose speaker is the first of them and
    // whose listener the last, go through one stream: the bubble's record is
    // spelled out field by field, and what comes back are the game's entities.
    archive.put("monsters/keeper.txt", "width 10\n");
    game::set_current_level(get_level("cave/r"));
    std::vector<entity_ref> made;
    for (const savable_kind& k : savable_kinds) {
        // The game holds the heroine or the overland token, never both: the
        // token's game goes round alone
        // (SavegamePlay.AGameSavedOnTheOverlandMapGoesOnWithTheToken).
        if (k.class_id == std::string("overland_player"))
            continue;
        made.push_back(k.make(made.empty() ? entity_ref() : made.front()));
        ASSERT_TRUE(made.back()) << k.class_id;
        ASSERT_EQ(class_of(*made.back()), k.class_id);
    }
    // The launched ones leave the game, to come back as the copies.
    game::state().entities.clear();
    game::state().spatial.clear();
    std::string bubble_stream;
    {
        serializer out(bubble_stream, "bubble");
        out.write_size(made.size());
        for (const entity_ref& e : made)
            out.write_object(e);
        out.write_string("Stay {ff8000:here}!");
        out.write_object(made.front());
        out.write_object(made.back());
        for (const std::int32_t n : {7, 3, -4, 1, 5, 0xFF8800})
            out.write_int(n);
        out.write_bool(false);
        out.write_bool(true);
        out.write_size(2);
        out.write_string("Yes");
        out.write_string("No");
        out.write_int(1);
    }
    deserializer bubble_in(bubble_stream, "bubble");
    std::vector<entity_ref> entities;
    for (std::size_t i = 0, n = bubble_in.read_count(); i < n; ++i)
        entities.push_back(read_entity_ref(bubble_in));
    auto bubble = std::make_shared<speech_bubble>(bubble_in);

    game::game_state& s = game::state();
    for (const entity_ref& e : entities)
        game::add_object(e);
    s.player = object_ref<Player>(dynamic_cast<Player*>(entities.front().get()));
    s.speech_bubbles.push_back(bubble);
    s.frame = 1234;
    game::set_view(64, 32);
    game::player_inventory().add("PEBBLE", 3);
    game::player_inventory().add("RING_A", 1);
    game::player_inventory().equip(test::ring_a);
    s.current_level_name = "cave/r";
    s.level_flags = game::level_flag_table({{"cave/r", {-3, 7, 8}}, {"far/x", {2}}});
    s.game_flags = {{"chapter", 2}, {"difficulty", 1}};
    s.door_timers[3] = 12;
    s.life = 17;
    s.max_life = 20;
    s.mana = 4;
    s.max_mana = 9;
    s.triggered_cells = {{1, 2}, {3, 0}, {-1, 5}};
    game::set_overlay_text("Hello", 40);
    s.level_title = "The Cave";
    game::minimap().set_room("deep", 3);
    game::minimap().set_room("cave", 33);
    s.snapshot = "a snapshot's bytes";

    std::vector<std::string> classes_before;
    for (const entity_ref& e : s.entities)
        classes_before.push_back(class_of(*e));
    const std::string first = saved_stream();
    game::reset();
    game::minimap().set_room("elsewhere", 1);
    {
        deserializer in(first, "savegame");
        game::deserialize_state(in);
        s.snapshot = in.read_string();
    }
    const std::string second = saved_stream();
    EXPECT_EQ(first, second);

    // What came back, beyond the bytes: the same classes in the same order, and
    // every reference to one of them is to the listed entity.
    std::vector<std::string> classes;
    std::vector<entity_ref> loaded(s.entities.begin(), s.entities.end());
    for (const entity_ref& e : loaded)
        classes.push_back(class_of(*e));
    EXPECT_EQ(classes, classes_before);
    const auto listed = [&](const entity* e) {
        return std::any_of(loaded.begin(), loaded.end(), [e](const entity_ref& l) { return l.get() == e; });
    };
    ASSERT_TRUE(s.player && listed(s.player.get()));
    const auto particle =
        std::find_if(loaded.begin(), loaded.end(), [](const entity_ref& e) { return view_particle(*e).has_value(); });
    ASSERT_NE(particle, loaded.end());
    EXPECT_EQ(view_particle(**particle)->owner.get(), s.player.get());
    const auto monster =
        std::find_if(loaded.begin(), loaded.end(), [](const entity_ref& e) { return view_monster(*e).has_value(); });
    ASSERT_NE(monster, loaded.end());
    EXPECT_EQ(view_monster(**monster)->aux1.object_ptr(), s.player.get());
    ASSERT_EQ(s.speech_bubbles.size(), 1u);
    EXPECT_EQ(s.speech_bubbles[0]->speaker().get(), s.player.get());
    ASSERT_TRUE(s.speech_bubbles[0]->listener());
    EXPECT_EQ(class_of(*s.speech_bubbles[0]->listener()), std::end(savable_kinds)[-1].class_id);
    EXPECT_TRUE(listed(s.speech_bubbles[0]->listener().get()));
    EXPECT_EQ(s.speech_bubbles[0]->answers().selected, 1);
    EXPECT_EQ(s.speech_bubbles[0]->phase(), 1);
    EXPECT_EQ(s.snapshot, "a snapshot's bytes");
    // Missiles, particles and effects are left out of the spatial list.
    std::vector<std::string> spatial, placed;
    for (const entity_ref& e : s.spatial)
        spatial.push_back(class_of(*e));
    for (const std::string& c : classes)
        if (!unplaced_classes.count(c))
            placed.push_back(c);
    EXPECT_EQ(spatial, placed);
    EXPECT_EQ(placed.size(), std::size(savable_kinds) - unplaced_classes.size() - 1) << "all but the token";
    EXPECT_EQ(s.frame, 1234);
    EXPECT_EQ(s.prev_view_x, 64);
    EXPECT_EQ(s.prev_view_y, 32);
    EXPECT_EQ(game::player_inventory()[test::pebble].count, 3);
    EXPECT_TRUE(game::player_inventory()[test::ring_a].equipped);
    EXPECT_EQ(s.level_flags.at("cave/r"), (std::set<std::int32_t>{-3, 7, 8}));
    EXPECT_EQ(s.game_flags.at("difficulty"), 1);
    EXPECT_EQ(s.door_timers[3], 12);
    EXPECT_EQ(s.triggered_cells.size(), 3u);
    ASSERT_NE(game::shown_overlay(), nullptr);
    EXPECT_EQ(game::shown_overlay()->character_count(), 5);
    EXPECT_EQ(s.overlay_countdown, 40);
    EXPECT_EQ(s.level_title, "The Cave");
    EXPECT_EQ(game::minimap().visited(), (std::map<std::string, std::uint32_t>{{"cave", 2}, {"deep", 8}}));
    EXPECT_EQ(game::minimap().current_name(), "cave");
    EXPECT_EQ(game::minimap().current_room(), 33);
    ASSERT_NE(s.current_level, nullptr);
    EXPECT_EQ(s.current_level, get_level("cave/r"));
    EXPECT_EQ(s.collision_map, s.current_level->primary_map.get());
    // The map is 60 x 40 tiles; from the view at (64, 32) the margins of 320 x
    // 240 pixels reach to column 32 and row 23, those of 640 x 480 to 42 and 31.
    EXPECT_EQ(s.trigger_rect, (game::tile_rect{0, 0, 32, 23}));
    EXPECT_EQ(s.active_rect, (game::tile_rect{0, 0, 42, 31}));
    EXPECT_TRUE(game::game_in_progress());
}

// The level change a record of version 22 carries.
struct level_change {
    std::string level = "cave/deep";
    std::int64_t entry = 3;
};

// A savegame stream of an older version, spelled out by hand: the heroine as
// the one entity, then the record's fields up to the version (from 22, the
// level change).
std::string old_stream(std::uint32_t version, const std::string& snapshot = "", std::int64_t frame = 55,
                       std::int64_t door_timer = 9, std::int64_t overlay_countdown = 30,
                       const level_change& change = {})
{
    stream_bytes b(version, "savegame");
    b.i(1).object(1, "test_player").i(800).i(1600).i(-1); // x, y in 1/8 pixel, no flag
    b.i(frame).i(96).i(64);                               // frame, view
    b.i(1).str("PEBBLE").i(2).byte(0).str("");            // inventory
    b.str("cave/r");
    b.i(1).str("cave/r").i(1).i(4); // level flags
    b.i(1).str("chapter").i(3);     // game flags
    for (int door = 0; door < 16; ++door)
        b.i(door == 2 ? door_timer : 0);
    b.i(11).i(20).i(5).i(6); // life, mana
    if (version >= 8)
        b.i(1); // the player: the listed entity
    if (version >= 13)
        b.i(1).i(4).i(5); // one triggered cell
    if (version >= 17)
        b.str("Overlay").i(overlay_countdown);
    if (version >= 18)
        b.str("Title");
    if (version >= 19)
        b.i(1).str("deep").i(6).str("deep").i(2); // minimap
    if (version >= 20)
        b.i(0); // no bubbles
    if (version >= 22)
        b.str(change.level).i(change.entry);
    b.str(snapshot);
    return b.bytes();
}

TEST_F(SavegameTest, OlderVersionsLoadWithTheirDefaults)
{
    for (const std::uint32_t version : {7u, 12u, 16u, 17u, 18u, 19u, 20u, 21u}) {
        SCOPED_TRACE(version);
        game::reset();
        game::minimap().set_room("before", 4);
        game::state().level_title = "before";
        game::state().triggered_cells = {{9, 9}};
        game::read_savegame_content(file_content(old_stream(version)));

        const game::game_state& s = game::state();
        ASSERT_EQ(s.entities.size(), 1u);
        EXPECT_EQ(s.player.get(), s.entities.begin()->get());
        EXPECT_EQ(s.player->x(), 800);
        EXPECT_EQ(s.frame, 55);
        EXPECT_EQ(s.view_x, 96);
        EXPECT_EQ(s.door_timers[2], 9);
        EXPECT_EQ(s.life, 11);
        EXPECT_EQ(s.level_flags.at("cave/r"), std::set<std::int32_t>{4});
        EXPECT_EQ(game::player_inventory()[test::pebble].count, 2);
        EXPECT_EQ(s.triggered_cells.size(), version >= 13 ? 1u : 0u);
        EXPECT_EQ(s.overlay_text, version >= 17 ? "Overlay" : "");
        EXPECT_EQ(s.overlay_countdown, version >= 17 ? 30 : 0);
        EXPECT_EQ(game::shown_overlay() != nullptr, version >= 17);
        EXPECT_EQ(s.level_title, version >= 18 ? "Title" : "");
        if (version >= 19) {
            EXPECT_EQ(game::minimap().visited(), (std::map<std::string, std::uint32_t>{{"deep", 6}}));
            EXPECT_EQ(game::minimap().current_room(), 2);
        } else {
            EXPECT_TRUE(game::minimap().visited().empty());
            EXPECT_EQ(game::minimap().current_name(), "");
            EXPECT_EQ(game::minimap().current_room(), 0);
        }
        EXPECT_TRUE(s.speech_bubbles.empty());
        EXPECT_EQ(s.pending_level_name, "") << "no level change";
        EXPECT_FALSE(s.pending_change_loaded);
        EXPECT_TRUE(game::game_in_progress());
    }
}

// A game saved at a level change carries the change, and only such a game is
// of version 22: the record spelled out byte by byte loads with the change
// pending, to be made at its first tick, and the game's writer lays out the
// same bytes; a game without one is written as version 20, byte for byte as
// before the version existed. A save point carries its change too ("Try
// again").
TEST_F(SavegameTest, AGameSavedAtALevelChangeCarriesItAndIsAloneOfVersion22)
{
    for (const std::uint32_t version : {20u, 22u}) {
        SCOPED_TRACE(version);
        game::reset();
        const std::string stream = old_stream(version);
        game::read_savegame_content(file_content(stream));
        ASSERT_TRUE(game::game_in_progress());
        const game::game_state& s = game::state();
        EXPECT_EQ(s.current_level_name, "cave/r") << "in the room left";
        EXPECT_EQ(s.pending_level_name, version == 22 ? "cave/deep" : "");
        EXPECT_EQ(s.pending_entry, version == 22 ? 3 : 0);
        EXPECT_EQ(s.pending_change_loaded, version == 22);
        EXPECT_EQ(game::carries_level_change(), version == 22);
        EXPECT_EQ(saved_stream(), stream) << "written as it was spelled out";
    }

    // The save point taken with the change pending, and "Try again" to it.
    game::reset();
    start_game("Doorway");
    game::request_level_change("cave/deep", 7);
    ASSERT_EQ(game::take_snapshot(), game::save_result::saved);
    const std::string file = read_file(file_of("Doorway").string());
    EXPECT_EQ(file.substr(4, 16), std::string("tessarinvale\0\0\0\x16", 16));
    game::state().pending_level_name.clear();
    game::restore_snapshot();
    EXPECT_EQ(game::state().pending_level_name, "cave/deep");
    EXPECT_EQ(game::state().pending_entry, 7);
    EXPECT_TRUE(game::state().pending_change_loaded);
    game::reset();
    ASSERT_NO_THROW(game::read_savegame("Doorway"));
    EXPECT_EQ(game::state().pending_level_name, "cave/deep");
    game::state().pending_level_name.clear();
    game::restore_snapshot();
    EXPECT_EQ(game::state().pending_level_name, "cave/deep") << "the save point's";
}

// The level change a savegame carries is one the game could have made: a
// level's name within the data and the bound the game keeps names to, and
// an entry of the numbers a script gives. A change the game asked for to a
// name that names no level is not carried (made, it would end the game as
// it stands at the door: the game without it); its game is written without
// it, as version 20. A record with another change is refused with the
// field's refusal, and the file stays as it was.
TEST_F(SavegameTest, ASavegamesLevelChangeIsOneTheGameCouldHaveMade)
{
    const std::string longest = "cave/" + std::string(max_kept_name_bytes - 5, 'n');
    const struct {
        const char* what;
        level_change change;
        // Empty: a change the game makes, which it carries and loads.
        const char* refusal;
    } cases[] = {
        {"a room's first entry", {"cave/r", 0}, ""},
        {"an overland entry of 12 bits", {"cave/r", 0xFFF}, ""},
        {"the largest entry a script gives", {"cave/r", INT32_MAX}, ""},
        {"an entry below 0", {"cave/r", -1}, ""},
        {"the longest name", {longest, 1}, ""},
        {"a longer name", {longest + "n", 1}, "pending level name too long"},
        {"no room", {"cave", 1}, "illegal pending level name"},
        {"no name", {"", 1}, "illegal pending level name"},
        {"a name out of the data's folder", {"../cave/r", 1}, "illegal pending level name"},
        {"an absolute name", {"/cave/r", 1}, "illegal pending level name"},
        {"an entry past 32 bits", {"cave/r", std::int64_t{1} << 31}, "level entry out of range"},
        {"an entry below 32 bits", {"cave/r", -(std::int64_t{1} << 31) - 1}, "level entry out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool made = !*c.refusal;
        // The game asked for the change (a script may ask for any entry of
        // its numbers): saved with it, or without it.
        if (c.change.entry == static_cast<std::int32_t>(c.change.entry)) {
            game::reset();
            start_game("Doorway");
            game::request_level_change(c.change.level, static_cast<std::int32_t>(c.change.entry));
            ASSERT_EQ(game::auto_save(), game::save_result::saved);
            const std::string saved = read_file(file_of("Doorway").string());
            EXPECT_EQ(saved[4 + 15], made ? 22 : 20);
            game::reset();
            ASSERT_NO_THROW(game::read_savegame("Doorway"));
            EXPECT_EQ(game::state().pending_level_name, made ? c.change.level : "");
            EXPECT_EQ(file_content(saved_stream()), saved) << "loaded to another game";
        }

        // The record spelled out with the change.
        game::reset();
        const std::string content = file_content(old_stream(22, "", 55, 9, 30, c.change));
        write_file(file_of("Doorway"), content);
        std::string error;
        try {
            game::read_savegame("Doorway");
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.refusal);
        EXPECT_EQ(game::game_in_progress(), made);
        EXPECT_EQ(read_file(file_of("Doorway").string()), content) << "the file changed";
    }
}

TEST_F(SavegameTest, TheRecordsCountsOfTicksAreNeverNegativeAndTheOverlayTakesAnyCountdown)
{
    // The frame counter and the door timers only count up from 0 or down to
    // 0: the frame to the largest count of ticks, which leaves as many ticks
    // again before counting on would overflow, a door from the 32 ticks it
    // stands open. The overlay's countdown drives nothing but
    // the text: below 0 it stays for ever, and any number is read. (Any
    // countdown but one from 0 up was refused once, so that a game showing a
    // text for ever wrote savegames it could not load.)
    constexpr std::int64_t most = std::int64_t{1} << 30;
    const struct {
        std::int64_t frame, door_timer, countdown;
        const char* error;
    } rows[] = {
        {most, 32, most, ""},
        {55, 9, -1, ""},
        {55, 9, -2147483648LL, ""},
        {55, 9, 2147483647, ""},
        {-1, 9, 30, "game frame out of range"},
        {2147483647, 9, 30, "game frame out of range"},
        {55, -1, 30, "door timer out of range"},
        {55, 33, 30, "door timer out of range"},
        {55, most, 30, "door timer out of range"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.error);
        SCOPED_TRACE(r.countdown);
        game::reset();
        std::string error;
        try {
            game::read_savegame_content(file_content(old_stream(20, "", r.frame, r.door_timer, r.countdown)));
        } catch (const deserializer::error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, r.error);
        EXPECT_EQ(game::game_in_progress(), !*r.error);
        if (!*r.error) {
            EXPECT_EQ(game::state().overlay_countdown, r.countdown);
            EXPECT_NE(game::shown_overlay(), nullptr);
        }
    }
}

// A savegame stream of version 20, as the game writes one whose records do
// not nest deeper, of one listed entity, the object of code 1:
// `fields` writes its record after the class id and the entity part (x 800, y
// 1600, no flag); `player` makes it the player, else a "test_player" listed
// after it (code 2) is. The game's own fields are the
// given frame, door timer 2 and overlay countdown; `bubble` writes one speech
// bubble's record, or there is none.
std::string one_entity_stream(const std::string& class_id, bool player,
                              const std::function<void(stream_bytes&)>& fields, std::int64_t frame = 55,
                              std::int64_t door_timer = 9, std::int64_t overlay_countdown = 30,
                              const std::function<void(stream_bytes&)>& bubble = {})
{
    stream_bytes b(nested_version, "savegame");
    b.i(player ? 1 : 2).object(1, class_id).i(800).i(1600).i(-1);
    fields(b);
    if (!player) // a heroine beside it
        b.object(2, "test_player").i(8).i(8).i(-1);
    b.i(frame).i(96).i(64);
    b.i(0).str("");            // no items, no second ring
    b.str("cave/r").i(0).i(0); // the level, no level flags, no game flags
    for (int door = 0; door < 16; ++door)
        b.i(door == 2 ? door_timer : 0);
    b.i(11).i(20).i(5).i(6); // life, mana
    b.i(player ? 1 : 2);     // the player
    b.i(0);                  // no triggered cells
    b.str("Overlay").i(overlay_countdown);
    b.str("Title");
    b.i(0).str("").i(0); // the minimap: nothing visited
    if (bubble)
        bubble(b.i(1));
    else
        b.i(0);
    b.str(""); // no snapshot
    return b.bytes();
}

TEST_F(SavegameTest, EveryBoundedFieldRoundTripsAtTheExtremesTheGameMakes)
{
    // Each value a savegame reader checks, at the lowest and the highest value
    // the game can give it: read, then saved again to the same bytes. Counts
    // that count on without end stop short of max_ticks (game::next_tick);
    // the others stay within what their code makes (game_bounds.hpp): a fire
    // rises to 121 pixels, growing by -12 to 11; a beam grows for 63 ticks by
    // 32 pixels at most; the launchers nothing of the game calls hold a bolt's
    // power and a cloud's size to the screen's width.
    archive.put("monsters/keeper.txt", "width 10\n");
    constexpr std::int64_t ticks = max_ticks - 1;
    using stream_of = std::function<std::string(std::int64_t)>;
    // The heroine: the creature part (effect, countdown, radiance), then speed
    // x and y, posture, its ticks, facing, spell, charge limit, beam length,
    // ticks under water, cast ticks, cast phase, aim.
    const std::vector<std::int64_t> heroine = {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    const auto heroine_fields = [heroine](stream_bytes& b) {
        for (const std::int64_t n : heroine)
            b.i(n);
    };
    const auto game_field = [heroine_fields](int k) -> stream_of {
        return [=](std::int64_t v) {
            return one_entity_stream("player", true, heroine_fields, k == 0 ? v : 55, k == 1 ? v : 9, k == 2 ? v : 30);
        };
    };
    // The numbers of a record, the k-th replaced by the value.
    const auto numbers = [](const char* class_id, bool player, std::vector<std::int64_t> n,
                            std::size_t k) -> stream_of {
        return [=](std::int64_t v) {
            std::vector<std::int64_t> with = n;
            with.at(k) = v;
            return one_entity_stream(class_id, player, [&](stream_bytes& b) {
                for (const std::int64_t x : with)
                    b.i(x);
            });
        };
    };
    const auto monster = [](bool drowning) -> stream_of {
        return [drowning](std::int64_t v) {
            return one_entity_stream("monster", false, [&](stream_bytes& b) {
                b.i(0).i(0).i(0).str("keeper").i(5).i(5).i(0).i(0); // creature, kind, hp, max hp, dir, dy
                b.i(drowning ? 0 : v).i(0).i(0);                    // state, frame, speed
                b.i(0).i(0).i(0).i(0);                              // aux values: numbers
                b.i(drowning ? v : 0);
            });
        };
    };
    const auto particle_age = [](std::int64_t v) {
        return one_entity_stream("particle", false, [&](stream_bytes& b) { b.str("steady").i(1).i(-1).i(v).i(0); });
    };
    const auto lightning = [](bool age) -> stream_of {
        return [age](std::int64_t v) {
            return one_entity_stream("lightning", false, [&](stream_bytes& b) {
                b.i(2).i(age ? 6 : v).i(1).i(800).i(0).i(age ? v : 0).byte(0);
            });
        };
    };
    const auto door_ticks = [](std::int64_t v) {
        return one_entity_stream("door", false,
                                 [&](stream_bytes& b) { b.str("door").i(3).byte(1).str("a").i(0).str("b").i(v); });
    };
    // A bubble of the listed entity with two answers: phase, counter, answer.
    const auto bubble = [heroine_fields](int k) -> stream_of {
        return [=](std::int64_t v) {
            return one_entity_stream("player", true, heroine_fields, 55, 9, 30, [&](stream_bytes& b) {
                b.str("Hi").i(1).i(0).i(0).i(0).i(-40); // text, speaker, no listener, notify, offsets
                b.i(k == 0 ? v : 1).i(k == 1 ? v : 0).i(0xFFFFFF).byte(0).byte(1);
                b.i(2).str("Yes").str("No").i(k == 2 ? v : 0);
            });
        };
    };
    const struct {
        const char* what;
        std::int64_t low, high;
        stream_of stream;
    } fields[] = {
        {"game frame", 0, ticks, game_field(0)},
        {"door timer", 0, 32, game_field(1)},
        {"overlay countdown", INT32_MIN, INT32_MAX, game_field(2)},
        {"heroine speed x", -56, 56, numbers("player", true, heroine, 3)},
        {"heroine speed y", -70, 128, numbers("player", true, heroine, 4)},
        {"heroine posture", Player::standing, Player::landing, numbers("player", true, heroine, 5)},
        {"heroine posture ticks", 0, ticks, numbers("player", true, heroine, 6)},
        {"heroine facing", 2, 6, numbers("player", true, heroine, 7)},
        {"heroine spell", Player::frost, Player::dark_bolt, numbers("player", true, heroine, 8)},
        {"heroine beam length", 0, 5119 + 32, numbers("player", true, heroine, 10)},
        {"heroine ticks under water", 0, 32, numbers("player", true, heroine, 11)},
        {"heroine cast ticks", 0, ticks, numbers("player", true, heroine, 12)},
        {"heroine cast phase", Player::idle, Player::recovering, numbers("player", true, heroine, 13)},
        {"heroine aim", 0, 3, numbers("player", true, heroine, 14)},
        {"monster state", 0, 15, monster(false)},
        {"monster ticks in water", 0, 32, monster(true)},
        {"overland direction", 0, 7, numbers("overland_player", true, {0, 0, 0}, 0)},
        {"overland travel", travel_walking, travel_dismounting, numbers("overland_player", true, {0, 0, 0}, 1)},
        {"overland travel ticks", 0, 31, numbers("overland_player", true, {0, 3, 0}, 2)},
        {"particle age", 0, ticks, particle_age},
        {"door open ticks", 0, 0, door_ticks},
        {"fire height", 1, 121, numbers("fire_attack", false, {1, 1, 2, 0}, 0)},
        {"fire growth", -12, 11, numbers("fire_attack", false, {1, 1, 2, 0}, 1)},
        {"fire direction", 2, 6, numbers("fire_attack", false, {1, 1, 2, 0}, 2)},
        {"fire age", 0, ticks, numbers("fire_attack", false, {1, 1, 2, 0}, 3)},
        {"beam kind", 0, 1, numbers("beam", false, {0, 2, 0, 16}, 0)},
        {"beam direction", 0, 6, numbers("beam", false, {0, 2, 0, 16}, 1)},
        {"beam age", 0, 63, numbers("beam", false, {0, 2, 0, 16}, 2)},
        {"beam length", 16, 16 + 63 * 32, numbers("beam", false, {0, 2, 0, 16}, 3)},
        {"lightning power", 1, 40, lightning(false)},
        {"lightning age", 0, ticks, lightning(true)},
        {"cloud age", 0, ticks, numbers("cloud", false, {0, 3}, 0)},
        {"cloud size", 0, 36, numbers("cloud", false, {0, 3}, 1)},
        {"speech bubble phase", 0, 2, bubble(0)},
        {"speech bubble counter", 0, ticks, bubble(1)},
        {"speech bubble answer", 0, 1, bubble(2)},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.what);
        for (const std::int64_t v : {f.low, f.high}) {
            SCOPED_TRACE(v);
            const std::string stream = f.stream(v);
            game::reset();
            ASSERT_NO_THROW(game::read_savegame_content(file_content(stream)));
            EXPECT_EQ(saved_stream(), stream);
        }
    }
}

TEST_F(SavegameTest, ATextShownForEverIsSavedLoadedAndTriedAgain)
{
    // set_overlay_text("...", -1) shows the text until another replaces it;
    // a countdown of 2147483647 is as good as for ever.
    for (const std::int32_t countdown : {-1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(countdown);
        game::reset();
        start_game("Ever");
        game::set_overlay_text("Forever", countdown);
        game::take_snapshot();
        ASSERT_EQ(game::auto_save(), game::save_result::saved);
        game::reset();
        ASSERT_NO_THROW(game::read_savegame("Ever"));
        EXPECT_EQ(game::state().overlay_text, "Forever");
        EXPECT_EQ(game::state().overlay_countdown, countdown);
        // "Try again".
        game::state().life = 0;
        game::restore_snapshot();
        EXPECT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::state().overlay_countdown, countdown);
    }
}

TEST(SavegameTicks, CountsOfTicksTurnWithinWhatASavegameHolds)
{
    constexpr std::int32_t most = max_ticks;
    const struct {
        std::int32_t ticks, next;
    } rows[] = {
        {0, 1}, {7, 8}, {most - 2, most - 1}, {most - 1, 0}, {most, 0}, {-1, 0}, {INT32_MAX, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(game::next_tick(r.ticks), r.next) << r.ticks;
    // What comes every 8 ticks keeps its rhythm across the turn.
    std::vector<int> periodic;
    std::int32_t t = most - 20;
    for (int step = 0; step < 40; ++step, t = game::next_tick(t))
        if (t % 8 == 0)
            periodic.push_back(step);
    EXPECT_THAT(periodic, ElementsAre(4, 12, 20, 28, 36));
}

// Damaged files and records

// Loads the file content under the name "Dry Run" and returns the error's text.
std::string load_failure(const std::string& content)
{
    write_file(user_data_dir() / game::savegame_file_name("Dry Run"), content);
    try {
        game::read_savegame("Dry Run");
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<loaded>";
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A record that names what the data lacks (a kind, an item, a monster's
// description) or a figure outside its table is the decoder's error, naming
// the class and the fault, whichever reader finds it: no other exception
// leaves the decoder, whose callers (the fuzz target, Try again's check of a
// snapshot) let only its own pass. Each record spelled out field by field.
TEST_F(SavegameTest, ARecordNamingWhatTheDataLacksIsTheDecodersError)
{
    const auto entity_part = [](test::stream_bytes& b) { b.i(40).i(50).i(-1); };
    const struct {
        const char* what;
        std::string stream;
        const char* error;
    } cases[] = {
        {"a missile's kind",
         [&] {
             test::stream_bytes b(21, "savegame");
             b.object(1, "missile");
             entity_part(b);
             return b.i(1).i(2).str("SNOWBALL").i(0).bytes();
         }(),
         "Invalid missile record: Illegal missile name: 'SNOWBALL'"},
        {"a missile's kind by its index (version 13)",
         [&] {
             test::stream_bytes b(13, "savegame");
             b.object(1, "missile");
             entity_part(b);
             return b.i(1).i(2).i(7).i(0).bytes();
         }(),
         "Invalid missile record: Illegal missile name: '7'"},
        {"a particle's kind",
         [&] {
             test::stream_bytes b(21, "savegame");
             b.object(1, "particle");
             entity_part(b);
             return b.str("smoke").i(0).i(0).i(0).i(0).bytes();
         }(),
         "Invalid particle record: Illegal particle type: 'smoke'"},
        {"a dropped item",
         [&] {
             test::stream_bytes b(21, "savegame");
             b.object(1, "inventory_object");
             entity_part(b);
             return b.str("TRINKEX").i(1).i(0).i(0).bytes();
         }(),
         "Invalid inventory_object record: Illegal item name: 'TRINKEX'"},
        {"a monster's description",
         [&] {
             test::stream_bytes b(21, "savegame");
             b.object(1, "monster");
             entity_part(b);
             return b.i(0).i(0).i(0).str("ghost").bytes();
         }(),
         "Invalid monster record: Unable to find file 'monsters/ghost.txt'."},
        {"a dropped item inside a list, whose record nests (version 20)",
         [&] {
             test::stream_bytes b(20, "savegame");
             b.object(1, "list_object").i(1).object(2, "inventory_object");
             entity_part(b);
             return b.str("TRINKEX").i(1).i(0).i(0).bytes();
         }(),
         "Invalid inventory_object record: Illegal item name: 'TRINKEX'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        corvane::test::log_capture sink;
        deserializer in(c.stream, "savegame");
        try {
            in.read_value();
            ADD_FAILURE() << "read";
        } catch (const deserializer::error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }

    // The game's loader refuses such a game with the fault, and no game starts.
    start_game("Good One");
    game::add_object(entity_ref(new Missile("PLAIN", 1, 2, 3, 4, 0)));
    game::take_snapshot();
    game::state().game_name = "Before";
    EXPECT_EQ(load_failure(file_content(replaced(saved_stream(), "PLAIN", "PLAIX"))),
              "Invalid missile record: Illegal missile name: 'PLAIX'");
    EXPECT_FALSE(game::game_in_progress());
    EXPECT_EQ(game::state().game_name, "Before");
}

TEST_F(SavegameTest, DamagedFilesLoadNoGameAndKeepTheName)
{
    // A good savegame of every entity class whose names the cases damage.
    start_game("Good One");
    game::add_object(entity_ref(new Corpse(40, 50, 0, 0, appearance("beast", 0, 0), -1)));
    game::add_object(entity_ref(new Missile("PLAIN", 1, 2, 3, 4, 0)));
    game::add_object(make_particle("steady", 5, 6, 0, 0, {}));
    game::add_object(entity_ref(new InventoryObject(1, 2, -1, "TRINKET", 1, 0, 0)));
    game::take_snapshot();
    const std::string good = saved_stream();
    const std::string good_snapshot = game::state().snapshot;

    std::string bad_snapshot = good;
    bad_snapshot.replace(bad_snapshot.size() - good_snapshot.size(), good_snapshot.size(),
                         replaced(good_snapshot, "steady", "steadx"));
    const struct {
        const char* what;
        std::string content;
        const char* error;
    } cases[] = {
        {"empty file", "", "Error reading savegame file"},
        {"count beyond the file", file_content(good).substr(0, 100), "Error reading savegame file"},
        {"bad header", file_content(replaced(good, "tessarinvale", "tessarinvali")), "missing serialization header"},
        {"a snapshot's stream id", file_content(replaced(good, "savegame", "snapshot")), "serialization id mismatch"},
        {"cut short", file_content(good.substr(0, good.size() - 3)), "deserialization past end of stream"},
        {"unknown class", file_content(replaced(good, "corpse", "corpsx")), "invalid class id"},
        {"unknown missile", file_content(replaced(good, "PLAIN", "PLAIX")), "Illegal missile name: 'PLAIX'"},
        {"unknown particle", file_content(replaced(good, "steady", "steadx")), "Illegal particle type: 'steadx'"},
        {"unknown item", file_content(replaced(good, "TRINKET", "TRINKEX")), "Illegal item name: 'TRINKEX'"},
        {"a level that leaves the archive", file_content(replaced(good, "cave/r", "../c/r")), "illegal level name"},
        {"a level without a room part", file_content(replaced(good, "cave/r", "cave_r")), "level does not exist"},
        {"a missing area", file_content(replaced(good, "cave/r", "cove/r")), "file not found"},
        {"a damaged snapshot", file_content(bad_snapshot), "Illegal particle type: 'steadx'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::state().game_name = "Before";
        game::state().game_over = false;
        EXPECT_THAT(load_failure(c.content), HasSubstr(c.error));
        EXPECT_FALSE(game::game_in_progress());
        EXPECT_TRUE(game::state().entities.empty());
        EXPECT_EQ(game::state().game_name, "Before");
    }
    EXPECT_EQ(load_failure(file_content(good)), "<loaded>");
    EXPECT_EQ(game::state().game_name, "Dry Run");

    game::state().game_name = "Before";
    try {
        game::read_savegame("Nobody");
        ADD_FAILURE() << "a missing file loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to open savegame file for reading");
    }
    EXPECT_FALSE(game::game_in_progress());
    EXPECT_EQ(game::state().game_name, "Before");
    EXPECT_THROW(game::load_game("-x.tessarinvale_savegame"), std::runtime_error);
}

// Texts from savegames and data files go into the logs as values: a name
// holding a line break writes no line that looks like the program's own, and
// one holding the console's escape sends it nothing.
TEST_F(SavegameTest, TextsFromSavegamesAndDataStayOnTheirLogLine)
{
    start_game("Good One");
    game::add_object(entity_ref(new InventoryObject(1, 2, -1, "TRINKET", 1, 0, 0)));
    game::take_snapshot();
    const std::string good = saved_stream();
    const std::string snapshot = game::state().snapshot;
    const auto load = [](const std::string& stream) {
        EXPECT_ANY_THROW(game::read_savegame_content(file_content(stream)));
    };
    const auto run = [](const std::string& source) { test::run_game_script(source); };
    archive.put("areas/odd.txt", "room r:\n    layer room primary\n    music \"x\\n[err] y\"\n");
    archive.put("monsters/imp.txt", "on init:\n    player_receive(\"GEM\\n[err] z\")\n");
    const struct {
        const char* what;
        std::function<void()> cause;
        const char* logged; // within one line
    } cases[] = {
        {"an item named in a savegame's snapshot",
         [&] {
             game::state().snapshot = replaced(snapshot, "TRINKET", "T\n[x] Z");
             game::restore_snapshot();
         },
         "Unable to restore the snapshot: Invalid inventory_object record: Illegal item name: 'T\\n[x] Z'"},
        {"a level named in a savegame", [&] { load(replaced(good, "cave/r", "ca\n[x]")); },
         "Level does not exist: 'ca\\n[x]'"},
        {"a level entered", [] { game::enter_level("cave\x1b[2J", 0); }, "No level 'cave\\x1b[2J' to enter"},
        {"a file name", [] { get_tile_map("m\n[x]"); }, "Unable to find file 'maps/m\\n[x].quorvin_map'."},
        {"a script's text", [&] { run("log(\"one\\n[err] two\")\n"); }, "one\\n[err] two"},
        {"a string in an area file", [] { get_level("odd/r"); }, "STRING ('x\\n[err] y')"},
        {"a monster's script", [] { create_monster(0, 0, "imp", value()); }, "Illegal item name: 'GEM\\n[err] z'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        corvane::test::log_capture log;
        c.cause();
        EXPECT_EQ(log.count(c.logged), 1);
        for (const auto& [level, line] : log.lines())
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    }
}

TEST_F(SavegameTest, WhatIsNoRegularFileOfAtMostTheBoundIsRefusedAtOnce)
{
    // Both ways a savegame is opened (by its game's name from the play menu,
    // by its file's name from the command line). Opening a FIFO would wait for
    // a writer for good, and /dev/zero would be read until memory runs out:
    // the child that loads is given up on long after a prompt refusal.
    start_game("Good");
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    game::reset();
    const bfs::path good = file_of("Good");
    const bfs::path file = file_of("Odd");
    const struct {
        const char* what;
        std::function<void()> make;
        const char* error; // empty: loads
    } rows[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "Unable to open savegame file for reading: not a regular file"},
        {"a link to /dev/zero", [&] { bfs::create_symlink("/dev/zero", file); },
         "Unable to open savegame file for reading: not a regular file"},
        {"a folder", [&] { bfs::create_directory(file); },
         "Unable to open savegame file for reading: not a regular file"},
        {"one byte over the bound",
         [&] {
             write_file(file, read_file(good));
             bfs::resize_file(file, game::max_savegame_file_size + 1);
         },
         "Error reading savegame file: larger than 203423744 bytes"},
        {"the bound",
         [&] {
             write_file(file, read_file(good));
             bfs::resize_file(file, game::max_savegame_file_size);
         },
         ""},
        {"a link to a savegame", [&] { bfs::create_symlink(good, file); }, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        bfs::remove(file);
        r.make();
        const int status = corvane::test::run_in_child(
            [&] {
                for (const bool by_file_name : {false, true}) {
                    std::string error;
                    try {
                        if (by_file_name)
                            game::load_game(file.filename().string());
                        else
                            game::read_savegame("Odd");
                    } catch (const std::exception& e) {
                        error = e.what();
                    }
                    corvane::test::require_eq(error, r.error, "the error");
                    corvane::test::require(game::game_in_progress() == !*r.error, "a game in progress after a load");
                    game::reset();
                }
            },
            std::chrono::seconds(60));
        EXPECT_EQ(status, 0) << "-1: still loading after a minute";
    }
}

// A record of one listed object of the class, spelled out by hand, with the
// given player reference after it, and the bytes of its bubble list (none
// when empty).
std::string record_listing(const std::string& listed, int player_code, const std::string& bubbles = "")
{
    stream_bytes b(20, "savegame");
    b.i(1);
    if (listed == "none")
        b.i(0);
    else if (listed == "string")
        b.object(1, "string_object").str("text");
    else
        b.object(1, "test_player").i(8).i(8).i(-1);
    b.i(0).i(0).i(0).i(0).str("").str("cave/r").i(0).i(0);
    for (int door = 0; door < 16; ++door)
        b.i(0);
    b.i(1).i(1).i(1).i(1);
    if (player_code == 2)
        b.object(2, "corpse").i(0).i(0).i(-1).i(0).i(0).str("beast").i(0);
    else
        b.i(player_code);
    b.i(0).str("").i(0).str("").i(0).str("").i(0);
    if (bubbles.empty())
        b.i(0);
    else
        b.raw(bubbles);
    b.str("");
    return b.bytes();
}

TEST_F(SavegameTest, RecordsAreCheckedBeforeTheGameChanges)
{
    const struct {
        const char* what;
        std::string stream;
        const char* error;
    } cases[] = {
        {"a listed string", record_listing("string", 0), "deserialized object has incorrect type"},
        {"a listed nothing", record_listing("none", 0), "deserialized object has incorrect type"},
        {"a corpse as the player", record_listing("player", 2), "deserialized object has incorrect type"},
        {"a player reference past the table", record_listing("player", 3), "illegal object code"},
        {"no player, the heroine listed", record_listing("player", 0), "no player in the game"},
        {"the good record", record_listing("player", 1), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        game::state().frame = 99;
        std::string error;
        try {
            deserializer in(c.stream, "savegame");
            game::deserialize_state(in);
        } catch (const deserializer::error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(game::state().frame, *c.error ? 99 : 0) << "the game changed";
    }
}

// The parts of a game-state record, each written with the serializer's own
// primitives as the game's writer lays it out (a heroine "test_player" of code
// 1, in "cave/r", nothing else). A case replaces a part to write what the
// game's writer refuses to write.
struct record_parts {
    using part = std::function<void(serializer&)>;
    using part_with_heroine = std::function<void(serializer&, const entity_ref&)>;
    part_with_heroine entities = [](serializer& out, const entity_ref& heroine) {
        out.write_size(1);
        out.write_object(heroine);
    };
    part inventory = [](serializer& out) {
        out.write_size(0);
        out.write_string("");
    };
    part level_name = [](serializer& out) { out.write_string("cave/r"); };
    part level_flags = [](serializer& out) { out.write_size(0); };
    part game_flags = [](serializer& out) { out.write_size(0); };
    part door_timers = [](serializer& out) {
        for (int door = 0; door < door_count; ++door)
            out.write_int(0);
    };
    part triggered_cells = [](serializer& out) { out.write_size(0); };
    // The overlay text and its countdown, the level title.
    part texts = [](serializer& out) {
        out.write_string("");
        out.write_int(0);
        out.write_string("");
    };
    part minimap = [](serializer& out) {
        out.write_size(0);
        out.write_string("");
        out.write_int(0);
    };
    part_with_heroine bubbles = [](serializer& out, const entity_ref&) { out.write_size(0); };
};

std::string record_of(const record_parts& p)
{
    const entity_ref heroine(new test::test_player(100, 200));
    std::string bytes;
    serializer out(bytes, "savegame");
    p.entities(out, heroine);
    for (const std::int32_t n : {0, 0, 0}) // frame, view
        out.write_int(n);
    p.inventory(out);
    p.level_name(out);
    p.level_flags(out);
    p.game_flags(out);
    p.door_timers(out);
    for (const std::int32_t n : {20, 20, 0, 0}) // life, mana
        out.write_int(n);
    out.write_object(heroine);
    p.triggered_cells(out);
    p.texts(out);
    p.minimap(out);
    p.bubbles(out, heroine);
    out.write_string(""); // no snapshot
    return bytes;
}

// The record with one part replaced.
std::string record_with(const std::function<void(record_parts&)>& change)
{
    record_parts p;
    change(p);
    return record_of(p);
}

// A new object's reference (its code, its class id), then its entity part:
// at pixel (100, 200), no flag.
void new_entity(serializer& out, std::size_t code, const char* class_id)
{
    out.write_size(code);
    out.write_string(class_id);
    for (const std::int32_t n : {800, 1600, -1})
        out.write_int(n);
}

// The heroine and, as the entity of code 2, a monster "keeper" named by
// `name` whose first aux value is a list of `items` zeros (the object of code 3).
record_parts::part_with_heroine heroine_and_monster(std::string name, std::size_t items)
{
    return [name, items](serializer& out, const entity_ref& heroine) {
        out.write_size(2);
        out.write_object(heroine);
        new_entity(out, 2, "monster");
        for (const std::int32_t n : {0, 0, 0}) // effect, countdown, radiance
            out.write_int(n);
        out.write_string(name);
        for (const std::int32_t n : {5, 5, 1, 0, 0, 0, 0}) // hp, max hp, dir, dy, state, frame, speed
            out.write_int(n);
        out.write_size(3); // aux0: the list, whose record follows the monster's
        out.write_string("list_object");
        out.write_value(value(0)); // aux1
        out.write_int(0);          // ticks in water
        out.write_size(items);
        for (std::size_t i = 0; i < items; ++i)
            out.write_value(value(0));
    };
}

// A speech bubble of the heroine written field by field: words, speaker, no
// listener, notify value, offsets, phase, counter, colour, dismissed, auto
// close, the answers, the first answer.
void bubble_record(serializer& out, const std::string& words, const std::vector<std::string>& answers)
{
    out.write_string(words);
    out.write_size(1);
    out.write_size(0);
    for (const std::int32_t n : {0, 0, -40, 1, 0, 0xFFFFFF})
        out.write_int(n);
    out.write_bool(false);
    out.write_bool(false);
    out.write_size(answers.size());
    for (const std::string& answer : answers)
        out.write_string(answer);
    out.write_int(0);
}

// The items of a list in the aux0 of a monster "keeper" beside the heroine
// when the record holds all of the account that it may: each of the three
// objects at its class's size, with what it keeps (the monster its name, the
// list its items).
std::size_t most_list_items()
{
    const std::size_t others = find_class_by_id("test_player")->size + find_class_by_id("monster")->size +
                               std::string("keeper").size() + sizeof(list_object);
    return (record_script_memory.most - others) / sizeof(value);
}

// A savegame is outside input: a load takes what the running game could have
// written and nothing more. The table holds the game's bounds (game_bounds.hpp)
// of what a savegame keeps. For each: a game made by the game's own code at
// the bound (its makers holding what they make to it, the test under no script
// limit) saves, and loads to the same game; a game past the bound, where its
// maker is gone round, fails to save with the bound's refusal and leaves the
// last good savegame as it was; and a record past the bound, written with the
// serializer's primitives, is refused by the load with the refusal and the
// file stays byte for byte as it was.
TEST_F(SavegameTest, ALoadTakesOnlyWhatTheGameCouldHaveWritten)
{
    constexpr auto string = std::size_t(script_string_bytes);
    constexpr auto most_answers = std::size_t(script_string_bytes / answer_item_bytes);
    archive.put("monsters/keeper.txt", "width 10\n");
    const std::string longest_name(max_kept_name_bytes, 'n');
    const std::string longer_name(max_kept_name_bytes + 1, 'n');
    // A room whose level's name is as long as the game keeps.
    const std::string long_room(max_kept_name_bytes - 5, 'r');
    archive.put("areas/long.txt", "room " + long_room + ":\n    layer room primary\n");
    game::game_state& s = game::state();
    const auto bubble = [](std::string words, std::vector<std::string> answers) {
        game::state().speech_bubbles.push_back(std::make_shared<speech_bubble>(
            game::player(), 0, -40, std::move(words), 0xFFFFFF, false, entity_ref(), 0, std::move(answers)));
    };
    const auto level_flags = [](std::int32_t n) {
        for (std::int32_t i = 0; i < n; ++i)
            game::set_level_flag(i, true);
    };
    const auto flagged_levels = [](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            game::state().current_level_name = "cave/" + std::to_string(i);
            game::set_level_flag(1, true);
        }
        game::state().current_level_name = "cave/r";
    };
    const auto game_flags = [](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            game::game_flag("f" + std::to_string(i)) = 1;
    };
    const auto cells = [](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            game::state().triggered_cells.emplace(int(i % 60), int(i / 60));
    };
    const auto monster_holding = [](std::size_t items) {
        value_vector list;
        list.reserve(items);
        for (std::size_t i = 0; i < items; ++i)
            list.push_back(value(0));
        // The list comes after the monster is in the world, which takes no
        // entity while the account holds more than the world's bound.
        const entity_ref m = create_monster(100, 64, "keeper", value());
        ASSERT_TRUE(game::add_object(m));
        m->set_attribute(qstring("aux0"), value(new list_object(std::move(list))));
    };
    // Entities written after the heroine, each the object of the next code.
    const auto heroine_and = [](std::size_t count, const std::function<void(serializer&, std::size_t code)>& each) {
        return [=](record_parts& p) {
            p.entities = [=](serializer& out, const entity_ref& heroine) {
                out.write_size(count + 1);
                out.write_object(heroine);
                for (std::size_t i = 0; i < count; ++i)
                    each(out, i + 2);
            };
        };
    };
    const auto boat = [](serializer& out, std::size_t) { out.write_object(make_boat(16, 16)); };
    using game_maker = std::function<void()>;
    using record_change = std::function<void(record_parts&)>;
    const struct {
        const char* what;
        game_maker at;   // the game at the bound (none: only the record is refused)
        game_maker past; // the game past the bound (none: the game cannot go round it)
        record_change past_record;
        const char* refusal;
    } bounds[] = {
        // The world
        {"entities",
         [] {
             // The heroine comes last, as she does into a level: her place was kept.
             const entity_ref heroine = game::player();
             game::clear_entities();
             for (std::size_t i = 0; i < max_entities && game::add_object(make_boat(16, 16)); ++i) {
             }
             ASSERT_EQ(game::state().entities.size(), max_entities - 1);
             ASSERT_TRUE(game::add_object(heroine));
             ASSERT_EQ(game::state().entities.size(), max_entities);
         },
         [&] {
             for (std::size_t i = 1; i <= max_entities; ++i)
                 s.entities.insert(make_boat(16, 16));
         },
         heroine_and(max_entities, boat), "too many entities"},
        // One heroine, or the overland token in her place: the game makes no
        // second, nor both at once.
        {"heroines", [] {}, [] { game::add_object(entity_ref(new test::test_player(200, 200))); },
         heroine_and(2000, [](serializer& out, std::size_t code) { new_entity(out, code, "test_player"); }),
         "more than one player"},
        {"a heroine and the overland token", [] {}, [] { game::add_object(make_overland_player(200, 200, 0, false)); },
         heroine_and(1, [](serializer& out, std::size_t) { out.write_object(make_overland_player(16, 16, 0, false)); }),
         "more than one player"},
        {"speech bubbles",
         [&] {
             for (std::size_t i = 0; i < max_speech_bubbles; ++i)
                 bubble("Hi", {});
         },
         [&] {
             for (std::size_t i = 0; i <= max_speech_bubbles; ++i)
                 bubble("Hi", {});
         },
         [](record_parts& p) {
             p.bubbles = [](serializer& out, const entity_ref&) {
                 out.write_size(max_speech_bubbles + 1);
                 for (std::size_t i = 0; i <= max_speech_bubbles; ++i)
                     bubble_record(out, "Hi", {});
             };
         },
         "too many speech bubbles"},
        {"triggered cells", [&] { cells(max_triggered_cells); }, [&] { cells(max_triggered_cells + 1); },
         [](record_parts& p) {
             p.triggered_cells = [](serializer& out) {
                 out.write_size(max_triggered_cells + 1);
                 for (std::size_t i = 0; i <= max_triggered_cells; ++i) {
                     out.write_int(std::int32_t(i % 60));
                     out.write_int(std::int32_t(i / 60));
                 }
             };
         },
         "too many triggered cells"},
        {"door timers", [] { game::start_door_timer(3); }, [&] { s.door_timers[3] = door_open_ticks + 1; },
         [](record_parts& p) {
             p.door_timers = [](serializer& out) {
                 for (int door = 0; door < door_count; ++door)
                     out.write_int(door == 3 ? door_open_ticks + 1 : 0);
             };
         },
         "door timer out of range"},
        {"a level's name", [&] { s.current_level_name = "long/" + long_room; },
         [&] { s.current_level_name = "long/" + long_room + "r"; },
         [&](record_parts& p) { p.level_name = [&](serializer& out) { out.write_string("long/" + long_room + "r"); }; },
         "level name too long"},
        // Flags and minimaps
        {"level flags", [&] { level_flags(std::int32_t(max_level_flags)); },
         [&] {
             level_flags(std::int32_t(max_level_flags));
             s.level_flags.set("cave/r", -1);
         },
         [](record_parts& p) {
             p.level_flags = [](serializer& out) {
                 out.write_size(1);
                 out.write_string("cave/r");
                 out.write_size(max_level_flags + 1);
                 for (std::size_t i = 0; i <= max_level_flags; ++i)
                     out.write_int(std::int32_t(i));
             };
         },
         "too many level flags"},
        {"levels with flags", [&] { flagged_levels(max_flagged_levels); },
         [&] {
             flagged_levels(max_flagged_levels);
             s.level_flags.set("cave/more", 1);
         },
         [](record_parts& p) {
             p.level_flags = [](serializer& out) {
                 out.write_size(max_flagged_levels + 1);
                 for (std::size_t i = 0; i <= max_flagged_levels; ++i) {
                     out.write_string("cave/" + std::to_string(i));
                     out.write_size(1);
                     out.write_int(1);
                 }
             };
         },
         "too many levels with flags"},
        {"a level without flags",
         [] {
             game::set_level_flag(4, true);
             game::set_level_flag(4, false);
             ASSERT_TRUE(game::state().level_flags.empty());
         },
         // The table of level flags keeps no level without one.
         {},
         [](record_parts& p) {
             p.level_flags = [](serializer& out) {
                 out.write_size(1);
                 out.write_string("cave/r");
                 out.write_size(0);
             };
         },
         "level without flags"},
        {"game flags", [&] { game_flags(max_game_flags); },
         [&] {
             game_flags(max_game_flags);
             s.game_flags["one more"] = 1;
         },
         [](record_parts& p) {
             p.game_flags = [](serializer& out) {
                 out.write_size(max_game_flags + 1);
                 for (std::size_t i = 0; i <= max_game_flags; ++i) {
                     out.write_string("f" + std::to_string(i));
                     out.write_int(1);
                 }
             };
         },
         "too many game flags"},
        {"a game flag's name", [&] { game::game_flag(longest_name) = 1; }, [&] { s.game_flags[longer_name] = 1; },
         [&](record_parts& p) {
             p.game_flags = [&](serializer& out) {
                 out.write_size(1);
                 out.write_string(longer_name);
                 out.write_int(1);
             };
         },
         "flag name too long"},
        {"minimaps",
         [&] {
             for (std::size_t i = 0; i <= max_minimaps; ++i)
                 game::minimap().set_room(std::to_string(i) + longest_name.substr(std::to_string(i).size()), 31);
             ASSERT_EQ(game::minimap().visited().size(), max_minimaps);
         },
         {},
         [](record_parts& p) {
             p.minimap = [](serializer& out) {
                 out.write_size(max_minimaps + 1);
                 for (std::size_t i = 0; i <= max_minimaps; ++i) {
                     out.write_string(std::to_string(i));
                     out.write_unsigned(1);
                 }
                 out.write_string("");
                 out.write_int(0);
             };
         },
         "too many minimaps"},
        {"a minimap's name",
         {},
         {},
         [&](record_parts& p) {
             p.minimap = [&](serializer& out) {
                 out.write_size(1);
                 out.write_string(longer_name);
                 out.write_unsigned(1);
                 out.write_string("");
                 out.write_int(0);
             };
         },
         "minimap name too long"},
        {"a minimap without rooms",
         {},
         {},
         [](record_parts& p) {
             p.minimap = [](serializer& out) {
                 out.write_size(1);
                 out.write_string("deep");
                 out.write_unsigned(0);
                 out.write_string("");
                 out.write_int(0);
             };
         },
         "minimap without rooms"},
        // The inventory
        {"an item's count", [] { game::player_inventory().add("PEBBLE", 5000); },
         [] { game::player_inventory()[test::pebble].count = 1000; },
         [](record_parts& p) {
             p.inventory = [](serializer& out) {
                 out.write_size(1);
                 out.write_string("PEBBLE");
                 out.write_int(1000);
                 out.write_bool(false);
                 out.write_string("");
             };
         },
         "inventory count out of range"},
        {"an item twice",
         {},
         {},
         [](record_parts& p) {
             p.inventory = [](serializer& out) {
                 out.write_size(2);
                 for (int twice = 0; twice < 2; ++twice) {
                     out.write_string("PEBBLE");
                     out.write_int(1);
                     out.write_bool(false);
                 }
                 out.write_string("");
             };
         },
         "inventory entry repeated"},
        {"more items than kinds",
         [] {
             for (int item = 0; item < test::test_item_count; ++item)
                 game::player_inventory()[item].count = 1;
         },
         {},
         [](record_parts& p) {
             p.inventory = [](serializer& out) {
                 out.write_size(test::test_item_count + 1);
                 for (int item = 0; item <= test::test_item_count; ++item) {
                     out.write_string("PEBBLE");
                     out.write_int(1);
                     out.write_bool(false);
                 }
                 out.write_string("");
             };
         },
         "too many inventory entries"},
        // Texts and the scripts' memory
        {"the overlay", [] { game::set_overlay_text(std::string(string, '\n'), 40); },
         [] { game::set_overlay_text(std::string(string + 1, '\n'), 40); },
         [](record_parts& p) {
             p.texts = [](serializer& out) {
                 out.write_string(std::string(string + 1, '\n'));
                 out.write_int(40);
                 out.write_string("");
             };
         },
         "text too long"},
        {"the level title", [&] { s.level_title = std::string(string, 'T'); },
         [&] { s.level_title = std::string(string + 1, 'T'); },
         [](record_parts& p) {
             p.texts = [](serializer& out) {
                 out.write_string("");
                 out.write_int(0);
                 out.write_string(std::string(string + 1, 'T'));
             };
         },
         "text too long"},
        {"a bubble's words",
         [&] {
             bubble(std::string(string - 5 - 2 * answer_item_bytes, 'w'), {"Yes", "No"});
         },
         [&] {
             bubble(std::string(string - 4 - 2 * answer_item_bytes, 'w'), {"Yes", "No"});
         },
         [](record_parts& p) {
             p.bubbles = [](serializer& out, const entity_ref&) {
                 out.write_size(1);
                 bubble_record(out, std::string(string - 4 - 2 * answer_item_bytes, 'w'), {"Yes", "No"});
             };
         },
         "speech bubble longer than a string"},
        {"a bubble's answers", [&] { bubble("", std::vector<std::string>(most_answers, "")); },
         [&] { bubble("", std::vector<std::string>(2'000'000, "")); },
         [](record_parts& p) {
             p.bubbles = [](serializer& out, const entity_ref&) {
                 out.write_size(1);
                 bubble_record(out, "", std::vector<std::string>(most_answers + 1, ""));
             };
         },
         "speech bubble longer than a string"},
        {"the scripts' memory", [&] { monster_holding(most_list_items()); },
         [&] { monster_holding(most_list_items() + 1); },
         [](record_parts& p) { p.entities = heroine_and_monster("keeper", most_list_items() + 1); },
         "more than the scripts' memory"},
        {"a monster's name",
         {},
         {},
         [&](record_parts& p) { p.entities = heroine_and_monster(longer_name, 0); },
         "monster name too long"},
        {"a corpse's tileset",
         [&] { game::add_object(entity_ref(new Corpse(40, 50, 0, 0, appearance(longest_name, 0, 0), -1))); },
         [&] { game::add_object(entity_ref(new Corpse(40, 50, 0, 0, appearance(longer_name, 0, 0), -1))); },
         heroine_and(1,
                     [&](serializer& out, std::size_t code) {
                         new_entity(out, code, "corpse");
                         out.write_int(0);
                         out.write_int(0);
                         out.write_string(longer_name);
                         out.write_int(0);
                     }),
         "tileset name too long"},
        // Effects: their launchers hold what they are given to the bounds.
        {"a bolt's power",
         [] { launch_lightning(100, 40, 2, 1'000'000, 1); },
         {},
         heroine_and(1,
                     [](serializer& out, std::size_t code) {
                         new_entity(out, code, "lightning");
                         for (const std::int32_t n : {2, lightning_power.hi + 1, 0, 100})
                             out.write_int(n);
                         out.write_size(0);
                         out.write_int(0);
                         out.write_bool(false);
                     }),
         "lightning power out of range"},
        {"the entities a bolt struck",
         {},
         {},
         heroine_and(1,
                     [](serializer& out, std::size_t code) {
                         new_entity(out, code, "lightning");
                         for (const std::int32_t n : {2, 1, 0, 100})
                             out.write_int(n);
                         out.write_size(lightning_struck.most + 1);
                         for (std::size_t i = 0; i <= lightning_struck.most; ++i)
                             out.write_size(1);
                         out.write_int(0);
                         out.write_bool(false);
                     }),
         "too many entities struck"},
        {"a cloud's size",
         [] { launch_cloud(40, 20, 1'000'000); },
         {},
         heroine_and(1,
                     [](serializer& out, std::size_t code) {
                         new_entity(out, code, "cloud");
                         out.write_int(0);
                         out.write_int(cloud_size.hi + 1);
                     }),
         "cloud size out of range"},
        {"a beam's length",
         {},
         {},
         heroine_and(1,
                     [](serializer& out, std::size_t code) {
                         new_entity(out, code, "beam");
                         for (const std::int32_t n : {0, 2, 0, beam_length.hi + 1})
                             out.write_int(n);
                     }),
         "beam length out of range"},
    };

    // The record of the parts as they are is a game that loads.
    ASSERT_NO_THROW(game::read_savegame_content(file_content(record_of(record_parts{}))));
    for (const auto& b : bounds) {
        SCOPED_TRACE(b.what);
        if (b.at) {
            game::reset();
            start_game("Bounds");
            b.at();
            ASSERT_EQ(game::auto_save(), game::save_result::saved);
            const std::string saved = read_file(file_of("Bounds").string());
            game::reset();
            ASSERT_NO_THROW(game::read_savegame("Bounds"));
            EXPECT_TRUE(game::game_in_progress());
            EXPECT_EQ(file_content(saved_stream()), saved) << "loaded to another game";
            EXPECT_EQ(read_file(file_of("Bounds").string()), saved) << "the file changed";
        }
        if (b.past) {
            game::reset();
            start_game("Bounds");
            ASSERT_EQ(game::auto_save(), game::save_result::saved);
            const std::string good = read_file(file_of("Bounds").string());
            b.past();
            corvane::test::log_capture log;
            EXPECT_EQ(game::auto_save(), game::save_result::failed);
            EXPECT_EQ(read_file(file_of("Bounds").string()), good) << "the last good savegame changed";
            const std::vector<std::string> errors = log.texts_from(int(log_level::error));
            EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
                return e.find(b.refusal) != std::string::npos;
            })) << "the refusal is not told";
        }
        game::reset();
        const std::string content = file_content(record_with(b.past_record));
        write_file(file_of("Bounds"), content);
        std::string error;
        try {
            game::read_savegame("Bounds");
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, b.refusal);
        EXPECT_FALSE(game::game_in_progress());
        EXPECT_EQ(read_file(file_of("Bounds").string()), content) << "the file changed";
    }
}

// Whatever a record holds of the scripts' memory account, the writer counts
// as the load does: a text an object keeps counts at its size once mended
// (each byte that is no UTF-8 read as U+FFFD, three bytes), strings as the
// names and texts of entities. For each kind of record that keeps a text: a
// game that holds the account to its bound (a monster's list fills it) with
// the text in plain bytes saves and loads; with the same number of bytes
// that are no UTF-8, whose mended size passes the bound, the writer refuses
// it and the last good file stays, or the load takes it. Never a save that
// its own load refuses.
TEST_F(SavegameTest, ATextCountsInTheAccountAsTheLoadMendsIt)
{
    archive.put("monsters/keeper.txt", "width 10\n");
    // Mended, each grows by 2 bytes for each byte, more than a list item.
    const auto text_of = [](bool bad, std::size_t n) { return std::string(n, bad ? '\xFF' : 'x'); };
    const struct {
        const char* what;
        // The record that keeps the text, made of it; null when the monster
        // keeps it (its second aux value).
        std::function<entity_ref(bool bad)> make;
    } kinds[] = {
        {"a string", [](bool) { return entity_ref(); }},
        {"a door's texts",
         [&](bool bad) { return make_door(60, 60, -1, 0, false, text_of(bad, 40), 3, text_of(bad, 24)); }},
        {"a transfer point's levels",
         [&](bool bad) {
             std::vector<level_ref> targets;
             for (int side = 0; side < 4; ++side)
                 targets.push_back({"cave/" + text_of(bad, 16), side});
             return make_transfer_point(60, 60, -1, targets, false);
         }},
        {"a corpse's tileset",
         [&](bool bad) { return entity_ref(new Corpse(60, 60, 0, 0, appearance("t" + text_of(bad, 64), 0, 0), -1)); }},
    };
    const std::size_t base = find_class_by_id("test_player")->size + find_class_by_id("monster")->size +
                             std::string("keeper").size() + sizeof(list_object);
    for (const auto& k : kinds) {
        for (const bool bad : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (bad ? ", no UTF-8" : ", plain"));
            game::reset();
            start_game("Texts");
            ASSERT_EQ(game::auto_save(), game::save_result::saved);
            const std::string good = read_file(file_of("Texts").string());
            // What the record keeps, counted as it stands.
            std::size_t kept = 0;
            value aux1(0);
            if (const entity_ref made = k.make(bad)) {
                ASSERT_TRUE(game::add_object(made));
                kept = find_class_of(*made)->size + std::size_t(made->kept_bytes());
            } else {
                const std::string text = text_of(bad, 64);
                aux1 = value(new string_object(text));
                kept = find_class_by_id("string_object")->size + text.size();
            }
            const entity_ref keeper = create_monster(100, 64, "keeper", value());
            ASSERT_TRUE(game::add_object(keeper));
            const std::size_t items = (record_script_memory.most - base - kept) / sizeof(value);
            value_vector list;
            list.reserve(items);
            for (std::size_t i = 0; i < items; ++i)
                list.push_back(value(0));
            keeper->set_attribute(qstring("aux0"), value(new list_object(std::move(list))));
            keeper->set_attribute(qstring("aux1"), aux1);

            corvane::test::log_capture log;
            const game::save_result saved = game::auto_save();
            if (!bad) {
                ASSERT_EQ(saved, game::save_result::saved) << "the game at the bound does not save";
            }
            if (saved == game::save_result::saved) {
                game::reset();
                EXPECT_NO_THROW(game::read_savegame("Texts")) << "the writer took what its load refuses";
                EXPECT_TRUE(game::game_in_progress());
            } else {
                EXPECT_EQ(read_file(file_of("Texts").string()), good) << "the last good savegame changed";
                EXPECT_THAT(log.texts_from(int(log_level::error)), Contains(HasSubstr(record_script_memory.refusal)));
            }
        }
    }
}

} // namespace
} // namespace corvane::quorvin

// Every block the process asks for, told to the watch below (in builds with a
// sanitizer, whose allocator tells its hooks; elsewhere it is missing).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace corvane::quorvin {
namespace {

std::atomic<bool> watching_blocks{false};
std::atomic<std::size_t> largest_block{0};

void note_block(const volatile void*, std::size_t size)
{
    if (watching_blocks.load(std::memory_order_relaxed) && size > largest_block.load(std::memory_order_relaxed))
        largest_block.store(size, std::memory_order_relaxed);
}

void note_free(const volatile void*) {}

// A count is a claim until its items are read: a savegame that claims as many
// entities as the world holds, or as many answers as it has bytes left, is
// refused for its own reason (the first entity that fails, more answers than
// a bubble holds) without the reader first asking for room for every claimed
// one (8 bytes an entity, 32 an answer: a 150 MB savegame once asked for
// gigabytes and failed with std::bad_alloc). The largest block the load asks
// for stays within the file's own size.
TEST_F(SavegameTest, ACountReservesNothingBeforeTheBytesThatBackIt)
{
    if (!__sanitizer_install_malloc_and_free_hooks)
        GTEST_SKIP() << "no allocator hooks in this build";
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(note_block, note_free) != 0;
    ASSERT_TRUE(hooked);
    constexpr std::int64_t claimed = 100'000;
    const std::string zeros(std::size_t(claimed), '\0');
    stream_bytes bubble(20, "");
    bubble.i(1).str("Which?").i(0).i(0);
    for (int field = 0; field < 6; ++field)
        bubble.i(0);
    bubble.byte(0).byte(0).i(claimed).raw("\x7F");
    const std::string bubble_list = bubble.bytes().substr(stream_bytes(20, "").bytes().size());
    const struct {
        const char* what;
        std::string stream;
        const char* error;
    } cases[] = {
        {"entities", stream_bytes(20, "savegame").i(max_entities).raw(zeros).bytes(),
         "deserialized object has incorrect type"},
        {"a bubble's answers", record_listing("player", 1, bubble_list) + zeros, "speech bubble longer than a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        const std::string content = file_content(c.stream);
        std::string error;
        largest_block = 0;
        watching_blocks = true;
        try {
            game::read_savegame_content(content);
        } catch (const deserializer::error& e) {
            error = e.what();
        }
        watching_blocks = false;
        EXPECT_EQ(error, c.error);
        EXPECT_LE(largest_block.load(), content.size());
    }
}

// Saving

TEST_F(SavegameTest, SavingTwiceKeepsTheOlderSaveInTheBackup)
{
    start_game();
    game::state().frame = 1;
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    const std::string first = read_file(file_of("Tom's Quest - 2"));
    EXPECT_EQ(first, file_content(saved_stream()));
    EXPECT_FALSE(bfs::exists(backup_of("Tom's Quest - 2")));

    game::state().frame = 2;
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    EXPECT_EQ(read_file(file_of("Tom's Quest - 2")), file_content(saved_stream()));
    EXPECT_EQ(read_file(backup_of("Tom's Quest - 2")), first);
    EXPECT_THAT(game::list_savegames(), ElementsAre("Tom's Quest - 2"));

    // Only the file and its backup are left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : bfs::directory_iterator(user_data_dir()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names,
                ElementsAre("Tom-0s_Quest_--_2.tessarinvale_savegame", "Tom-0s_Quest_--_2.tessarinvale_savegame.bak"));

    game::delete_savegame("Tom's Quest - 2");
    EXPECT_FALSE(bfs::exists(file_of("Tom's Quest - 2")));
    EXPECT_EQ(read_file(backup_of("Tom's Quest - 2")), first);
    EXPECT_TRUE(game::list_savegames().empty());
}

TEST_F(SavegameTest, LinksUnderTheTemporaryOrBackupNamesAreReplacedNeverWrittenThrough)
{
    // A leftover link under one of the savegame's own names leads to a file
    // of the user's: the file keeps its words, and the savegame and its
    // backup end as plain files that load.
    const bfs::path users = bfs::current_path() / "diary.txt";
    for (const char* suffix : {".new", ".bak.new", ".bak"}) {
        SCOPED_TRACE(suffix);
        game::reset();
        bfs::remove_all(user_data_dir());
        bfs::create_directories(user_data_dir());
        write_file(users, "the user's own words");
        start_game("Linked");
        ASSERT_EQ(game::auto_save(), game::save_result::saved);
        bfs::create_symlink(users, file_of("Linked").string() + suffix);
        game::state().frame = 7;
        ASSERT_EQ(game::auto_save(), game::save_result::saved);
        game::state().frame = 8;
        ASSERT_EQ(game::auto_save(), game::save_result::saved);
        EXPECT_EQ(read_file(users), "the user's own words");
        EXPECT_EQ(bfs::symlink_status(file_of("Linked")).type(), bfs::regular_file);
        EXPECT_EQ(bfs::symlink_status(backup_of("Linked")).type(), bfs::regular_file);
        EXPECT_FALSE(bfs::exists(bfs::symlink_status(file_of("Linked").string() + ".new")));
        EXPECT_FALSE(bfs::exists(bfs::symlink_status(file_of("Linked").string() + ".bak.new")));
        game::reset();
        game::read_savegame("Linked");
        EXPECT_EQ(game::state().frame, 8);
    }
}

TEST_F(SavegameTest, FoldersInTheWayOfABackupNeverRollTheSaveBack)
{
    // A folder (of the user's, say) under one of the savegame's names. One in
    // the way of the backup leaves the new savegame in place without a
    // backup; one that the new savegame cannot be written to or take the
    // place of fails the save and leaves the old savegame and its backup.
    const struct {
        const char* what;
        const char* suffix;
        bool with_a_file;
        bool saved;
    } cases[] = {
        {"an empty folder at .bak", ".bak", false, true},
        {"a folder with a file at .bak", ".bak", true, true},
        {"a folder with a file at .bak.new", ".bak.new", true, true},
        {"a folder with a file at .new", ".new", true, false},
        {"a folder with a file at the savegame's own name", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        bfs::remove_all(user_data_dir());
        bfs::create_directories(user_data_dir());
        start_game("Crowded");
        const bfs::path file = file_of("Crowded");
        const bfs::path in_the_way = file.string() + c.suffix;
        if (*c.suffix) {
            write_file(file, "the old savegame");
            write_file(backup_of("Crowded"), "the older savegame");
        }
        bfs::remove(in_the_way);
        bfs::create_directories(in_the_way);
        if (c.with_a_file)
            write_file(in_the_way / "note.txt", "the user's own words");
        corvane::test::log_capture log;

        for (int save = 1; save <= 3; ++save) {
            SCOPED_TRACE(save);
            game::state().frame = save;
            EXPECT_EQ(game::auto_save(), c.saved ? game::save_result::saved : game::save_result::failed);
            if (c.saved) {
                EXPECT_EQ(read_file(file), file_content(saved_stream()));
                game::state().frame = 0;
                game::read_savegame("Crowded");
                EXPECT_EQ(game::state().frame, save);
            } else if (*c.suffix) {
                EXPECT_EQ(read_file(file), "the old savegame");
            }
            if (std::string(c.suffix) != ".bak") {
                EXPECT_EQ(read_file(backup_of("Crowded")), *c.suffix ? "the older savegame" : "");
            }
            EXPECT_TRUE(bfs::is_directory(in_the_way));
            if (c.with_a_file) {
                EXPECT_EQ(read_file(in_the_way / "note.txt"), "the user's own words");
            }
            if (std::string(c.suffix) != ".new") {
                EXPECT_FALSE(bfs::exists(bfs::symlink_status(file.string() + ".new")));
            }
            if (std::string(c.suffix) != ".bak.new") {
                EXPECT_FALSE(bfs::exists(bfs::symlink_status(file.string() + ".bak.new")));
            }
        }
        // Told once, however often it happens.
        const std::vector<std::string> errors = log.texts_from(3);
        if (c.saved)
            EXPECT_THAT(errors, ElementsAre("Error backing up savegame file: Is a directory"));
        else
            EXPECT_THAT(errors, Contains("Error writing savegame file: Is a directory"));
        EXPECT_LE(errors.size(), 2u);
    }
}

TEST_F(SavegameTest, TwoProcessesSavingOneGameLogEachErrorOnce)
{
    start_game("Twice");
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    corvane::test::log_capture log;
    const pid_t child = fork_saving_for_ever();
    ASSERT_GE(child, 0);
    int failed = 0;
    for (int save = 0; save < 300; ++save)
        if (game::auto_save() == game::save_result::failed)
            ++failed;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Every failure counted, each kind of error logged once.
    const std::vector<std::string> errors = log.texts_from(3);
    const std::set<std::string> kinds(errors.begin(), errors.end());
    EXPECT_EQ(errors.size(), kinds.size()) << failed << " failed saves";
    game::reset();
    EXPECT_NO_THROW(game::read_savegame("Twice"));
}

// Dead is a life of 0: a dead heroine is saved as she stood at her last save
// point. A life below 0, which a script can set, is a living heroine's: she is
// saved as she is, and the game loads that savegame.
TEST_F(SavegameTest, ADeadHeroineSavesHerLastSavePointALivingOneHerself)
{
    const struct {
        std::int32_t life;
        // What the savegame holds.
        std::int32_t frame;
        std::int32_t saved_life;
    } cases[] = {{0, 10, 20}, {-3, 20, -3}, {INT32_MIN, 20, INT32_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.life);
        game::reset();
        start_game();
        game::state().frame = 10;
        game::take_snapshot();
        game::state().frame = 20;
        game::state().life = c.life;
        ASSERT_EQ(game::auto_save(), game::save_result::saved);

        game::reset();
        game::read_savegame("Tom's Quest - 2");
        EXPECT_EQ(game::state().frame, c.frame);
        EXPECT_EQ(game::state().life, c.saved_life);
        EXPECT_TRUE(game::game_in_progress());
    }
}

// A save in the middle of a tick (before a level change, or when the window is
// closed while a script's box shows) holds the world as the tick leaves it: what
// died in the tick is not saved, or a load would bring it back alive (an item
// picked up, given twice).
TEST_F(SavegameTest, WhatDiedInTheTickIsNotSaved)
{
    using test::test_self_ref;
    start_game("Midtick");
    object_ref<test_self_ref> kept(new test_self_ref);
    object_ref<test_self_ref> taken(new test_self_ref);
    game::add_object(kept);
    game::add_object(taken);
    taken->die();
    game::take_snapshot();
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    kept.reset();
    taken.reset();

    const auto listed = [] {
        int n = 0;
        for (const entity_ref& e : game::state().entities)
            if (dynamic_cast<const test_self_ref*>(e.get()))
                ++n;
        return n;
    };
    for (const bool from_snapshot : {false, true}) {
        SCOPED_TRACE(from_snapshot ? "the snapshot" : "the savegame");
        game::reset();
        game::read_savegame("Midtick");
        if (from_snapshot)
            game::restore_snapshot();
        EXPECT_EQ(listed(), 1);
        EXPECT_EQ(test_self_ref::living, 1);
        EXPECT_TRUE(game::player()->alive());
    }
    game::reset();
}

// Level flags and remembered minimaps stop at bounds at which every game
// still saves: a game holding all that it can, at the longest encodings (five
// bytes a flag, the longest names), in its record and in its snapshot, is
// written, and loads back whole.
TEST_F(SavegameTest, AGameFullOfFlagsAndMinimapsSavesAndLoads)
{
    start_game("Hoarder");
    // Half the flags in the game's level, the other half each in a level of
    // its own named as long as the game keeps: the levels that hold flags are
    // bound by the flags alone.
    for (std::int32_t n = 0; n < std::int32_t(max_level_flags / 2); ++n)
        game::set_level_flag(INT32_MIN + n, true);
    for (std::int32_t n = 0; n <= std::int32_t(max_level_flags / 2); ++n) {
        std::string level = "far/" + std::to_string(n);
        level.resize(max_kept_name_bytes, 'l');
        game::state().current_level_name = level;
        game::set_level_flag(INT32_MIN + n, true);
    }
    game::state().current_level_name = "cave/r";
    for (std::size_t i = 0; i <= max_minimaps; ++i) {
        std::string name = std::to_string(i);
        name.resize(max_kept_name_bytes, 'm');
        game::minimap().set_room(name, 31);
    }
    ASSERT_EQ(game::state().level_flags.at("cave/r").size(), max_level_flags / 2);
    ASSERT_EQ(game::state().level_flags.size(), max_level_flags / 2 + 1);
    ASSERT_EQ(game::state().level_flags.flag_count(), max_level_flags);
    ASSERT_EQ(game::minimap().visited().size(), max_minimaps);
    const auto flags = game::state().level_flags;
    const auto visited = game::minimap().visited();
    game::take_snapshot();
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    EXPECT_LT(bfs::file_size(file_of("Hoarder")), game::max_savegame_file_size / 4);

    game::reset();
    game::read_savegame("Hoarder");
    EXPECT_EQ(game::state().level_flags, flags);
    EXPECT_EQ(game::minimap().visited(), visited);
    game::state().level_flags.clear();
    game::restore_snapshot();
    EXPECT_EQ(game::state().level_flags, flags);
}

TEST_F(SavegameTest, NothingIsSavedOutsideARunningGame)
{
    corvane::test::log_capture log;
    using game::save_result;
    const struct {
        const char* what;
        std::function<void()> set_up;
        save_result result;
        const char* logged;
    } cases[] = {
        {"no player", [] { game::state().player.reset(); }, save_result::not_saved,
         "Attempt to auto-save game in illegal game state"},
        {"game over", [] { game::state().game_over = true; }, save_result::not_saved,
         "Attempt to auto-save game in illegal game state"},
        {"saving blocked", [] { game::block_auto_save(); }, save_result::not_saved,
         "Attempt to auto-save game in illegal game state"},
        {"dead without a save point", [] { game::state().life = 0; }, save_result::failed, "no save point"},
        {"no valid name", [] { game::state().game_name = "-bad"; }, save_result::failed, "Error writing savegame file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        start_game("Quiet");
        c.set_up();
        log.clear();
        EXPECT_EQ(game::auto_save(), c.result);
        EXPECT_THAT(log.texts_from(3), ElementsAre(HasSubstr(c.logged)));
        EXPECT_TRUE(bfs::is_empty(user_data_dir()));
    }
}

TEST_F(SavegameTest, TryAgainAfterALoadReturnsToTheLastSavePoint)
{
    const object_ref<test::test_player> hero = start_game();
    hero->set_x(150);
    game::state().frame = 1;
    game::take_snapshot();
    hero->set_x(300);
    game::state().frame = 2;
    ASSERT_EQ(game::auto_save(), game::save_result::saved);

    game::reset();
    game::read_savegame("Tom's Quest - 2");
    EXPECT_EQ(game::state().frame, 2);
    EXPECT_EQ(game::player()->px(), 300);
    game::state().life = 0;
    game::restore_snapshot();
    EXPECT_EQ(game::state().frame, 1);
    EXPECT_EQ(game::player()->px(), 150);
    EXPECT_EQ(game::state().life, 20);
    EXPECT_TRUE(game::game_in_progress());
}

TEST_F(SavegameTest, TheSnapshotCheckedAtALoadIsFreedWithItsCycles)
{
    // The load reads the snapshot to check it and drops the copy: an entity
    // of it that refers to itself goes with it.
    using test::test_self_ref;
    start_game("Cyclic");
    {
        object_ref<test_self_ref> looped(new test_self_ref);
        looped->self = looped;
        game::add_object(looped);
    }
    game::take_snapshot();
    game::reset();
    ASSERT_EQ(test_self_ref::living, 0);

    game::read_savegame("Cyclic");
    EXPECT_EQ(test_self_ref::living, 1) << "the game's own";
    game::restore_snapshot();
    EXPECT_EQ(test_self_ref::living, 1) << "the snapshot's, in place of the game's";
    game::reset();
    EXPECT_EQ(test_self_ref::living, 0);
}

TEST_F(SavegameTest, WithoutASnapshotRestoringOnlyLogs)
{
    corvane::test::log_capture log;
    start_game();
    game::state().frame = 5;
    game::restore_snapshot();
    EXPECT_EQ(game::state().frame, 5);
    EXPECT_TRUE(game::game_in_progress());
    EXPECT_THAT(log.texts_from(3), ElementsAre("No snapshot to restore"));

    // A snapshot that cannot be restored any more ends the game.
    game::state().snapshot = "tessarinvale";
    game::restore_snapshot();
    EXPECT_FALSE(game::game_in_progress());
}

// Writes that fail

// Fails the n-th call (from 1) of one system call of the writes with errno.
struct failing_call {
    const char* what;
    // Which call: "open", "write", "fsync", "close", "link", "rename".
    std::string call;
    int nth;
    int error;
    // Whether the save still succeeds (a backup that cannot be made).
    bool saved;
};

fs::file_system_calls failing(const failing_call& f, int& count)
{
    const auto fails = [&f, &count](const char* call) { return f.call == call && ++count == f.nth; };
    fs::file_system_calls calls;
    calls.open = [fails, &f](const char* file, int flags, mode_t mode) {
        if (fails("open")) {
            errno = f.error;
            return -1;
        }
        return ::open(file, flags, mode);
    };
    calls.write = [&f, &count](int fd, const void* data, std::size_t size) -> ssize_t {
        // The n-th write takes half the bytes, and the disk is full from then on.
        if (f.call == "write" && ++count >= f.nth) {
            if (count == f.nth && size > 1)
                return ::write(fd, data, size / 2);
            errno = f.error;
            return -1;
        }
        return ::write(fd, data, size);
    };
    calls.fsync = [fails, &f](int fd) {
        if (fails("fsync")) {
            errno = f.error;
            return -1;
        }
        return ::fsync(fd);
    };
    calls.close = [fails, &f](int fd) {
        if (fails("close")) {
            errno = f.error;
            return -1;
        }
        return ::close(fd);
    };
    calls.rename = [fails, &f](const char* from, const char* to) {
        if (fails("rename")) {
            errno = f.error;
            return -1;
        }
        return std::rename(from, to);
    };
    calls.link = [fails, &f](const char* existing, const char* new_name) {
        if (fails("link")) {
            errno = f.error;
            return -1;
        }
        return ::link(existing, new_name);
    };
    return calls;
}

TEST_F(SavegameTest, AFailedWriteLeavesTheFileAndItsBackupAsTheyWere)
{
    const failing_call cases[] = {
        {"open", "open", 1, EACCES, false},
        {"write: disk full", "write", 1, ENOSPC, false},
        {"fsync", "fsync", 1, EIO, false},
        {"close", "close", 1, EIO, false},
        {"renaming the new file over the old", "rename", 1, EACCES, false},
        // The new savegame is complete in its place: a backup that cannot be
        // made never rolls it back.
        {"renaming the old file over the backup", "rename", 2, EACCES, true},
        {"the backup's link", "link", 1, EIO, true},
    };
    start_game("Fragile");
    const bfs::path file = file_of("Fragile");
    const bfs::path backup = backup_of("Fragile");
    for (const failing_call& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, "the old savegame");
        write_file(backup, "the older savegame");
        corvane::test::log_capture log;
        game::forget_save_errors();
        int count = 0;
        fs::set_file_system_calls(failing(c, count));
        const bool saved = game::auto_save() == game::save_result::saved;
        fs::reset_file_system_calls();
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(read_file(file), c.saved ? file_content(saved_stream()) : "the old savegame");
        EXPECT_EQ(read_file(backup), "the older savegame");
        EXPECT_FALSE(bfs::exists(file.string() + ".new"));
        EXPECT_FALSE(bfs::exists(file.string() + ".bak.new"));
        const std::vector<std::string> errors = log.texts_from(3);
        if (c.saved)
            EXPECT_THAT(errors, ElementsAre(HasSubstr("Error backing up savegame file")));
        else
            EXPECT_THAT(errors, Contains(HasSubstr("Error writing savegame file")));
    }
    // Without failures the same write goes through.
    EXPECT_EQ(game::auto_save(), game::save_result::saved);
    EXPECT_EQ(read_file(backup), file_content(saved_stream()));
}

TEST_F(SavegameTest, ASaveCutShortAtAnyMomentLeavesASavegameThatLoads)
{
    start_game("Sturdy");
    for (int i = 0; i < 200; ++i)
        game::add_object(entity_ref(new Corpse(i, i, 0, 0, appearance("beast", 0, 0), -1)));
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    std::mt19937 random(12345);
    for (int round = 0; round < 50; ++round) {
        const pid_t child = fork_saving_for_ever();
        ASSERT_GE(child, 0);
        usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        game::reset();
        EXPECT_NO_THROW(game::read_savegame("Sturdy")) << "round " << round;
        EXPECT_EQ(game::state().entities.size(), 201u);
    }
}

} // namespace
} // namespace corvane::quorvin
